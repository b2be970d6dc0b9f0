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
}

// The host's side

void Fpga::Plug(uint32_t socket, NandChip* chip) {
    m_chips.at(socket) = chip;
    if (chip != nullptr) m_wired_lines = chip->Model().word_bytes == 2 ? 0xFFFF : 0xFF;
    Reconnect();
}

void Fpga::SetPower(bool on) {
    for (NandChip* chip : m_chips) {
        if (chip == nullptr || on == m_powered) continue;
        for (NandDie& die : chip->Dies()) die.PowerOn();
    }
    m_powered = on;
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
    if (offset == kGangPort) return GangRead();
    if (offset == kSinglePort) return SingleRead();
    if (!Exists(offset)) return ~0U;
    return offset == kCompareResult ? std::exchange(Register(offset), 0) : Register(offset);
}

void Fpga::WriteRegister(uint32_t offset, uint32_t value, uint32_t lines) {
    if (offset == kGangPort) return GangWrite(value);
    if (offset == kCompareData) {
        Register(offset) = value;
        return;
    }
    if (!Exists(offset)) return;
    if (offset == kCommand) return StateMachineCommand(value);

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

void Fpga::GangWrite(uint16_t value) {
    if (StrobesHeld()) return;
    const uint32_t latch = Indexed(REG_CONTROL) & (m_cle_bit | m_ale_bit);
    const bool per_socket = Indexed(REG_SOCKET_SELECT) == kSelectPerSocket;
#pragma GCC unroll 4
    for (uint32_t socket = 0; socket < kNumSockets; ++socket) {
        NandDie* die = m_listening[socket];
        if (die == nullptr) continue;
        const uint16_t word = per_socket ? Indexed(REG_SOCKET_OUT + socket) : value;
        if (latch == 0) {
            die->WriteData(word);
        } else if (latch == m_cle_bit) {
            die->Command(word);
        } else if (latch == m_ale_bit) {
            die->Address(word);
        }
    }
}

// Lines that nothing drives read as ones.
SocketMask Fpga::GangRead() {
    if (StrobesHeld()) return 0;
    const bool per_socket = (Indexed(REG_MODE_B) & kComparePerSocket) != 0;
    const uint32_t compared = m_wired_lines & ~Register(kCompareMask);
    SocketMask differing = 0;
#pragma GCC unroll 4
    for (uint32_t socket = 0; socket < kNumSockets; ++socket) {
        NandDie* die = m_listening[socket];
        const uint32_t word = die != nullptr ? die->ReadData() : m_wired_lines;
        Indexed(REG_SOCKET_IN + socket) = word;
        const uint32_t expected = per_socket ? Indexed(REG_SOCKET_OUT + socket) : Register(kCompareData);
        if (((word ^ expected) & compared) != 0) differing |= SocketBit(socket);
    }
    return differing == 0 ? 0 : differing & ActiveSockets();
}

uint16_t Fpga::SingleRead() {
    NandDie* die = m_listening[(Indexed(REG_DUT_STATUS) & kReadSocketField) >> 8];
    return die != nullptr && !StrobesHeld() ? die->ReadData() : m_wired_lines;
}

}  // namespace sim
