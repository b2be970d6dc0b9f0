// The chip must be as strict as a real one, or the other tests prove nothing.
#include "tests/support/Support.h"

namespace test {
namespace {

class Chip : public testing::Test {
protected:
    Chip() { m_die.SetWritable(true); }

    void Address(uint8_t command, uint8_t row) {
        m_die.Command(command);
        for (const uint8_t byte : {uint8_t{0}, uint8_t{0}, row, uint8_t{0}, uint8_t{0}}) m_die.Address(byte);
    }

    void StartProgram(uint8_t row, const char* bytes) {
        Address(0x80, row);
        m_die.WriteData(Hex(bytes));
        m_die.Command(0x10);
    }

    uint16_t AwaitStatus() {
        m_die.Command(0x70);
        uint16_t status = 0;
        for (int poll = 0; poll < 10; ++poll) status = m_die.ReadData();
        return status;
    }

    sim::NandChip m_chip{sim::Device(kLargePages).Chip()};
    sim::NandDie& m_die = m_chip.Dies()[0];
};

TEST_F(Chip, NeitherDataNorCommandsPassWhileItIsBusy) {
    StartProgram(0, "12");
    StartProgram(1, "34");
    EXPECT_EQ(AwaitStatus(), 0xE0);
    EXPECT_EQ(m_chip.Page(0, 1)[0], 0xFF);

    Address(0x00, 0);
    m_die.Command(0x30);
    EXPECT_NE(m_die.ReadData(), 0x12);
    AwaitStatus();
    m_die.Command(0x00);
    EXPECT_EQ(m_die.ReadData(), 0x12);
}

TEST_F(Chip, BitsOnlyGoToZeroAndMistreatmentIsRecorded) {
    m_chip.MakeFactoryBad(1);
    for (const auto& [row, bytes] :
         {std::pair<uint8_t, const char*>{0, "F0"}, {0, "3C"}, {1, "55"}, {1, "55"}, {4, "FF"}, {5, "FE"}}) {
        StartProgram(row, bytes);
        AwaitStatus();
    }
    EXPECT_EQ(m_chip.Page(0, 0)[0], 0x30);
    EXPECT_TRUE((m_chip.programmed_twice == std::set<sim::PageNumber>{{0, 0}}));
    EXPECT_TRUE((m_chip.programmed_while_bad == std::set<sim::PageNumber>{{1, 1}}));
}

TEST_F(Chip, TheStatusShowsFailureUntilResetAndFollowsWriteProtect) {
    m_chip.faults.fail_program = {0};
    StartProgram(0, "00");
    EXPECT_EQ(AwaitStatus(), 0xE1);
    Address(0x00, 0);
    m_die.Command(0x30);
    EXPECT_EQ(AwaitStatus(), 0xE1);
    m_die.Command(0xFF);
    EXPECT_EQ(AwaitStatus(), 0xE0);

    m_die.SetWritable(false);
    StartProgram(4, "00");
    EXPECT_EQ(AwaitStatus(), 0x60);
    EXPECT_TRUE(m_chip.IsErased(1));
}

TEST(Host, NeverRevivesAFailedOrEmptySocketAndCountsASleepingOneAsLeft) {
    Programmer programmer({.sockets = {{1}, {2}}});
    sim::Host& host = programmer.host;
    host.SocketStateSet(SKT_STATE_DISABLED, 2);
    EXPECT_NE(host.MisCompare(AlgorithmTypes::READ, 0b1001, 0, 0), 0);
    for (const uint32_t socket : {1, 2, 3, 4}) host.SocketStateSet(SKT_STATE_ENABLED, socket);
    EXPECT_EQ(programmer.fpga.ActiveSockets(), 0b0100U);
    EXPECT_EQ(host.MisCompare(AlgorithmTypes::READ, 0b0100, 0, 0), 0);
}

}  // namespace
}  // namespace test
