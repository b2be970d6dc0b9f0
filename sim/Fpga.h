// The programmer's FPGA at register level, with the four sockets behind it.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "alg/Adapters.h"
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

// What a socket adapter connects each NAND control line of the chips to: an FPGA line (0xA0 to 0xBF)
// or a pin of the host's pin driver. On a legacy adapter the FPGA's own NAND lines carry everything,
// with a chip enable for each socket.
struct Wiring {
    bool legacy = true;
    PIN_NAME_E ce = PIN_CE_ALL;
    PIN_NAME_E we = PIN_WE;
    PIN_NAME_E re = PIN_RE;
    PIN_NAME_E ale = PIN_ALE;
    PIN_NAME_E cle = PIN_CLE;
};

// The adapters a job can choose by name, with the model number that the device record carries.
struct PinSet {
    const char* name;
    uint32_t adapter;
    Wiring wiring;
};

inline constexpr std::array<PinSet, 5> kPinSets{{
    {"legacy", kAdapterK731, {}},
    {"routed", kAdapterWithoutB3, {false, PIN_CE, PIN_WE_BA, PIN_OE_BB, PIN_ALE_BC, PIN_CLE_BD}},
    {"host", kAdapterWithoutB3, {false, PIN_CE_ALL, PIN_WE_6, PIN_OE_5, PIN_ALE_B2, PIN_CLE_B1}},
    {"host-alt", kAdapterWithoutB3, {false, PIN_CE, PIN_WE_10, PIN_OE_9, PIN_ALE_BE, PIN_CLE_BD}},
    {"mixed", kAdapterWithoutB3, {false, PIN_CE_ALL, PIN_WE_BA, PIN_OE_9, PIN_ALE_B2, PIN_CLE_BD}},
}};
const PinSet* FindPinSet(std::string_view name);

