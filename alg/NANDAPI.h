// The only code that touches the FPGA for NAND work: single bus cycles on every FPGA, and the page
// state machine (SM_...) of the accelerated one. "Gang" means all active sockets at once.
//
// Page data is passed as bytes; on a 16-bit bus each pair is one word, high byte first.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "include/Bytes.h"
#include "include/FlashProgAPI.h"
#include "include/Sockets.h"
#include "platform/Controller.h"
#include "platform/LM_Phapi.h"

struct NAND_API_PARMS {
    uint32_t PageSize;  // main and spare, in bus words
    uint32_t NumAddrBytes;
    uint32_t DataWidth;
    uint32_t WaitStates;
    bool TwoByteReadCmd;
    uint32_t uSdelayBusyPoll;
};

// One bus word for each socket.
using SocketWords = PerSocket<uint16_t>;

// The address cycles of one page for the state machine: socket n's byte is in bits 8n to 8n + 7.
using AddressWords = std::array<uint32_t, 5>;

// For each socket that had too many bit errors: their number << 24 | the index at which it happened.
using BitErrorRecord = PerSocket<uint32_t>;

class alignas(LM_Phapi::kPoolAlignment) NANDHardwareAPI {
public:
    // The state machine counts bit errors up to here and no further.
    static constexpr uint32_t kMaxCountedBitErrors = 15;

    static NANDHardwareAPI* CreateObj() { return LM_Phapi::PoolNew<NANDHardwareAPI>(); }
    void DeleteObj() { LM_Phapi::PoolDelete(this); }
    NANDHardwareAPI() = default;
    NANDHardwareAPI(const NANDHardwareAPI&) = delete;
    NANDHardwareAPI& operator=(const NANDHardwareAPI&) = delete;
    ~NANDHardwareAPI();

    // Finds out which FPGA is fitted and tests it. Answers 1 without a host, else 0.
    int Initialize(FlashProgAPI* api, bool legacy);
    bool SpeedUpInstalled() const { return m_accelerated; }
    bool IsDUTSpecificCESupported() const { return m_accelerated && m_revision >= 5; }
    void SetFPGADefaults();
    void RestoreHWDefaults();
    void ExceptionThrow(HOST_ERROR_E code, uint32_t line, const char* file, const char* text) const;

