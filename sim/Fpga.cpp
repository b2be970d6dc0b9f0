#include "sim/Fpga.h"

#include <utility>

namespace sim {
namespace {

constexpr uint32_t kLegacyChipEnables = 0xF;  // control
constexpr uint32_t kHoldStrobes = 0x40;       // line drive
constexpr uint32_t kComparePerSocket = 0x08;  // mode B
constexpr uint32_t kLegacyMode = 0x10;
constexpr uint32_t kActiveField = 0xF000;  // DUT status
constexpr uint32_t kReadSocketField = 0x0300;
constexpr uint32_t kSelectPerSocket = 0xFFFF;

}  // namespace

Fpga::Fpga(FpgaModel model) : m_model(model) {
    Indexed(REG_VERSION) = uint32_t{model.revision} << 24 | model.version;
    Indexed(REG_CONTROL) = kLegacyChipEnables;
    // The state machine holds no defined result until it has been reset for a tick.
    if (model.IsAccelerated()) Register(kCompareResult) = Register(kBitErrors) = 0xF;
}

// The host's side

void Fpga::Plug(uint32_t socket, NandChip* chip) {
    m_chips.at(socket) = chip;
    if (chip != nullptr) m_wide = chip->Model().word_bytes == 2;
    Reconnect();
}

void Fpga::SetPower(bool on) {
    for (NandChip* chip : m_chips) {
        if (chip == nullptr || on == m_powered) continue;
        for (NandDie& die : chip->Dies()) die.PowerOn();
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
    Reconnect();
}

void Fpga::SetLatchPins(PIN_NAME_E ale, PIN_NAME_E cle) {
    m_ale_bit = GetAdxRegValue(ale);
    m_cle_bit = GetAdxRegValue(cle);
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

void Fpga::StickBits(uint32_t offset, uint32_t bits) {
    m_stuck_offset = offset;
    m_stuck_bits = bits;
}

// In legacy mode the chip enable is one line, low while any of its four bits is.
bool Fpga::IsEnabled(PIN_NAME_E chip_enable) const {
    if (chip_enable == PIN_CE_ALL && (Indexed(REG_MODE_B) & kLegacyMode) != 0) {
        return (Indexed(REG_CONTROL) & kLegacyChipEnables) != kLegacyChipEnables;
    }
    return m_low_pins.contains(chip_enable);
}

void Fpga::Reconnect() {
    const bool writable = !m_low_pins.contains(PIN_WP);
    for (const uint32_t socket : kSockets) {
        m_listening[socket] = nullptr;
        if (!m_powered || m_chips[socket] == nullptr || !HasSocket(ActiveSockets(), socket)) continue;
        for (NandDie& die : m_chips[socket]->Dies()) {
            die.SetWritable(writable);
            if (IsEnabled(die.ChipEnable())) m_listening[socket] = &die;
        }
    }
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
    if ((offset == OffsetOf(REG_CONTROL) && (changed & kLegacyChipEnables) != 0) ||
        (offset == OffsetOf(REG_MODE_B) && (changed & kLegacyMode) != 0) ||
        offset == OffsetOf(REG_DUT_STATUS)) {
        Reconnect();
    }
}

// On request, and while the lines are switched to the state machine.
bool Fpga::StrobesHeld() const {
    return ((Indexed(REG_LINE_DRIVE) & kHoldStrobes) | m_registers[kSwitchData / 4]) != 0;
}

void Fpga::Latch(uint32_t line, uint16_t value) {
    const bool per_socket = Indexed(REG_SOCKET_SELECT) == kSelectPerSocket;
    for (const uint32_t socket : kSockets) {
        NandDie* die = m_listening[socket];
        const uint8_t byte = per_socket ? Indexed(REG_SOCKET_OUT + socket) : value;
        if (die != nullptr && line == m_cle_bit) die->Command(byte);
        if (die != nullptr && line == m_ale_bit) die->Address(byte);
    }
}

template <uint32_t WordBytes>
void Fpga::GangWrite(uint16_t value) {
    if (StrobesHeld()) return;
    if (const uint32_t line = Indexed(REG_CONTROL) & (m_cle_bit | m_ale_bit)) return Latch(line, value);
    const bool per_socket = Indexed(REG_SOCKET_SELECT) == kSelectPerSocket;
#pragma GCC unroll 4
    for (uint32_t socket = 0; socket < kNumSockets; ++socket) {
        NandDie* die = m_listening[socket];
        if (die != nullptr) die->WriteData<WordBytes>(per_socket ? Indexed(REG_SOCKET_OUT + socket) : value);
    }
}

// Lines that nothing drives read as ones.
template <uint32_t WordBytes>
SocketMask Fpga::GangRead() {
    constexpr uint32_t kLines = WordBytes == 2 ? 0xFFFF : 0xFF;
    if (StrobesHeld()) return 0;
    const uint32_t common = Register(kCompareData);
    uint32_t any_difference = 0;
#pragma GCC unroll 4
    for (uint32_t socket = 0; socket < kNumSockets; ++socket) {
        NandDie* die = m_listening[socket];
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

template void Fpga::GangWrite<1>(uint16_t);
template void Fpga::GangWrite<2>(uint16_t);
template SocketMask Fpga::GangRead<1>();
template SocketMask Fpga::GangRead<2>();

uint16_t Fpga::SingleRead() {
    NandDie* die = m_listening[(Indexed(REG_DUT_STATUS) & kReadSocketField) >> 8];
    return die != nullptr && !StrobesHeld() ? die->ReadData() : 0xFFFF;
}

}  // namespace sim