enum class Line { kWriteEnable, kReadEnable, kAddressLatch, kCommandLatch };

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

    // Registers of 32 bits; the others have 16. The bus is big-endian: a 16-bit access at a 32-bit
    // register's address reaches its upper half, and one two bytes on its lower half. A 32-bit access
    // to a 16-bit register finds it in the upper half and nothing (all ones) in the lower.
    static constexpr bool IsWide(uint32_t slot) {
        return slot >= kRam || (slot >= kCommand && slot < kIndexed) || slot == OffsetOf(REG_CONTROL) ||
               slot == OffsetOf(REG_LINE_DRIVE) || slot == OffsetOf(REG_VERSION) ||
               slot == OffsetOf(REG_ROUTING);
    }

    // The controller's side. The data path and block RAM are gone through millions of times, so
    // they come first.
    uint16_t Read16(uint32_t offset) {
        if (offset == kGangPort) {
            if (m_gang_reads == GangReads::kNarrow) return GangRead<1>();
            return m_gang_reads == GangReads::kWide ? GangRead<2>() : OverheardGangRead();
        }
        const uint32_t slot = offset & ~3U;
        const uint32_t value = Read(slot);
        if (!IsWide(slot)) return (offset & 2) == 0 ? value : 0xFFFF;
        return (offset & 2) == 0 ? value >> 16 : value;
    }

    uint32_t Read32(uint32_t offset) {
        if (offset >= kRam) {
            const uint32_t word = m_ram[(offset - kRam) / 4];
            return offset == m_stuck_offset ? (word | m_stuck_bits) & ~m_stuck_low_bits : word;
        }
        const uint32_t value = Read(offset & ~3U);
        return IsWide(offset & ~3U) ? value : value << 16 | 0xFFFF;
    }

    void Write16(uint32_t offset, uint16_t value) {
        if (offset == kGangPort) return m_wide ? GangWrite<2>(value) : GangWrite<1>(value);
        if (offset == kCompareData) {
            Register(offset) = value;
            return;
        }
        const uint32_t slot = offset & ~3U;
        if (!IsWide(slot)) {
            if ((offset & 2) == 0) Write(slot, value, 0xFFFF);
        } else {
            (offset & 2) == 0 ? Write(slot, uint32_t{value} << 16, 0xFFFF0000) : Write(slot, value, 0xFFFF);
        }
    }

    void Write32(uint32_t offset, uint32_t value) {
        if (offset >= kRam) {
            if (offset - kAddressQueue < kQueueBytes || m_machine.running) [[unlikely]]
                StateMachineRamWritten(offset);
            m_ram[(offset - kRam) / 4] = value;
            return;
        }
        const uint32_t slot = offset & ~3U;
        IsWide(slot) ? Write(slot, value, 0xFFFFFFFF) : Write16(slot, value >> 16);
    }

    // A register as it is stored, whatever its width; `lines` are the bits that change.
    uint32_t Read(uint32_t slot) {
        const uint32_t value = ReadRegister(slot);
        return slot == m_stuck_offset ? (value | m_stuck_bits) & ~m_stuck_low_bits : value;
    }
    void Write(uint32_t slot, uint32_t value, uint32_t lines) {
        if (slot == kGangPort) return Write16(slot, value);
        WriteRegister(slot, value, lines);
    }

    // Whole words into block RAM, each from four bytes, the first in its high byte: as that many
    // writes would. Answers false, writing nothing, when they do not all land in block RAM.
    // The state machine judges a write into block RAM while it runs, or into its address queue, so
    // those go word by word.
    bool WriteRam(uint32_t offset, ConstBytes bytes) {
        if (offset < kRam || offset % 4 != 0 || bytes.size() / 4 > (kSize - offset) / 4) return false;
        const auto overlaps = [&](uint32_t first, uint32_t bytes_there) {
            return offset < first + bytes_there && offset + bytes.size() > first;
        };
        if (overlaps(kAddressQueue, kQueueBytes)) return false;
        if (m_machine.running && overlaps(kRam + BankStart(m_machine.second_bank), BankBytes())) return false;
        uint32_t* to = &m_ram[(offset - kRam) / 4];
        for (size_t n = 0; n + 4 <= bytes.size(); n += 4) {
            uint32_t word = 0;
            std::memcpy(&word, &bytes[n], sizeof(word));
            *to++ = std::endian::native == std::endian::big ? word : __builtin_bswap32(word);
        }
        return true;
    }

    // Runs of data cycles on the gang port, word by word as the accesses of the same run would make
    // them, and with the same calls to the dies: one write of each word; or, for a compare, each word
    // into the compare-data register and a read of the port, stopping after the first read that is
    // not 0 when `stop` is set. Answers nothing, having done nothing, for a run whose words do not
    // match the bus, or while the port is latched, each socket is judged on its own or the strobes do
    // not reach: such a run goes access by access.
    std::optional<uint32_t> GangWriteRun(ConstBytes bytes, uint32_t word_bytes);
    struct CompareRunEnd {
        uint32_t words;
        SocketMask read;  // the first read that was not 0, or the OR of them all
    };
    std::optional<CompareRunEnd> GangCompareRun(ConstBytes bytes, uint32_t word_bytes, bool stop);

    // The host's side
    void Plug(uint32_t socket, NandChip* chip);
    void SetPower(bool on);
    void SetPin(PIN_NAME_E pin, PIN_LEVEL_E level);
    // The adapter in the sockets.
    void Wire(const Wiring& wiring);
    const Wiring& AdapterWiring() const { return m_wiring; }
    // The pins that the host hands to the FPGA as its strobes and latches, and the mode of a pin.
    void SetStrobePins(PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle);
    void SetPinMode(PIN_NAME_E pin, PIN_TYPE_E type, PIN_LEVEL_E idle);
    // Whether plain cycles drive the line of the adapter that carries it, as the registers stand.
    bool PlainCyclesReach(Line line) const;
    void SetActiveSockets(SocketMask sockets);
    SocketMask ActiveSockets() const { return Indexed(REG_DUT_STATUS) >> 12 & kAllSockets; }
    void SetReadSocket(uint32_t socket);
    void LetTimePass();

    // For tests: a register without the effects of reading it, and bits that always read as 1 (or
    // as 0).
    uint32_t Peek(uint32_t offset) const { return m_registers.at(offset / 4); }
    void StickBits(uint32_t offset, uint32_t bits, bool high = true);
    uint64_t StateMachineRuns() const { return m_runs; }
    uint64_t StateMachinePrograms() const { return m_program_runs; }
    // A pin that the host was last told to drive low.
    bool IsLow(PIN_NAME_E pin) const { return m_low_pins.contains(pin); }

    // Register cycles that the real FPGA would not survive. Each is recorded, and handed to the hook
    // as it happens.
    const std::vector<std::string>& ProtocolFaults() const { return m_faults; }
    static inline std::function<void(const std::string&)> on_protocol_fault;
    // Also what the host is asked and would not take.
    void Fault(std::string text);
    // The controller's timer 1, which the state machine's reset must outlast.
    std::function<uint16_t()> timer1 = [] { return uint16_t{0}; };

