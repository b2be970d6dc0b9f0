// The NAND lines reach every socket, and a chip takes the cycles whenever its chip enable is low, even
// while its socket sits out: only the chip enable keeps a chip out of cycles meant for others.
#include "alg/NANDAPI.h"
#include "platform/LM_Phapi.h"
#include "platform/Os.h"
#include "tests/support/Support.h"

namespace test {
namespace {

constexpr uint32_t kSitsOut = 2;  // the socket's number

class ChipEnable : public testing::Test {
protected:
    void Start(const char* pins, PIN_NAME_E chip_enable) {
        m_programmer.emplace(Job{.board = {.fpga = sim::FpgaModel::Standard(), .pins = pins},
                                 .device = kLargePages,
                                 .sockets = {{1}, {2}}});
        LM_Phapi::StaticInit();
        LM_Phapi::LMRegisterAPI(&m_programmer->host);
        m_api.emplace();
        m_legacy = std::string_view(pins) == "legacy";
        m_api->Initialize(&m_programmer->host, m_legacy);
        const sim::Wiring& wiring = m_programmer->fpga.AdapterWiring();
        m_ce = chip_enable;
        m_api->InitPins(m_ce, m_legacy ? PIN_WE : wiring.we, m_legacy ? PIN_RE : wiring.re,
                        m_legacy ? PIN_ALE : wiring.ale, m_legacy ? PIN_CLE : wiring.cle);
        m_programmer->host.Supply1Set(300, true);
        m_api->PinSet(PIN_WP, PIN_HIGH);
        os::delay(11);
        m_api->PinSet(m_ce, PIN_LOW);
        Command(0xFF);
    }

    void Command(uint8_t command) {
        m_api->CommandWrite(command);
        m_programmer->fpga.LetTimePass();
    }

    // A byte into page `page` of block 0 on every chip that takes it.
    void Program(uint8_t page, uint8_t byte) {
        m_api->CommandWrite(0x80);
        for (const uint8_t cycle : {uint8_t{0}, uint8_t{0}, page, uint8_t{0}, uint8_t{0}}) {
            m_api->AddrWriteSet({cycle, cycle, cycle, cycle});
        }
        m_api->DataWriteBuff8(std::array{byte});
        Command(0x10);
    }

    uint8_t FirstByte(uint32_t socket, uint32_t page) { return m_programmer->Chip(socket).Page(0, page)[0]; }

    std::optional<Programmer> m_programmer;
    std::optional<NANDHardwareAPI> m_api;
    bool m_legacy = true;
    PIN_NAME_E m_ce = PIN_CE_ALL;
};

// Legacy: the FPGA drives each socket's chip enable itself, and lowers only those that take part.
TEST_F(ChipEnable, ALegacyChipWhoseSocketSitsOutTakesCyclesUntilItsChipEnableGoesHigh) {
    Start("legacy", PIN_CE_ALL);
    m_programmer->host.SocketStateSet(SKT_STATE_DISABLED, kSitsOut);
    Program(0, 0x12);
    EXPECT_EQ(FirstByte(1, 0), 0x12);
    EXPECT_EQ(FirstByte(kSitsOut, 0), 0x12) << "its chip enable is still low";

    m_api->PinSet(PIN_CE_ALL, PIN_HIGH);
    m_api->PinSet(PIN_CE_ALL, PIN_LOW);
    Program(1, 0x34);
    EXPECT_EQ(FirstByte(1, 1), 0x34);
    EXPECT_EQ(FirstByte(kSitsOut, 1), 0xFF);
}

// Elsewhere the host drives the chip enable pin only where a socket takes part; on the others it
// rests at its idle level.
TEST_F(ChipEnable, AChipEnablePinRestsAtItsIdleLevelWhereTheSocketSitsOut) {
    for (const auto& [pins, chip_enable] :
         {std::pair{"routed", PIN_CE}, std::pair{"host", PIN_CE_ALL}, std::pair{"host-alt", PIN_CE}}) {
        SCOPED_TRACE(pins);
        Start(pins, chip_enable);
        m_programmer->host.SocketStateSet(SKT_STATE_DISABLED, kSitsOut);
        Program(0, 0x12);
        EXPECT_EQ(FirstByte(1, 0), 0x12);
        EXPECT_EQ(FirstByte(kSitsOut, 0), 0xFF);

        m_programmer->host.PinModeSet(chip_enable, PIN_TYPE_CTRL, PIN_LOW);
        m_api->PinSet(chip_enable, PIN_LOW);
        Program(1, 0x34);
        EXPECT_EQ(FirstByte(kSitsOut, 1), 0x34) << "idle low enables it";
        m_api.reset();
        m_programmer.reset();
    }
}

}  // namespace
}  // namespace test