    // Control lines
    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle);
    // The host drives every pin but the chip enables of a legacy adapter: a pulse of chip enable comes
    // with every page that resets first, so the host's way has no more than the call. Inline for that.
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level) const {
        if (!m_legacy || pin != PIN_CE_ALL) return m_api->PinLevelSet(pin, level, 0, 0);
        if (level == PIN_LOW) return LegacyChipEnableLow();
        if (level == PIN_HIGH) return LegacyChipEnableHigh();
        RefuseChipEnableLevel();
    }
    // High, then low, as two PinSet calls make it, with one look at which line it is.
    void PulseChipEnable(PIN_NAME_E pin) const {
        if (!m_legacy || pin != PIN_CE_ALL) {
            m_api->PinLevelSet(pin, PIN_HIGH, 0, 0);
            return m_api->PinLevelSet(pin, PIN_LOW, 0, 0);
        }
        LegacyChipEnablePulse();
    }
    // A legacy chip enable is one line for each socket, and going low reaches only the active ones:
    // sockets that wake while it is low must be enabled too.
    void ChipEnableFollowSockets() const;
    void SetCLE(bool high) const { m_control.Assign(m_cle_bit, high); }
    void SetALE(bool high) const { m_control.Assign(m_ale_bit, high); }
    // Drives the data lines, or lets go of them, without a strobe. Legacy mode only.
    void SetDataPins(uint16_t value, bool drive) const;
    void ExtPinEnable(bool enable) const;
    void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint8_t value) const;

    // Single cycles
    void GangWrite(uint16_t value) const { m_gang.Write(value); }
    // Reads one word from every socket; answers those that differ from the compare register.
    SocketMask GangRead() const { return m_gang.Read(); }
    // The port itself, for a loop that keeps it at hand.
    controller::Reg16 GangPort() const { return m_gang; }
    uint16_t SingleRead() const { return m_single.Read(); }
    // What the socket returned in the last read cycle.
    uint16_t SocketData(uint32_t socket) const { return m_socket_in[socket].Read(); }
    // A command or an address cycle, in one call of the controller: a page makes several.
    void CommandWrite(uint8_t command) const { controller::LatchedWrite16(m_command_latch, command); }
    void AddrWrite(uint8_t address) const { controller::LatchedWrite16(m_address_latch, address); }
    const controller::LatchLines& CommandLatch() const { return m_command_latch; }
    // These carry each socket's own value; AddrWriteSets one address cycle for each element.
    void AddrWriteSet(const SocketWords& address) const { AddrWriteSets({&address, 1}); }
    void AddrWriteSets(std::span<const SocketWords> cycles) const {
        controller::LatchedSocketCycles16(m_address_cycle, cycles);
    }
    // The same from address words, as the state machine takes them.
    void AddrWriteWords(std::span<const uint32_t> cycles) const {
        controller::LatchedAddressCycles16(m_address_cycle, cycles);
    }
    void DataWriteSet(const SocketWords& data) const;
    SocketMask DataCompareSet(const SocketWords& expected) const;
    // The same for every bus word of a page; a socket without data gets all ones. The compare stops
    // after the first word that differs on a socket, and answers where.
    void DataWriteSets(const PerSocket<ConstBytes>& data, uint32_t words, uint32_t word_bytes) const;
    controller::RunEnd DataCompareSets(const PerSocket<ConstBytes>& data, uint32_t first, uint32_t words,
                                       uint32_t word_bytes) const;

    // Page data in plain cycles
    void DataWriteBuff8(ConstBytes data) const;
    void DataWriteBuff16(ConstBytes data) const;
    SocketMask DataCompareBuff8(ConstBytes data) const;
    SocketMask DataCompareBuff16(ConstBytes data) const;
    // Answer the sockets with more than `allowed` wrong bits. The record may be null.
    SocketMask DataCompareBuff8(ConstBytes data, uint32_t allowed, BitErrorRecord* first_fail) const;
    SocketMask DataCompareBuff16(ConstBytes data, uint32_t allowed, BitErrorRecord* first_fail) const;

    // The state machine. It has two banks, so that one page is loaded while the other is under way.
    void SM_InitNandParameters(const NAND_API_PARMS& parms);
    uint32_t SM_BankBytes() const;
    void SM_SetNandAddr(const AddressWords& address, bool second_bank) const;
    void CopyData2BRAM(ConstBytes data, bool second_bank) const;
    void SM_DataWriteBuff8(uint32_t words, bool second_bank) const;
    int SM_DataCompareBuff8(uint32_t words, bool second_bank, bool first_kind) const;
    // Wait for the running page. Bits 0-3: failed sockets; bits 4-7: those that never finished.
    uint8_t SM_ProgData_GetResult() const;
    uint8_t SM_VerData_GetResult() const;
    // Four bits for each socket, from the last compare.
    uint32_t SM_BitErrorsGet() const;
    void SM_SetInterleavedVerify(bool on) const;
    // Hand the bus to the state machine, and take it back for plain cycles.
    void SM_SetSwitchMask();
    void SM_ResetSwitchMask();
    bool SM_OwnsBus() const { return m_sm_owns_bus; }
    void SM_Clear() const;

