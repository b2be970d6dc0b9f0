// The accelerated FPGA's page state machine. It runs the whole page at the start command, through
// the same die commands as plain cycles would.
#include <algorithm>

#include "sim/Fpga.h"

namespace sim {
namespace {

constexpr uint32_t kStartProgram = 0x100;
constexpr uint32_t kStartCompare = 0x600;
constexpr uint32_t kReset = 0x10000;

constexpr uint32_t kMachineTimeout = 0x01;  // status
constexpr uint32_t kAddressBytes = 0x07;    // configuration
constexpr uint32_t kTwoByteRead = 0x10;
constexpr uint32_t kInterleavedVerify = 0x20;
constexpr uint32_t kBus16 = 0x400;
constexpr uint32_t kSecondBank = 1U << 29;  // count

constexpr uint32_t kPolls = 16;
constexpr uint32_t kMostBitErrors = 15;

// The status byte once the die is ready; nothing when it never is.
std::optional<uint8_t> AwaitStatus(NandDie& die) {
    die.Command(0x70);
    for (uint32_t poll = 0; poll < kPolls; ++poll) {
        if (const uint8_t status = die.ReadData(); (status & 0x40) != 0) return status;
    }
    return std::nullopt;
}

}  // namespace

void Fpga::StateMachineCommand(uint32_t command) {
    if ((command & kReset) != 0) {
        Register(kCommand) = Register(kCompareResult) = Register(kBitErrors) = 0;
    } else if ((command & (kStartProgram | kStartCompare)) != 0) {
        RunPage((command & kStartProgram) != 0);
    }
}

void Fpga::RunPage(bool program) {
    ++m_runs;
    const bool second_bank = (Register(kCount) & kSecondBank) != 0;
    const uint32_t bytes = (Register(kCount) & 0xFFFF) * ((Register(kConfig) & kBus16) != 0 ? 2 : 1);
    const ConstBytes data = BankData(second_bank, bytes);
    if (Register(kSwitchData) == 0 || data.size() != bytes) {  // cut off from the bus, or past its bank
        Register(kCommand) |= kMachineTimeout;
        return;
    }

    if (!program) Register(kBitErrors) = 0;
    for (const uint32_t socket : kSockets) {
        if (!HasSocket(ActiveSockets(), socket)) continue;
        NandDie* die = m_listening[socket];
        bool finished = die != nullptr;
        if (finished && program) {
            finished = ProgramPage(*die, socket, second_bank, data);
        } else if (finished) {
            const auto errors = ComparePage(*die, socket, second_bank, data);
            finished = errors.has_value();
            if (errors > 0U) Register(kCompareResult) |= SocketBit(socket);
            Register(kBitErrors) |= std::min(errors.value_or(0), kMostBitErrors) << 4 * socket;
        }
        if (!finished) Register(kCommand) |= SocketBit(socket) << 4;
    }
}

// Before revision 4 the two banks share one buffer.
ConstBytes Fpga::BankData(bool second_bank, uint32_t bytes) {
    const bool two_buffers = m_model.revision >= 4;
    const uint32_t bank_bytes = two_buffers ? m_page.size() : m_page.size() / 2;
    const uint32_t start = !second_bank ? 0 : two_buffers ? kSecondBuffer - kRam : bank_bytes;
    bytes = std::min(bytes, bank_bytes);
    for (uint32_t at = 0; at < bytes; at += 4) {
        const uint32_t word = m_ram[(start + at) / 4];
        const std::array<uint8_t, 4> big_endian{uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8),
                                                uint8_t(word)};
        std::copy_n(big_endian.data(), 4, &m_page[at]);
    }
    return ConstBytes(m_page).first(bytes);
}

void Fpga::SendAddress(NandDie& die, uint32_t socket, bool second_bank) {
    const uint32_t first = (kAddressQueue - kRam) / 4 + (second_bank ? 8 : 0);
    for (uint32_t cycle = 0; cycle < (Register(kConfig) & kAddressBytes); ++cycle)
        die.Address(m_ram[first + cycle] >> 8 * socket);
}

bool Fpga::ProgramPage(NandDie& die, uint32_t socket, bool second_bank, ConstBytes data) {
    die.Command(0x80);
    SendAddress(die, socket, second_bank);
    die.WriteData(data);
    die.Command(0x10);
    const bool programmed = (AwaitStatus(die).value_or(0) & 0x81) == 0x80;
    if (!programmed || (Register(kConfig) & kInterleavedVerify) == 0) return programmed;
    return ComparePage(die, socket, second_bank, data) == 0U;
}

// The number of wrong bits; nothing when the die stays busy.
std::optional<uint32_t> Fpga::ComparePage(NandDie& die, uint32_t socket, bool second_bank, ConstBytes data) {
    die.Command(0x00);
    SendAddress(die, socket, second_bank);
    if ((Register(kConfig) & kTwoByteRead) != 0) die.Command(0x30);
    if (!AwaitStatus(die)) return std::nullopt;
    die.Command(0x00);
    return die.CompareData(data);
}

}  // namespace sim