private:
    uint32_t& Register(uint32_t offset) { return m_registers[offset / 4]; }
    uint32_t& Indexed(uint32_t index) { return Register(OffsetOf(index)); }
    uint32_t Indexed(uint32_t index) const { return m_registers[OffsetOf(index) / 4]; }
    bool Exists(uint32_t offset) const;

    uint32_t ReadRegister(uint32_t offset);
    void WriteRegister(uint32_t offset, uint32_t value, uint32_t lines);
    bool IsEnabled(PIN_NAME_E chip_enable, uint32_t socket, bool active) const;
    void PowerOn(NandChip& chip);
    void Reconnect();
    void Rewire();    // which lines plain cycles reach
    void Relisten();  // which die of each socket is selected
    void Overhear();
    bool LegacyLinesReach(Line line) const;
    bool RoutedLinesReach(Line line) const;
    bool HostHands(PIN_NAME_E pin, PIN_NAME_E as, PIN_TYPE_E type) const;
    bool SwitchedToStateMachine() const;
    bool OscillatorStopped() const;
    void Latch(uint32_t line, uint16_t value);
    template <uint32_t WordBytes>
    void GangWrite(uint16_t value);
    template <uint32_t WordBytes>
    SocketMask GangRead();
    bool RunsPlain(uint32_t word_bytes) const;
    template <uint32_t WordBytes>
    void GangWrites(ConstBytes bytes);
    template <uint32_t WordBytes>
    CompareRunEnd GangCompares(ConstBytes bytes, bool stop);
    uint16_t SingleRead();
    SocketMask OverheardGangRead();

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
    uint32_t StrobeAndLatchLines() const;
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
    uint32_t m_stuck_low_bits = 0;
    uint64_t m_runs = 0;
    uint64_t m_program_runs = 0;
    std::vector<std::string> m_faults;
    struct Machine {
        bool running = false;
        bool second_bank = false;  // of the running page
        uint32_t polls_left = 0;
        uint32_t polls = 0;  // status reads since the start
        bool program = false;
        uint32_t outcome = 0;  // the status, compare result and bit errors once the page is done
        uint32_t compare_result = 0;
        uint32_t bit_errors = 0;
        bool count_loaded = false;
        std::array<uint32_t, 2> queued{};  // address words written into each bank since its start
        bool in_reset = false;
        bool failed = false;  // a page ended with a fault, and no reset has followed
        uint16_t reset_tick = 0;
    } m_machine;

    PerSocket<NandChip*> m_chips{};
    PerSocket<NandDie*> m_listening{};    // active, powered and enabled
    PerSocket<NandDie*> m_overhearing{};  // powered and enabled, though not active
    PerSocket<NandDie*> m_hearing{};      // either: what the latches and data writes reach
    bool m_overhearing_any = false;
    // How a read of the gang port goes, as the chips' width and who overhears it decide.
    enum class GangReads : uint8_t { kNarrow, kWide, kOverheard } m_gang_reads = GangReads::kNarrow;
    bool m_wide = false;  // the upper eight data lines are wired
    Wiring m_wiring{};
    std::array<PIN_NAME_E, 4> m_strobe_pins{};  // as the host was told: WE, RE, ALE, CLE
    std::map<PIN_NAME_E, PIN_TYPE_E> m_pin_modes;
    // Where plain cycles reach the chips: the latch bits of the control register (0 when the latch line
    // is not connected) and whether the strobes are.
    uint32_t m_ale_bit = 0;
    uint32_t m_cle_bit = 0;
    bool m_writes_reach = false;
    bool m_reads_reach = false;
    std::set<PIN_NAME_E> m_low_pins{PIN_WP};
    std::set<PIN_NAME_E> m_idle_low_pins;
    bool m_powered = false;
};

}  // namespace sim