private:
    static constexpr const char* kFile = "..\\NANDAPI";

    // Offsets from the FPGA base.
    enum FIXED_REG_E : uint32_t {
        SM_COMMAND = 0x80,  // the status when read
        SM_CONFIG = 0x84,
        SM_COUNT = 0x88,
        SM_COMPARE_RESULT = 0x8C,
        SM_SWITCH_DATA = 0x90,
        SM_SWITCH_LINES = 0x94,
        SM_SWITCH_MODE = 0x98,
        LINE_CONFIG = 0xA0,
        SM_BIT_ERRORS = 0xA4,
        EXT_PINS = 0xA8,
        SM_BUSY_DELAY = 0xAC,
        PAGE_BUFFER_0 = 0x10000,
        ADDRESS_QUEUE = 0x12000,
        PAGE_BUFFER_1 = 0x14000,
    };
    static constexpr uint32_t kPageBufferBytes = 8192;
    static constexpr uint32_t kAddressQueueWords = 16;
    static constexpr uint16_t kNoSocketWord = 0xFFFF;
    // The legacy chip enables in the control register
    static constexpr uint32_t kLegacyChipEnables = 0x0F;

    controller::Reg32 Fixed(FIXED_REG_E reg, uint32_t word = 0) const {
        return controller::Reg32(m_fpga_base + reg + 4 * word);
    }
    bool HasSecondPageBuffer() const { return m_revision >= 4; }

    void FetchAddresses();
    void IdentifyFpga();
    void InitLegacyPins(PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle);
    void RouteStrobes(PIN_NAME_E we, PIN_NAME_E re);
    void RouteAcceleratedLatches(PIN_NAME_E ale, PIN_NAME_E cle);
    void RouteStandardLatches(PIN_NAME_E ale, PIN_NAME_E cle);
    void RequireExtPins(uint32_t line) const;
    // Only the active sockets' lines go low.
    void LegacyChipEnableLow() const {
        m_chip_enable_low = true;
        m_control.Clear(LM_Phapi::Get().ActiveDUTMaskGet());
    }
    void LegacyChipEnableHigh() const {
        m_chip_enable_low = false;
        m_control.Set(kLegacyChipEnables);
    }
    // The same two, with the register's address kept at hand: every page that resets first pulses.
    void LegacyChipEnablePulse() const {
        const controller::Reg32 control = m_control;
        control.Set(kLegacyChipEnables);
        control.Clear(LM_Phapi::Get().ActiveDUTMaskGet());
        m_chip_enable_low = true;
    }
    void RefuseChipEnableLevel() const;
    void KeepCycleLines();
    void SocketOutWrite(const SocketWords& values) const;
    void SelectedWrite(const SocketWords& values) const;
    controller::SocketCycle SocketCycleOf(bool compare) const;
    SocketMask CompareWord(uint16_t expected) const;
    controller::RunEnd CompareUntilDifferent(ConstBytes data, uint32_t word_bytes) const;
    SocketMask CompareAll(ConstBytes data, uint32_t word_bytes) const;
    SocketMask CompareCountingBits(ConstBytes data, uint32_t word_bytes, uint32_t allowed,
                                   BitErrorRecord* first_fail) const;

    void FPGARegisterTest();
    void FPGATest_BRAM() const;

    void SM_LoadChecked(FIXED_REG_E reg, uint32_t value, uint32_t line, const char* text) const;
    void SM_LoadBusyDelay(uint32_t microseconds) const;
    void SM_Start(uint32_t command, uint32_t words, bool second_bank) const;
    uint8_t SM_Wait(uint32_t polls, const char* who) const;
    void SM_Reset() const;

    controller::Reg16 m_single;
    controller::Reg16 m_gang;
    controller::Reg16 m_compare_data;
    controller::Reg32 m_control;
    PerSocket<controller::Reg16> m_socket_out;
    PerSocket<controller::Reg16> m_socket_in;
    controller::Reg16 m_socket_select;
    controller::Reg16 m_mode_b;
    controller::Reg16 m_routing;
    controller::Reg32 m_line_drive;
    controller::Reg16 m_line_mode;
    controller::Reg16 m_mode_a;
    uint32_t m_fpga_base = 0;

    uint32_t m_data_mask = 0;
    uint32_t m_line_selection = 0;
    uint32_t m_mode_bits = 0;
    uint32_t m_ale_bit = 0;
    uint32_t m_cle_bit = 0;
    uint32_t m_second_bank_offset = 0;
    // The lines of the command and address cycles, from the addresses and latch bits above.
    controller::LatchLines m_command_latch{};
    controller::LatchLines m_address_latch{};
    controller::LatchedSocketLines m_address_cycle{};

    FlashProgAPI* m_api = nullptr;
    bool m_legacy = false;
    bool m_accelerated = false;
    bool m_sm_owns_bus = false;
    mutable bool m_chip_enable_low = false;
    uint16_t m_version = 12;
    uint8_t m_revision = 0;
    // They move on with every round, so that a repeated test tries new values.
    std::array<uint16_t, 11> m_test_values{0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                                           0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};
};

// The word at `index` of page data, as the bus carries it.
inline uint16_t BusWord(ConstBytes data, size_t index, uint32_t word_bytes) {
    return word_bytes == 1 ? data[index] : data[2 * index] << 8 | data[2 * index + 1];
}
