// The programmer's FPGA at register level, with the four sockets behind it.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <set>

#include "include/FlashProgAPI.h"
#include "include/Sockets.h"
#include "sim/NandChip.h"

namespace sim {

struct FpgaModel {
    uint16_t version;
    uint8_t revision;

    static constexpr FpgaModel Standard() { return {0x000C, 0}; }
    static constexpr FpgaModel Accelerated(uint8_t revision = 6) { return {0xF111, revision}; }
    constexpr bool IsAccelerated() const { return version == 0xF110 || version == 0xF111; }
};

class Fpga {
public:
    static constexpr uint32_t kBase = 0xFA400000;
    static constexpr uint32_t kSize = 0x16000;

    // Offsets from the base.
    enum : uint32_t {
        kScopePin = 0x0C,
        kCompareData = 0x10,
        kCompareMask = 0x14,
        kGangPort = 0x20,
        kSinglePort = 0x24,
        kCommand = 0x80,
        kConfig = 0x84,
        kCount = 0x88,
        kCompareResult = 0x8C,
        kSwitchData = 0x90,
        kLineConfig = 0xA0,
        kBitErrors = 0xA4,
        kExtPins = 0xA8,
        kBusyDelay = 0xAC,
        kIndexed = 0x100,  // the registers that the host hands out by index
        kRegistersEnd = 0x200,
        kRam = 0x10000,
        kAddressQueue = 0x12000,
        kSecondBuffer = 0x14000,
    };
    static constexpr uint32_t OffsetOf(uint32_t index) { return kIndexed + 4 * index; }

    explicit Fpga(FpgaModel model);

    // The controller's side. The data path and block RAM are gone through millions of times, so
    // they come first.
    uint32_t Read(uint32_t offset) {
        if (offset == kGangPort) return m_wide ? GangRead<2>() : GangRead<1>();
        const uint32_t value = offset >= kRam ? m_ram[(offset - kRam) / 4] : ReadRegister(offset);
        return offset == m_stuck_offset ? value | m_stuck_bits : value;
    }

    void Write(uint32_t offset, uint32_t value, uint32_t lines) {
        if (offset >= kRam) {
            m_ram[(offset - kRam) / 4] = value;
        } else if (offset == kGangPort) {
            m_wide ? GangWrite<2>(value) : GangWrite<1>(value);
        } else if (offset == kCompareData) {
            Register(offset) = value;
        } else {
            WriteRegister(offset, value, lines);
        }
    }

    // Whole words into block RAM, each from four bytes, the first in its high byte: as that many
    // writes would. Answers false, writing nothing, when they do not all land in block RAM.
    bool WriteRam(uint32_t offset, ConstBytes bytes) {
        if (offset < kRam || offset % 4 != 0 || bytes.size() / 4 > (kSize - offset) / 4) return false;
        uint32_t* to = &m_ram[(offset - kRam) / 4];
        for (size_t n = 0; n + 4 <= bytes.size(); n += 4) {
            uint32_t word = 0;
            std::memcpy(&word, &bytes[n], sizeof(word));
            *to++ = std::endian::native == std::endian::big ? word : __builtin_bswap32(word);
        }
        return true;
    }

    // The host's side
    void Plug(uint32_t socket, NandChip* chip);
    void SetPower(bool on);
    void SetPin(PIN_NAME_E pin, PIN_LEVEL_E level);
    void SetLatchPins(PIN_NAME_E ale, PIN_NAME_E cle);
    void SetActiveSockets(SocketMask sockets);
    SocketMask ActiveSockets() const { return Indexed(REG_DUT_STATUS) >> 12 & kAllSockets; }
    void SetReadSocket(uint32_t socket);
    void LetTimePass();

    // For tests: a register without the effects of reading it, and bits that always read as 1.
    uint32_t Peek(uint32_t offset) const { return m_registers.at(offset / 4); }
    void StickBits(uint32_t offset, uint32_t bits);
    uint64_t StateMachineRuns() const { return m_runs; }

private:
    uint32_t& Register(uint32_t offset) { return m_registers[offset / 4]; }
    uint32_t& Indexed(uint32_t index) { return Register(OffsetOf(index)); }
    uint32_t Indexed(uint32_t index) const { return m_registers[OffsetOf(index) / 4]; }
    bool Exists(uint32_t offset) const;

    uint32_t ReadRegister(uint32_t offset);
    void WriteRegister(uint32_t offset, uint32_t value, uint32_t lines);
    bool IsEnabled(PIN_NAME_E chip_enable) const;
    void Reconnect();
    bool StrobesHeld() const;
    void Latch(uint32_t line, uint16_t value);
    template <uint32_t WordBytes>
    void GangWrite(uint16_t value);
    template <uint32_t WordBytes>
    SocketMask GangRead();
    uint16_t SingleRead();

    // FpgaStateMachine.cpp
    void StateMachineCommand(uint32_t command);
    void RunPage(bool program);
    ConstBytes BankData(bool second_bank, uint32_t bytes);
    void SendAddress(NandDie& die, uint32_t socket, bool second_bank);
    bool ProgramPage(NandDie& die, uint32_t socket, bool second_bank, ConstBytes data);
    std::optional<uint32_t> ComparePage(NandDie& die, uint32_t socket, bool second_bank, ConstBytes data);

    FpgaModel m_model;
    std::array<uint32_t, kRegistersEnd / 4> m_registers{};
    std::array<uint32_t, (kSize - kRam) / 4> m_ram{};
    std::array<uint8_t, 8192> m_page{};
    uint32_t m_stuck_offset = kSize;
    uint32_t m_stuck_bits = 0;
    uint64_t m_runs = 0;

    PerSocket<NandChip*> m_chips{};
    PerSocket<NandDie*> m_listening{};  // active, powered and enabled
    bool m_wide = false;                // the upper eight data lines are wired
    uint32_t m_ale_bit = 0;
    uint32_t m_cle_bit = 0;
    std::set<PIN_NAME_E> m_low_pins{PIN_WP};
    bool m_powered = false;
};

}  // namespace sim
