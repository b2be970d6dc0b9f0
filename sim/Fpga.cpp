#include "sim/Fpga.h"

#include <algorithm>
#include <utility>

#include "alg/Adapters.h"
#include "sim/Clock.h"

namespace sim {
namespace {

constexpr uint32_t kLegacyChipEnables = 0xF;  // control: bit n is socket n's
constexpr uint32_t kLegacyCommandLatch = 0x10;
constexpr uint32_t kLegacyAddressLatch = 0x20;
// Line drive: bits 0-5 let the control register drive the legacy lines A0-A5; bits 6 and 7 hold A6
// (write enable) and A7 (read enable) at its level instead of strobing them.
constexpr uint32_t kHoldWrites = 0x40;
constexpr uint32_t kHoldReads = 0x80;
constexpr uint32_t kOscillatorOff = 0x80000000;
// Line mode: these take the write and the read strobe off the legacy lines.
constexpr uint32_t kWritesElsewhere = 0x1;
constexpr uint32_t kReadsElsewhere = 0x2;
// Mode A: the extended pins, and the group of the chip enables among them.
constexpr uint32_t kExtPinsEnabled = 0x4000;
constexpr uint32_t kChipEnableGroup = 0x0004;
constexpr uint32_t kChipEnableShift = 16;  // in the extended pins
// Mode B
constexpr uint32_t kComparePerSocket = 0x08;
constexpr uint32_t kLegacyMode = 0x10;
constexpr uint32_t kLegacyStrobes = 0x100;
// Routing, as the 32-bit register holds it (the 16-bit view is its upper half)
constexpr uint32_t kWriteEnableField = 0x03000000;
constexpr uint32_t kWriteEnableOnBA = 0x01000000;
constexpr uint32_t kReadEnableField = 0x0C000000;
constexpr uint32_t kReadEnableOnBB = 0x08000000;
// DUT status
constexpr uint32_t kActiveField = 0xF000;
constexpr uint32_t kReadSocketField = 0x0300;
constexpr uint32_t kSelectPerSocket = 0xFFFF;

// What the accelerated FPGA's line configuration must hold before it lets plain cycles drive a line;
// the lines that are not listed need nothing.
uint32_t LineConfigurationFor(PIN_NAME_E line, Line as) {
    switch (line) {
        case PIN_OE_BB: return as == Line::kReadEnable ? 0x00400000 : 0;
        case PIN_ALE_BC: return 0x02000000;
        case PIN_ALE_BE: return 0x20000000;
        case PIN_CLE_BD: return 0x0C000000;
        default: return 0;
    }
}

// The registers whose bits decide which lines reach the chips, one bit for each register slot.
constexpr std::array<uint64_t, Fpga::kRegistersEnd / 4 / 64> kRoutingSlots = [] {
    std::array<uint64_t, Fpga::kRegistersEnd / 4 / 64> slots{};
    const auto mark = [&](uint32_t offset) { slots[offset / 4 / 64] |= uint64_t{1} << (offset / 4 % 64); };
    for (const uint32_t index : std::array<uint32_t, 7>{
             REG_CONTROL, REG_MODE_A, REG_DUT_STATUS, REG_LINE_DRIVE, REG_LINE_MODE, REG_ROUTING, REG_MODE_B})
        mark(Fpga::OffsetOf(index));
    for (const uint32_t offset :
         std::array<uint32_t, 5>{Fpga::kSwitchData, Fpga::kSwitchData + 4, Fpga::kSwitchData + 8,
                                 Fpga::kLineConfig, Fpga::kExtPins})
        mark(offset);
    return slots;
}();

bool RoutesLines(uint32_t offset) {
    return (kRoutingSlots[offset / 4 / 64] >> (offset / 4 % 64) & 1) != 0;
}

}  // namespace

const PinSet* FindPinSet(std::string_view name) {
    const auto* found = std::ranges::find_if(kPinSets, [&](const PinSet& set) { return set.name == name; });
    return found != kPinSets.end() ? found : nullptr;
}

// Nothing is set up for NAND work at power-on: the module must write every field it relies on.
Fpga::Fpga(FpgaModel model) : m_model(model) {
    Indexed(REG_VERSION) = uint32_t{model.revision} << 24 | model.version;
    Indexed(REG_CONTROL) = kLegacyChipEnables;
    // The state machine holds no defined result until it has been reset for a tick.
    if (model.IsAccelerated()) Register(kCompareResult) = Register(kBitErrors) = 0xF;
    Indexed(REG_LINE_DRIVE) = kHoldWrites | kHoldReads;
    Indexed(REG_LINE_MODE) = kWritesElsewhere | kReadsElsewhere;
    if (model.IsAccelerated() && model.revision >= 5) {
        Indexed(REG_MODE_A) = kExtPinsEnabled | kChipEnableGroup;
        Register(kExtPins) = kAllSockets << kChipEnableShift;
    }
}

// The host's side

void Fpga::Plug(uint32_t socket, NandChip* chip) {
    m_chips.at(socket) = chip;
    if (chip != nullptr) m_wide = chip->Model().word_bytes == 2;
    if (chip != nullptr && m_powered) PowerOn(*chip);  // into a live socket
    Reconnect();
}

void Fpga::PowerOn(NandChip& chip) {
    constexpr uint64_t kSupplyRise = 500000;
    const uint64_t ready_at = Now() + kSupplyRise + uint64_t{1000} * chip.Model().power_on_microseconds;
    for (NandDie& die : chip.Dies()) die.PowerOn(ready_at);
}

// The programmer's supplies take half a millisecond to rise; then each chip needs its power-on time
// before it takes a reset.
void Fpga::SetPower(bool on) {
    for (NandChip* chip : m_chips) {
        if (chip == nullptr || on == m_powered) continue;
        PowerOn(*chip);
    }
    m_powered = on;
    FinishPage();  // switching the supplies takes longer than any page
    Reconnect();
}

void Fpga::SetPin(PIN_NAME_E pin, PIN_LEVEL_E level) {
    if (level == PIN_LOW) {
        m_low_pins.insert(pin);
    } else {
        m_low_pins.erase(pin);
    }
    Relisten();
}

void Fpga::Wire(const Wiring& wiring) {
    m_wiring = wiring;
    Reconnect();
}

void Fpga::SetStrobePins(PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle) {
    m_strobe_pins = {we, re, ale, cle};
    Reconnect();
}

void Fpga::SetPinMode(PIN_NAME_E pin, PIN_TYPE_E type, PIN_LEVEL_E idle) {
    m_pin_modes[pin] = type;
    if (idle == PIN_LOW) {
        m_idle_low_pins.insert(pin);
    } else {
        m_idle_low_pins.erase(pin);
    }
    Rewire();
    SetPin(pin, idle);
}

void Fpga::SetActiveSockets(SocketMask sockets) {
    Write(OffsetOf(REG_DUT_STATUS), sockets << 12, kActiveField);
}

void Fpga::SetReadSocket(uint32_t socket) {
    Write(OffsetOf(REG_DUT_STATUS), socket << 8, kReadSocketField);
}

void Fpga::LetTimePass() {
    for (NandChip* chip : m_chips) {
        if (chip == nullptr) continue;
        for (NandDie& die : chip->Dies()) die.FinishOperation();
    }
}

void Fpga::StickBits(uint32_t offset, uint32_t bits, bool high) {
    m_stuck_offset = offset;
    m_stuck_bits = high ? bits : 0;
    m_stuck_low_bits = high ? 0 : bits;
}

// A legacy adapter has a chip enable for each socket: the control register's bit, where the line drive
// lets it out. The extended pins, while enabled, drive the common chip enable of each socket. Any
// other chip enable is a pin that the host drives only on the sockets that take part; on the others it
// rests at the idle level that its mode gave it, high unless told otherwise.
bool Fpga::IsEnabled(PIN_NAME_E chip_enable, uint32_t socket, bool active) const {
    if (chip_enable == PIN_CE_ALL && m_wiring.legacy) {
        return (Indexed(REG_MODE_B) & kLegacyMode) != 0 &&
               (Indexed(REG_LINE_DRIVE) & SocketBit(socket)) != 0 &&
               (Indexed(REG_CONTROL) & SocketBit(socket)) == 0;
    }
    const uint32_t mode_a = Indexed(REG_MODE_A);
    if (chip_enable == PIN_CE_ALL && (mode_a & kExtPinsEnabled) != 0 && (mode_a & kChipEnableGroup) != 0 &&
        m_model.IsAccelerated() && m_model.revision >= 5) {
        return (m_registers[kExtPins / 4] >> kChipEnableShift & SocketBit(socket)) == 0;
    }
    return active ? m_low_pins.contains(chip_enable) : m_idle_low_pins.contains(chip_enable);
}

bool Fpga::HostHands(PIN_NAME_E pin, PIN_NAME_E as, PIN_TYPE_E type) const {
    const auto mode = m_pin_modes.find(pin);
    return pin == as && mode != m_pin_modes.end() && mode->second == type;
}

bool Fpga::SwitchedToStateMachine() const {
    return (m_registers[kSwitchData / 4] | m_registers[kSwitchData / 4 + 1] |
            m_registers[kSwitchData / 4 + 2]) != 0;
}

// The FPGA's own NAND lines: legacy mode, the strobes put on them, and each line let out.
bool Fpga::LegacyLinesReach(Line line) const {
    const uint32_t drive = Indexed(REG_LINE_DRIVE);
    const uint32_t mode_b = Indexed(REG_MODE_B);
    if ((mode_b & kLegacyMode) == 0) return false;
    switch (line) {
        case Line::kWriteEnable:
            return m_strobe_pins[0] == PIN_WE && (mode_b & kLegacyStrobes) != 0 &&
                   (drive & kHoldWrites) == 0 && (Indexed(REG_LINE_MODE) & kWritesElsewhere) == 0;
        case Line::kReadEnable:
            return m_strobe_pins[1] == PIN_RE && (mode_b & kLegacyStrobes) != 0 &&
                   (drive & kHoldReads) == 0 && (Indexed(REG_LINE_MODE) & kReadsElsewhere) == 0;
        case Line::kAddressLatch: return m_strobe_pins[2] == PIN_ALE && (drive & kLegacyAddressLatch) != 0;
        case Line::kCommandLatch: return m_strobe_pins[3] == PIN_CLE && (drive & kLegacyCommandLatch) != 0;
    }
    return false;
}

// Other adapters: the strobes go where the routing register sends them (off the legacy lines, to line
// BA or BB, or else to the host's pin driver), and the latches are the control register's bits of
// their lines. The host must have handed each pin over in its mode; the accelerated FPGA must have
// been told of the lines it does not drive by default.
bool Fpga::RoutedLinesReach(Line line) const {
    const uint32_t routing = Indexed(REG_ROUTING);
    const auto index = static_cast<size_t>(line);
    const PIN_NAME_E pin = std::array{m_wiring.we, m_wiring.re, m_wiring.ale, m_wiring.cle}[index];
    const bool strobe = line == Line::kWriteEnable || line == Line::kReadEnable;
    if (!HostHands(pin, m_strobe_pins[index], strobe ? PIN_TYPE_BUS : PIN_TYPE_CTRL)) return false;
    if (strobe && (Indexed(REG_MODE_B) & kLegacyStrobes) != 0) return false;
    if (m_model.IsAccelerated()) {
        const uint32_t needed = LineConfigurationFor(pin, line);
        if ((m_registers[kLineConfig / 4] & needed) != needed) return false;
    }
    switch (line) {
        case Line::kWriteEnable:
            return (routing & kWriteEnableField) == (pin == PIN_WE_BA ? kWriteEnableOnBA : 0) &&
                   (pin == PIN_WE_BA || pin == PIN_WE_6 || pin == PIN_WE_10);
        case Line::kReadEnable:
            return (routing & kReadEnableField) == (pin == PIN_OE_BB ? kReadEnableOnBB : 0) &&
                   (pin == PIN_OE_BB || pin == PIN_OE_5 || pin == PIN_OE_9);
        case Line::kAddressLatch:
        case Line::kCommandLatch: return GetAdxRegValue(pin) != 0;
    }
    return false;
}

// Every strobe and the state machine's steps come from the oscillator.
bool Fpga::OscillatorStopped() const {
    return (Indexed(REG_LINE_DRIVE) & kOscillatorOff) != 0;
}

bool Fpga::PlainCyclesReach(Line line) const {
    if (SwitchedToStateMachine() || OscillatorStopped()) return false;
    return m_wiring.legacy ? LegacyLinesReach(line) : RoutedLinesReach(line);
}

void Fpga::Reconnect() {
    Rewire();
    Relisten();
}

void Fpga::Rewire() {
    m_writes_reach = PlainCyclesReach(Line::kWriteEnable);
    m_reads_reach = PlainCyclesReach(Line::kReadEnable);
    const PIN_NAME_E ale = m_wiring.legacy ? PIN_ALE : m_wiring.ale;
    const PIN_NAME_E cle = m_wiring.legacy ? PIN_CLE : m_wiring.cle;
    m_ale_bit = PlainCyclesReach(Line::kAddressLatch) ? GetAdxRegValue(ale) : 0;
    m_cle_bit = PlainCyclesReach(Line::kCommandLatch) ? GetAdxRegValue(cle) : 0;
}

// The NAND lines reach every socket, and a chip whose chip enable is low takes the cycles as its own,
// whether its socket takes part or not. The FPGA reads and compares only
// the sockets that take part, and the state machine runs only on them.
void Fpga::Relisten() {
    const bool writable = !m_low_pins.contains(PIN_WP);
    m_overhearing_any = false;
    for (const uint32_t socket : kSockets) {
        m_listening[socket] = m_hearing[socket] = m_overhearing[socket] = nullptr;
        if (m_chips[socket] == nullptr) continue;
        const bool active = HasSocket(ActiveSockets(), socket);
        for (NandDie& die : m_chips[socket]->Dies()) {
            die.SetWritable(writable);
            const bool enabled = m_powered && IsEnabled(die.ChipEnable(), socket, active);
            const bool overhearing = enabled && !active;
            die.SetOverhearing(overhearing);
            if (enabled && active) m_listening[socket] = m_hearing[socket] = &die;
            if (overhearing) {
                m_overhearing[socket] = m_hearing[socket] = &die;
                m_overhearing_any = true;
            }
        }
    }
    m_gang_reads = m_overhearing_any ? GangReads::kOverheard : m_wide ? GangReads::kWide : GangReads::kNarrow;
}

void Fpga::Overhear() {
    if (!m_reads_reach) return;
    for (NandDie* die : m_overhearing) {
        if (die != nullptr) die->OverhearRead();
    }
}

SocketMask Fpga::OverheardGangRead() {
    Overhear();
    return m_wide ? GangRead<2>() : GangRead<1>();
}

// The controller's side

bool Fpga::Exists(uint32_t offset) const {
    const bool of_state_machine = offset >= kCommand && offset < kIndexed && offset != kLineConfig;
    return offset < kRegistersEnd && (!of_state_machine || m_model.IsAccelerated());
}

uint32_t Fpga::ReadRegister(uint32_t offset) {
    if (offset == kSinglePort) return SingleRead();
    if (!Exists(offset)) return ~0U;
    if (offset >= kCommand && offset < kIndexed && offset != kLineConfig) return StateMachineRead(offset);
    return Register(offset);
}

void Fpga::WriteRegister(uint32_t offset, uint32_t value, uint32_t lines) {
    if (!Exists(offset)) return;
    if (offset >= kCommand && offset < kIndexed && StateMachineWrite(offset, value)) return;

    const uint32_t changed = (Register(offset) ^ value) & lines;
    Register(offset) ^= changed;
    if (changed == 0 || !RoutesLines(offset)) return;
    if (offset == OffsetOf(REG_CONTROL) || offset == OffsetOf(REG_DUT_STATUS)) {
        if (offset != OffsetOf(REG_CONTROL) || (changed & kLegacyChipEnables) != 0) Relisten();
    } else {
        Reconnect();
    }
}

void Fpga::Latch(uint32_t line, uint16_t value) {
    const bool per_socket = Indexed(REG_SOCKET_SELECT) == kSelectPerSocket;
    for (const uint32_t socket : kSockets) {
        NandDie* die = m_hearing[socket];
        const uint8_t byte = per_socket ? Indexed(REG_SOCKET_OUT + socket) : value;
        if (die != nullptr && line == m_cle_bit) die->Command(byte);
        if (die != nullptr && line == m_ale_bit) die->Address(byte);
    }
}

template <uint32_t WordBytes>
void Fpga::GangWrite(uint16_t value) {
    // While each socket takes its own register, the gang port only strobes, with 0.
    if (value != 0 && Indexed(REG_SOCKET_SELECT) == kSelectPerSocket) [[unlikely]]
        Fault("gang port: " + std::to_string(value) + " written while each socket takes its own register");
    if (!m_writes_reach) return;
    if (const uint32_t line = Indexed(REG_CONTROL) & (m_cle_bit | m_ale_bit)) return Latch(line, value);
    const bool per_socket = Indexed(REG_SOCKET_SELECT) == kSelectPerSocket;
#pragma GCC unroll 4
    for (uint32_t socket = 0; socket < kNumSockets; ++socket) {
        NandDie* die = m_hearing[socket];
        if (die != nullptr) die->WriteData<WordBytes>(per_socket ? Indexed(REG_SOCKET_OUT + socket) : value);
    }
}

// Lines that nothing drives read as ones.
template <uint32_t WordBytes>
SocketMask Fpga::GangRead() {
    constexpr uint32_t kLines = WordBytes == 2 ? 0xFFFF : 0xFF;
    const uint32_t common = Register(kCompareData);
    uint32_t any_difference = 0;
#pragma GCC unroll 4
    for (uint32_t socket = 0; socket < kNumSockets; ++socket) {
        NandDie* die = m_reads_reach ? m_listening[socket] : nullptr;
        const uint32_t word = die != nullptr ? die->ReadData<WordBytes>() : kLines;
        Indexed(REG_SOCKET_IN + socket) = word;
        any_difference |= word ^ common;
    }
    const bool per_socket = (Indexed(REG_MODE_B) & kComparePerSocket) != 0;
    const uint32_t compared = kLines & ~Register(kCompareMask);
    if (!per_socket && (any_difference & compared) == 0) return 0;

    SocketMask differing = 0;
    for (const uint32_t socket : kSockets) {
        const uint32_t expected = per_socket ? Indexed(REG_SOCKET_OUT + socket) : common;
        if (((Indexed(REG_SOCKET_IN + socket) ^ expected) & compared) != 0) differing |= SocketBit(socket);
    }
    return differing & ActiveSockets();
}

// A run goes in one call only where each of its cycles would take the plain way through GangWrite or
// GangRead, and nothing but the run itself changes between them.
bool Fpga::RunsPlain(uint32_t word_bytes) const {
    return (word_bytes == 2) == m_wide && Indexed(REG_SOCKET_SELECT) != kSelectPerSocket &&
           (Indexed(REG_CONTROL) & (m_cle_bit | m_ale_bit)) == 0 &&
           (Indexed(REG_MODE_B) & kComparePerSocket) == 0;
}

template <uint32_t WordBytes>
void Fpga::GangWrites(ConstBytes bytes) {
    const PerSocket<NandDie*> dies = m_hearing;
    for (size_t at = 0; at + WordBytes <= bytes.size(); at += WordBytes) {
        const uint16_t word = WordBytes == 2 ? bytes[at] << 8 | bytes[at + 1] : bytes[at];
#pragma GCC unroll 4
        for (NandDie* die : dies)
            if (die != nullptr) die->WriteData<WordBytes>(word);
    }
}

std::optional<uint32_t> Fpga::GangWriteRun(ConstBytes bytes, uint32_t word_bytes) {
    if (!RunsPlain(word_bytes) || !m_writes_reach) return std::nullopt;
    word_bytes == 2 ? GangWrites<2>(bytes) : GangWrites<1>(bytes);
    return bytes.size() / word_bytes;
}

template <uint32_t WordBytes>
Fpga::CompareRunEnd Fpga::GangCompares(ConstBytes bytes, bool stop) {
    constexpr uint32_t kLines = WordBytes == 2 ? 0xFFFF : 0xFF;
    const PerSocket<NandDie*> dies = m_listening;
    const uint32_t compared = kLines & ~Register(kCompareMask);
    const SocketMask active = ActiveSockets();
    PerSocket<uint32_t> last{};
    SocketMask differing_all = 0;
    uint32_t words = 0;
    for (size_t at = 0; at + WordBytes <= bytes.size(); at += WordBytes) {
        const uint32_t common = WordBytes == 2 ? bytes[at] << 8 | bytes[at + 1] : bytes[at];
        Register(kCompareData) = common;
        SocketMask differing = 0;
#pragma GCC unroll 4
        for (uint32_t socket = 0; socket < kNumSockets; ++socket) {
            last[socket] = dies[socket] != nullptr ? dies[socket]->ReadData<WordBytes>() : kLines;
            if (((last[socket] ^ common) & compared) != 0) differing |= SocketBit(socket);
        }
        ++words;
        differing &= active;
        differing_all |= differing;
        if (stop && differing != 0) break;
    }
    if (words != 0)
        for (const uint32_t socket : kSockets) Indexed(REG_SOCKET_IN + socket) = last[socket];
    return {words, differing_all};
}

std::optional<Fpga::CompareRunEnd> Fpga::GangCompareRun(ConstBytes bytes, uint32_t word_bytes, bool stop) {
    // A chip that overhears the reads of a socket that sits out goes the port's own way.
    if (!RunsPlain(word_bytes) || !m_reads_reach || m_gang_reads == GangReads::kOverheard)
        return std::nullopt;
    return word_bytes == 2 ? GangCompares<2>(bytes, stop) : GangCompares<1>(bytes, stop);
}

template void Fpga::GangWrite<1>(uint16_t);
template void Fpga::GangWrite<2>(uint16_t);
template SocketMask Fpga::GangRead<1>();
template SocketMask Fpga::GangRead<2>();

uint16_t Fpga::SingleRead() {
    NandDie* die = m_listening[(Indexed(REG_DUT_STATUS) & kReadSocketField) >> 8];
    if (m_overhearing_any) [[unlikely]]
        Overhear();
    return die != nullptr && m_reads_reach ? die->ReadData() : 0xFFFF;
}

}  // namespace sim
