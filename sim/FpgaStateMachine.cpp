// The accelerated FPGA's page state machine. It runs the whole page at the start command, through
// the same die commands as plain cycles would, but shows the outcome only once it has been polled
// for as long as a page takes. What the real machine would not survive (a bank overwritten while it
// runs, a start without its count or address words, a result read too early, a reset that is not
// ended with 0) is recorded as a protocol fault.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <utility>

#include "sim/Fpga.h"

namespace sim {
namespace {

constexpr uint32_t kStartProgram = 0x100;
constexpr uint32_t kStartCompare = 0x200;
constexpr uint32_t kStartOtherCompare = 0x400;
constexpr uint32_t kReset = 0x10000;

constexpr uint32_t kMachineTimeout = 0x01;  // status
constexpr uint32_t kRunning = 0x02;
constexpr uint32_t kAddressBytes = 0x07;  // configuration
constexpr uint32_t kTwoByteRead = 0x10;
constexpr uint32_t kInterleavedVerify = 0x20;
constexpr uint32_t kBusField = 0x700;
constexpr uint32_t kBus8 = 0x300;
constexpr uint32_t kBus16 = 0x400;
constexpr uint32_t kWordCount = 0xFFFF;  // count
constexpr uint32_t kSecondBank = 1U << 29;
constexpr uint32_t kBankShift = 16;

constexpr uint32_t kSwitchLines = Fpga::kSwitchData + 4;
constexpr uint32_t kSwitchModes = Fpga::kSwitchData + 8;
// The mode bits that give the machine a strobe on the host's pin driver.
constexpr uint32_t kModeHostReadEnable = 1U << 1;
constexpr uint32_t kModeHostWriteEnable = 1U << 2;
constexpr uint32_t kBankQueueWords = 8;
constexpr uint32_t kFewestAddressBytes = 3;
constexpr uint32_t kMostAddressBytes = 5;
constexpr uint32_t kDiePolls = 16;
// The status reads that the module owes a page before it may give up on it and look at the results.
constexpr uint32_t kProgramPatience = 1000001;
constexpr uint32_t kComparePatience = 100001;
constexpr uint32_t kMostBitErrors = 15;
constexpr uint32_t kAllLines = 0xFFFF;

// Latch lines that the machine reaches only when the line configuration routes them as well.
struct RoutedLine {
    uint32_t line;
    uint32_t configuration;
};
constexpr std::array<RoutedLine, 4> kRoutedLines{{
    {1U << (PIN_ALE_BC - 0xA0), 0x02000000},
    {1U << (PIN_ALE_BE - 0xA0), 0x20000000},
    {1U << (PIN_CLE_BD - 0xA0), 0x0C000000},
    {1U << (PIN_OE_BB - 0xA0), 0x00400000},
}};

constexpr bool IsFpgaLine(PIN_NAME_E pin) {
    return pin >= 0xA0 && pin <= 0xBF;
}

// The line-selection bit of an FPGA line; 0 for a pin of the host's driver.
constexpr uint32_t LineBit(PIN_NAME_E pin) {
    return IsFpgaLine(pin) ? 1U << (pin - 0xA0) : 0;
}

// The status byte once the die is ready, both bits of it; nothing when it never is.
std::optional<uint8_t> AwaitStatus(NandDie& die) {
    constexpr uint8_t kReady = 0x60;
    die.Command(0x70);
    for (uint32_t poll = 0; poll < kDiePolls; ++poll) {
        if (const uint8_t status = die.ReadData(); (status & kReady) == kReady) return status;
    }
    return std::nullopt;
}

std::string Hex(uint32_t value) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%X", value);
    return text.data();
}

}  // namespace

void Fpga::ProtocolFault(std::string text) {
    Fault("state machine: " + text);
}

void Fpga::Fault(std::string text) {
    if (!m_faults.empty() && m_faults.back() == text) return;  // one word of many
    if (on_protocol_fault) on_protocol_fault(text);
    m_faults.push_back(std::move(text));
}

