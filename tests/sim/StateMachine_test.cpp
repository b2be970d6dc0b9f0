// The accelerated FPGA's page state machine takes nothing on trust: a page it cannot run as the
// module set it up never reaches a chip.
#include "alg/NANDAPI.h"
#include "platform/LM_Phapi.h"
#include "tests/support/Support.h"

namespace test {
namespace {

using sim::Fpga;

// The machine on a board with four chips, brought up as the module does before its first page.
class StateMachine {
public:
    explicit StateMachine(const sim::Device& device)
        : m_programmer(Job{.board = {.fpga = sim::FpgaModel::Accelerated()},
                           .device = device,
                           .sockets = {{1}, {2}, {3}, {4}}}) {
        LM_Phapi::StaticInit();
        LM_Phapi::LMRegisterAPI(&m_programmer.host);
        m_api.Initialize(&m_programmer.host, true);
        m_api.InitPins(PIN_CE_ALL, PIN_WE, PIN_RE, PIN_ALE, PIN_CLE);
        m_programmer.host.Supply1Set(300, true);
        m_api.PinSet(PIN_WP, PIN_HIGH);
        m_api.PinSet(PIN_CE_ALL, PIN_LOW);
        // The chips take nothing before their power-on time and the reset after it.
        os::delay(11);
        m_api.CommandWrite(0xFF);
        m_programmer.fpga.LetTimePass();
    }

    Programmer& Board() { return m_programmer; }
    NANDHardwareAPI& Api() { return m_api; }

    // One address word of the bank's queue; each socket's byte in its own eight bits.
    static void QueueAddressWord(bool bank, uint32_t word, uint8_t byte) {
        constexpr uint32_t kBankWords = 8;
        controller::Write32(Fpga::kBase + Fpga::kAddressQueue + 4 * (kBankWords * bank + word),
                            byte * 0x01010101U);
    }

private:
    Programmer m_programmer;
    NANDHardwareAPI m_api;
};

// A chip that takes `bytes` address cycles: one or two column bytes, then two or three row bytes.
sim::Device WithAddressBytes(uint32_t bytes) {
    sim::Device device(bytes == 5 ? kLargePages : kSmallPages);
    device.params.AleStyle = bytes == 3 ? 0 : bytes == 4 ? 1 : 3;
    return device;
}

constexpr uint32_t kQueueWords = 5;

// The address words of page `page` of block 0, the same for every socket, into the queue of `bank`;
// one word perhaps left out.
void QueuePage(uint32_t column_bytes, bool bank, uint8_t page, std::optional<uint32_t> left_out = {}) {
    for (uint32_t word = 0; word < kQueueWords; ++word) {
        if (word != left_out) StateMachine::QueueAddressWord(bank, word, word == column_bytes ? page : 0);
    }
}

// The configuration names how many address words the machine sends from the queue. A page started
// without one of those, each left out in turn, is a fault and programs nothing: the status shows the
// machine's time-out. A word beyond them is not the machine's to wait for.
TEST(StateMachine, StartsAPageOnlyWithEveryAddressWordItSends) {
    const ByteVector data = Hex("C3 5A 96 0F");
    constexpr uint8_t kPage = 1;
    constexpr uint32_t kMachineTimeout = 0x01;
    for (const uint32_t bytes : {3U, 4U, 5U}) {
        const sim::Device device = WithAddressBytes(bytes);
        const uint32_t column_bytes = bytes == 5 ? 2 : 1;
        for (const bool bank : {false, true}) {
            for (uint32_t left_out = 0; left_out < kQueueWords; ++left_out) {
                SCOPED_TRACE(std::to_string(bytes) + " address bytes, bank " + std::to_string(bank) +
                             ", word " + std::to_string(left_out) + " left out");
                StateMachine machine(device);
                NANDHardwareAPI& api = machine.Api();
                api.SM_InitNandParameters({device.Shape().PageBytes(), bytes, 8, 0, false, 0});
                api.SM_SetSwitchMask();
                api.CopyData2BRAM(data, bank);
                // What the bring-up wrote into the queue counts until the first start.
                QueuePage(column_bytes, bank, 0);
                api.SM_DataWriteBuff8(data.size(), bank);
                ASSERT_EQ(api.SM_ProgData_GetResult(), 0);

                QueuePage(column_bytes, bank, kPage, left_out);
                const ProtocolFaultsExpected expected;
                api.SM_DataWriteBuff8(data.size(), bank);
                const bool needed = left_out < bytes;
                if (needed) {
                    ASSERT_EQ(expected.faults.size(), 1U);
                    EXPECT_NE(expected.faults[0].find("started without its address words"), std::string::npos)
                        << expected.faults[0];
                    EXPECT_EQ(controller::Read32(Fpga::kBase + Fpga::kCommand), kMachineTimeout);
                } else {
                    EXPECT_TRUE(expected.faults.empty()) << expected.faults[0];
                    EXPECT_EQ(api.SM_ProgData_GetResult(), 0);
                }
                for (const uint32_t socket : {1, 2, 3, 4}) {
                    const ByteVector page = machine.Board().Chip(socket).Page(0, kPage);
                    EXPECT_EQ(BytesAt(page, 0, data.size()), needed ? Filled(data.size()) : data) << socket;
                }
            }
        }
    }
}

}  // namespace
}  // namespace test
