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

// A part with an OTP area, whose page 1 of block 0 holds other bytes there than in the main array.
class OtpChip : public testing::Test {
protected:
    static constexpr uint8_t kRow = 1;

    OtpChip() {
        m_die.SetWritable(true);
        ByteVector main = Filled(kLargePages.PageBytes());
        std::ranges::copy(kMain, main.begin());
        m_chip.SetPage({0, kRow}, main);
        Send({0x29, 0x17, 0x04, 0x19});
        Address(0x80);
        m_die.WriteData(kOtp);
        m_die.Command(0x10);
        Reset();
    }

    static sim::ChipModel Model() {
        sim::Device device(kLargePages);
        device.AddOtpPage(0, kRow, 0, 16);
        return device.Chip();
    }

    void Send(const ByteVector& commands) {
        for (const uint8_t command : commands) m_die.Command(command);
    }
    void Address(uint8_t command) {
        m_die.Command(command);
        for (const uint8_t byte : {uint8_t{0}, uint8_t{0}, kRow, uint8_t{0}, uint8_t{0}}) m_die.Address(byte);
    }
    void AwaitReady() {
        m_die.Command(0x70);
        for (int poll = 0; poll < 10 && (m_die.ReadData() & 0x40) == 0; ++poll) {
        }
    }
    void Reset() {
        m_die.Command(0xFF);
        AwaitReady();
    }
    ByteVector ReadPage() {
        Address(0x00);
        m_die.Command(0x30);
        AwaitReady();
        m_die.Command(0x00);
        ByteVector bytes;
        for (size_t n = 0; n < kMain.size(); ++n) bytes.push_back(m_die.ReadData());
        return bytes;
    }

    const ByteVector kMain = Hex("11 22 33 44");
    const ByteVector kOtp = Hex("A1 B2 C3 D4");
    sim::NandChip m_chip{Model()};
    sim::NandDie& m_die = m_chip.Dies()[0];
};

// The area opens to its whole entry sequence only, in order and unbroken. A die that was given less,
// or the commands in another order, is still on its main array when the read comes.
TEST_F(OtpChip, OnlyTheWholeEntrySequenceOpensTheArea) {
    ASSERT_EQ(BytesAt(m_chip.OtpPage(0, kRow), 0, kOtp.size()), kOtp);
    ASSERT_EQ(BytesAt(m_chip.Page(0, kRow), 0, kMain.size()), kMain);
    const std::vector<std::pair<const char*, bool>> sequences{
        {"29 17 04 19", true},     {"29", false},          {"29 17", false},
        {"29 17 04", false},       {"17 29 04 19", false}, {"29 17 19 04", false},
        {"29 04 17 19", false},    {"19 04 17 29", false}, {"29 17 04 04 19", false},
        {"29 17 00 04 19", false},
    };
    for (const auto& [sequence, opens] : sequences) {
        Reset();
        Send(Hex(sequence));
        EXPECT_EQ(ReadPage(), opens ? kOtp : kMain) << sequence;
    }
    Reset();
    EXPECT_EQ(ReadPage(), kMain) << "a reset leaves the area";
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