// Answers whether the write is dealt with; otherwise the register takes the value.
bool Fpga::StateMachineWrite(uint32_t offset, uint32_t value) {
    if (offset != kCommand) {
        if (m_machine.running && (offset == kCount || offset == kConfig))
            ProtocolFault(Hex(offset) + " written while a page runs");
        if (offset == kCount) m_machine.count_loaded = true;
        return false;
    }
    if ((value & kReset) != 0) {
        m_machine.running = false;
        m_machine.in_reset = true;
        m_machine.reset_tick = timer1();
        return true;
    }
    if (m_machine.in_reset) {
        if (value != 0) return ProtocolFault("command " + Hex(value) + " while the reset is held"), true;
        m_machine.in_reset = false;
        m_machine.failed = false;
        // The run stops at once, but the results clear only on a tick of timer 1.
        Register(kCommand) = 0;
        if (timer1() != m_machine.reset_tick) Register(kCompareResult) = Register(kBitErrors) = 0;
        return true;
    }
    if (value == kStartProgram || value == kStartCompare || value == kStartOtherCompare) {
        StartPage(value);
    } else if (value != 0) {
        ProtocolFault("unknown command " + Hex(value));
    }
    return true;
}

uint32_t Fpga::StateMachineRead(uint32_t offset) {
    if (offset == kCommand) {
        if (m_machine.in_reset) return kMachineTimeout;
        if (!m_machine.running) return Register(kCommand);
        ++m_machine.polls;
        if (m_machine.polls_left > 0) {
            --m_machine.polls_left;
            return kRunning;
        }
        return FinishPage();
    }
    // A module that has waited as long as it must, and given up, may look.
    const uint32_t patience = m_machine.program ? kProgramPatience : kComparePatience;
    if ((offset == kCompareResult || offset == kBitErrors) && m_machine.running && m_machine.polls < patience)
        ProtocolFault(Hex(offset) + " read before the page was done");
    // A compare's fail bits are handed out once; its bit errors stay until the next compare or reset.
    return offset == kCompareResult ? std::exchange(Register(offset), 0) : Register(offset);
}

// Answers the status.
uint32_t Fpga::FinishPage() {
    if (!std::exchange(m_machine.running, false)) return Register(kCommand);
    Register(kCompareResult) = m_machine.compare_result;
    Register(kBitErrors) = m_machine.bit_errors;
    m_machine.failed = m_machine.outcome != 0;
    return Register(kCommand) = m_machine.outcome;
}

void Fpga::StateMachineRamWritten(uint32_t offset) {
    const uint32_t queue_word = (offset - kAddressQueue) / 4;
    const bool in_queue = offset - kAddressQueue < kQueueBytes;
    if (in_queue) m_machine.queued[queue_word / kBankQueueWords] |= 1U << queue_word % kBankQueueWords;
    if (!m_machine.running) return;

    const bool bank = m_machine.second_bank;
    if (in_queue && queue_word / kBankQueueWords == uint32_t{bank}) {
        ProtocolFault("the running bank's address words overwritten");
    } else if (offset - kRam - BankStart(bank) < BankBytes()) {
        ProtocolFault("the running bank's page data overwritten");
    }
}

void Fpga::StartPage(uint32_t command) {
    if (m_machine.running) return ProtocolFault("a page started while another runs");
    if (m_machine.failed) ProtocolFault("a page started after a failed one without a reset");
    const bool program = (command & kStartProgram) != 0;
    // Without its clock the machine never gets through a page.
    if (!MayStart(Register(kCount)) || OscillatorStopped()) {
        Register(kCommand) = kMachineTimeout;
        return;
    }
    m_machine.running = true;
    m_machine.second_bank = (Register(kCount) & kSecondBank) != 0;
    m_machine.polls_left = program ? m_model.program_polls : m_model.compare_polls;
    m_machine.polls = 0;
    m_machine.program = program;
    RunPage(program);
}

// A start needs its count word, the bank's address words and a configuration it can follow.
bool Fpga::MayStart(uint32_t count) {
    const uint32_t config = Register(kConfig);
    const uint32_t bus = config & kBusField;
    const uint32_t address_bytes = config & kAddressBytes;
    const bool second_bank = (count & kSecondBank) != 0;
    const bool two_buffers = m_model.revision >= 4;
    const uint32_t bank_offset =
        bus == kBus8 ? (two_buffers ? 0x4000 : 0x1000) : (two_buffers ? 0x1000 : 0x800);
    const uint32_t bank_field = second_bank ? (kSecondBank >> kBankShift | bank_offset) : 0;
    const uint32_t needed_words = (1U << address_bytes) - 1;

    std::string fault;
    if (!std::exchange(m_machine.count_loaded, false)) {
        fault = "started without its count word";
    } else if (bus != kBus8 && bus != kBus16) {
        fault = "the configuration " + Hex(config) + " names no bus width";
    } else if (address_bytes < kFewestAddressBytes || address_bytes > kMostAddressBytes) {
        fault = "the configuration asks for " + std::to_string(address_bytes) + " address bytes";
    } else if (count >> kBankShift != bank_field) {
        fault = "count word " + Hex(count) + " does not name its bank's offset";
    } else if ((m_machine.queued[second_bank] & needed_words) != needed_words) {
        fault = "started without its address words";
    } else if (const uint32_t stray = m_registers[kSwitchLines / 4] & ~StrobeAndLatchLines(); stray != 0) {
        fault = "given lines " + Hex(stray) + " that carry no strobe or latch of the adapter";
    }
    m_machine.queued[second_bank] = 0;
    if (!fault.empty()) ProtocolFault(fault);
    return fault.empty();
}

