// The programmer's FPGA at register level, with the four sockets behind it.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "include/FlashProgAPI.h"
#include "include/Sockets.h"
#include "sim/NandChip.h"

namespace sim {

struct FpgaModel {
    uint16_t version;
    uint8_t revision;
    // Status reads for which the page state machine stays busy after a start.
    uint32_t program_polls = 4;
    uint32_t compare_polls = 2;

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
            if (offset - kAddressQueue < kQueueBytes || m_machine.running) [[unlikely]]
                StateMachineRamWritten(offset);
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

    // Register cycles that the real FPGA would not survive. Each is recorded, and handed to the hook
    // as it happens.
    const std::vector<std::string>& ProtocolFaults() const { return m_faults; }
    static inline std::function<void(const std::string&)> on_protocol_fault;
    // The controller's timer 1, which the state machine's reset must outlast.
    std::function<uint16_t()> timer1 = [] { return uint16_t{0}; };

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
    static constexpr uint32_t kQueueBytes = 0x40;
    void ProtocolFault(std::string text);
    bool StateMachineWrite(uint32_t offset, uint32_t value);
    uint32_t StateMachineRead(uint32_t offset);
    void StateMachineRamWritten(uint32_t offset);
    void StartPage(uint32_t command);
    uint32_t FinishPage();
    bool MayStart(uint32_t count);
    bool ReachesChips() const;
    void RunPage(bool program);
    uint32_t BankBytes() const;
    uint32_t BankStart(bool second_bank) const;
    ConstBytes BankData(bool second_bank, uint32_t bytes);
    void SendAddress(NandDie& die, uint32_t socket, bool second_bank);
    struct Cycles {
        bool wide;         // sixteen bits a cycle
        uint32_t driven;   // the data lines
        bool matches_bus;  // the chips see the page as it is
        uint32_t count;
        uint16_t At(ConstBytes data, uint32_t cycle) const;
    };
    Cycles CyclesOf(ConstBytes data) const;
    bool ProgramPage(NandDie& die, uint32_t socket, bool second_bank, ConstBytes data);
    std::optional<uint32_t> ComparePage(NandDie& die, uint32_t socket, bool second_bank, ConstBytes data,
                                        uint32_t ignored_lines);

    FpgaModel m_model;
    std::array<uint32_t, kRegistersEnd / 4> m_registers{};
    std::array<uint32_t, (kSize - kRam) / 4> m_ram{};
    std::array<uint8_t, 8192> m_page{};
    uint32_t m_stuck_offset = kSize;
    uint32_t m_stuck_bits = 0;
    uint64_t m_runs = 0;
    std::vector<std::string> m_faults;
    struct Machine {
        bool running = false;
        bool second_bank = false;  // of the running page
        uint32_t polls_left = 0;
        uint32_t outcome = 0;  // the status, compare result and bit errors once the page is done
        uint32_t compare_result = 0;
        uint32_t bit_errors = 0;
        bool count_loaded = false;
        std::array<uint32_t, 2> queued{};  // address words written into each bank since its start
        bool in_reset = false;
        uint16_t reset_tick = 0;
    } m_machine;

    PerSocket<NandChip*> m_chips{};
    PerSocket<NandDie*> m_listening{};  // active, powered and enabled
    bool m_wide = false;                // the upper eight data lines are wired
    uint32_t m_ale_bit = 0;
    uint32_t m_cle_bit = 0;
    std::set<PIN_NAME_E> m_low_pins{PIN_WP};
    bool m_powered = false;
};

}  // namespace sim