// The FPGA lines that carry the adapter's strobes and latches: the only ones the machine may drive.
uint32_t Fpga::StrobeAndLatchLines() const {
    const Wiring legacy{};
    const Wiring& wiring = m_wiring.legacy ? legacy : m_wiring;
    return LineBit(wiring.we) | LineBit(wiring.re) | LineBit(wiring.ale) | LineBit(wiring.cle);
}

// The machine reaches the latches only through the lines it is given, and the routed ones only
// when the line configuration routes them as well.
// The machine drives the adapter's lines itself, whatever plain cycles would reach: an FPGA line when
// the line selection names it (and the line configuration routes it, where the line needs that), a
// strobe on the host's pin driver when its mode bit is set.
bool Fpga::ReachesChips() const {
    const uint32_t lines = m_registers[kSwitchLines / 4];
    const uint32_t modes = m_registers[kSwitchModes / 4];
    const auto strobe = [&](PIN_NAME_E pin, uint32_t host_mode_bit) {
        return IsFpgaLine(pin) ? (lines & LineBit(pin)) != 0 : (modes & host_mode_bit) != 0;
    };
    const PIN_NAME_E we = m_wiring.legacy ? PIN_WE : m_wiring.we;
    const PIN_NAME_E re = m_wiring.legacy ? PIN_RE : m_wiring.re;
    if (!strobe(we, kModeHostWriteEnable) || !strobe(re, kModeHostReadEnable)) return false;
    const PIN_NAME_E ale = m_wiring.legacy ? PIN_ALE : m_wiring.ale;
    const PIN_NAME_E cle = m_wiring.legacy ? PIN_CLE : m_wiring.cle;
    const uint32_t latches = GetAdxRegValue(ale) | GetAdxRegValue(cle);
    const uint32_t used = latches | LineBit(re);
    if ((lines & latches) != latches) return false;
    return std::ranges::all_of(kRoutedLines, [&](const RoutedLine& routed) {
        return (used & routed.line) == 0 ||
               (m_registers[kLineConfig / 4] & routed.configuration) == routed.configuration;
    });
}

void Fpga::RunPage(bool program) {
    ++m_runs;
    m_program_runs += program ? 1 : 0;
    const uint32_t count = Register(kCount);
    const bool second_bank = (count & kSecondBank) != 0;
    const uint32_t bytes = (count & kWordCount) * ((Register(kConfig) & kBusField) == kBus16 ? 2 : 1);
    const ConstBytes data = BankData(second_bank, bytes);
    m_machine.outcome = 0;
    m_machine.compare_result = program ? Register(kCompareResult) : 0;
    m_machine.bit_errors = program ? Register(kBitErrors) : 0;
    if (Register(kSwitchData) == 0 || m_registers[kSwitchLines / 4] == 0 || data.size() != bytes) {
        m_machine.outcome = kMachineTimeout;  // cut off from the bus, or past its bank
        return;
    }

    const bool reaches = ReachesChips();
    for (const uint32_t socket : kSockets) {
        if (!HasSocket(ActiveSockets(), socket)) continue;
        NandDie* die = reaches ? m_listening[socket] : nullptr;
        bool finished = die != nullptr;
        if (finished && program) {
            finished = ProgramPage(*die, socket, second_bank, data);
        } else if (finished) {
            const auto errors = ComparePage(*die, socket, second_bank, data, Register(kCompareMask));
            finished = errors.has_value();
            if (errors > 0U) m_machine.compare_result |= SocketBit(socket);
            m_machine.bit_errors |= std::min(errors.value_or(0), kMostBitErrors) << 4 * socket;
        }
        if (!finished) m_machine.outcome |= SocketBit(socket) << 4;
    }
}

// Before revision 4 the two banks share one buffer.
uint32_t Fpga::BankBytes() const {
    return m_model.revision >= 4 ? m_page.size() : m_page.size() / 2;
}

// From the start of block RAM.
uint32_t Fpga::BankStart(bool second_bank) const {
    return !second_bank ? 0 : m_model.revision >= 4 ? kSecondBuffer - kRam : BankBytes();
}

ConstBytes Fpga::BankData(bool second_bank, uint32_t bytes) {
    const uint32_t start = BankStart(second_bank);
    bytes = std::min(bytes, BankBytes());
    for (uint32_t at = 0; at < bytes; at += 4) {
        const uint32_t word = m_ram[(start + at) / 4];
        const std::array<uint8_t, 4> big_endian{uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8),
                                                uint8_t(word)};
        std::copy_n(big_endian.data(), 4, &m_page[at]);
    }
    return ConstBytes(m_page).first(bytes);
}

void Fpga::SendAddress(NandDie& die, uint32_t socket, bool second_bank) {
    const uint32_t first = (kAddressQueue - kRam) / 4 + (second_bank ? kBankQueueWords : 0);
    for (uint32_t cycle = 0; cycle < (Register(kConfig) & kAddressBytes); ++cycle)
        die.Address(m_ram[first + cycle] >> 8 * socket);
}

// The configuration says how wide a cycle is, the data mask which lines the machine drives; a line
// that it leaves alone floats high.
Fpga::Cycles Fpga::CyclesOf(ConstBytes data) const {
    const bool wide = (m_registers[kConfig / 4] & kBusField) == kBus16;
    const uint32_t driven = m_registers[kSwitchData / 4] & kAllLines;
    return {.wide = wide,
            .driven = driven,
            .matches_bus = wide == m_wide && (driven | (m_wide ? 0 : 0xFF00)) == kAllLines,
            .count = wide ? uint32_t(data.size() / 2) : uint32_t(data.size())};
}

uint16_t Fpga::Cycles::At(ConstBytes data, uint32_t cycle) const {
    return wide ? data[2 * cycle] << 8 | data[2 * cycle + 1] : data[cycle];
}

bool Fpga::ProgramPage(NandDie& die, uint32_t socket, bool second_bank, ConstBytes data) {
    die.Command(0x80);
    SendAddress(die, socket, second_bank);
    if (const Cycles cycles = CyclesOf(data); cycles.matches_bus) {
        die.WriteData(data);
    } else {
        for (uint32_t cycle = 0; cycle < cycles.count; ++cycle) {
            const uint16_t lines = (cycles.At(data, cycle) & cycles.driven) | (~cycles.driven & kAllLines);
            m_wide ? die.WriteData<2>(lines) : die.WriteData<1>(lines);
        }
    }
    die.Command(0x10);
    const bool programmed = (AwaitStatus(die).value_or(0) & 0x81) == 0x80;
    if (!programmed || (Register(kConfig) & kInterleavedVerify) == 0) return programmed;
    // The verify that belongs to a program compares every data line: the compare mask holds the
    // status bits by now.
    return ComparePage(die, socket, second_bank, data, 0) == 0U;
}

// The number of wrong bits on the lines that the compare mask leaves in; nothing when the die stays
// busy.
std::optional<uint32_t> Fpga::ComparePage(NandDie& die, uint32_t socket, bool second_bank, ConstBytes data,
                                          uint32_t ignored) {
    die.Command(0x00);
    SendAddress(die, socket, second_bank);
    if ((Register(kConfig) & kTwoByteRead) != 0) die.Command(0x30);
    if (!AwaitStatus(die)) return std::nullopt;
    die.Command(0x00);

    const Cycles cycles = CyclesOf(data);
    const uint32_t compared = cycles.driven & ~ignored & kAllLines;
    const uint32_t chip_lines = m_wide ? kAllLines : 0xFF;
    if (cycles.wide == m_wide) {
        // Lines above a narrow chip float high, where a byte's cycle expects nothing.
        return die.CompareData(data, compared & chip_lines) +
               cycles.count * std::popcount(compared & ~chip_lines);
    }
    uint32_t bits = 0;
    for (uint32_t cycle = 0; cycle < cycles.count; ++cycle) {
        const uint32_t lines = m_wide ? die.ReadData<2>() : 0xFF00 | die.ReadData<1>();
        bits += std::popcount((lines ^ cycles.At(data, cycle)) & compared);
    }
    return bits;
}

}  // namespace sim
