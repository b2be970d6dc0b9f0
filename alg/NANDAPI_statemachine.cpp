// The FPGA layer: the accelerated FPGA's page state machine, which programs or compares a whole
// page from block RAM on every active socket by itself.
#include "alg/NANDAPI.h"
#include "platform/Host.h"
#include "platform/Text.h"

namespace {

// Commands
constexpr uint32_t kStartProgram = 0x100;
constexpr uint32_t kStartCompare = 0x200;
constexpr uint32_t kStartCompareSecondKind = 0x400;
constexpr uint32_t kReset = 0x10000;
// Status
constexpr uint32_t kMachineTimeout = 0x01;
constexpr uint32_t kSocketTimeoutShift = 4;
// Configuration
constexpr uint32_t kAddressBytesField = 0x7;
constexpr uint32_t kTwoByteRead = 0x10;
constexpr uint32_t kInterleavedVerify = 0x20;
constexpr uint32_t kBus8 = 0x300;
constexpr uint32_t kBus16 = 0x400;
constexpr uint32_t kWaitStateField = 0x7000;
constexpr uint32_t kWaitStateShift = 12;
// Count
constexpr uint32_t kCountField = 0xFFFF;
constexpr uint32_t kSecondBank = 0x20000000;

constexpr uint32_t kSecondBankQueueWord = 8;
constexpr uint32_t kProgramPolls = 1000001;
constexpr uint32_t kComparePolls = 100001;
constexpr uint32_t kClocksPerMicrosecond = 48;
constexpr controller::Reg16 kTimer1Counter{0xFA20099C};

}  // namespace

// Besides loading the registers this sets m_data_mask and m_second_bank_offset, which
// SM_SetSwitchMask and SM_Start use, so it has to run before them. Five address cycles, a two-byte
// read, 2 wait states and an 8-bit bus give 0x5 + 0x10 + 0x2000 + 0x300 = 0x2315. Wait states have
// three bits, so 0 to 7 fit.
void NANDHardwareAPI::SM_InitNandParameters(const NAND_API_PARMS& parms) {
    uint32_t config = (parms.NumAddrBytes & kAddressBytesField) | (parms.TwoByteReadCmd ? kTwoByteRead : 0) |
                      (parms.WaitStates << kWaitStateShift & kWaitStateField);
    if (parms.DataWidth == 8) {
        config |= kBus8;
        m_data_mask = 0xFF;
        m_second_bank_offset = HasSecondPageBuffer() ? 0x4000 : 0x1000;
    } else if (parms.DataWidth == 16) {
        config |= kBus16;
        m_data_mask = 0xFFFF;
        m_second_bank_offset = HasSecondPageBuffer() ? 0x1000 : 0x800;
    } else {
        Raise(ERR_ASSERT, {1395, kFile}, "unsupported data width");
    }
    SM_LoadChecked(SM_CONFIG, config, 1403, "SM_COUNT_REG verify fail");
    SM_LoadChecked(SM_COUNT, parms.PageSize & kCountField, 1409, "m_SM_START_ADDR_REG verify fail");

    // Read back from the registers, so the log shows what the hardware holds rather than what was
    // asked for.
    config = Fixed(SM_CONFIG).Read();
    DebugPrint("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
               Fixed(SM_COUNT).Read() & kCountField, config & kAddressBytesField,
               (config & kTwoByteRead) != 0, (config & kWaitStateField) >> kWaitStateShift);
    SM_LoadBusyDelay(parms.uSdelayBusyPoll);
}

void NANDHardwareAPI::SM_LoadChecked(FIXED_REG_E reg, uint32_t value, uint32_t line, const char* text) const {
    Fixed(reg).Write(value);
    // This costs the first word of the page buffer, so parameters have to be loaded before page
    // data.
    Fixed(PAGE_BUFFER_0).Write(0);  // or a floating bus would hand the value back
    if (Fixed(reg).Read() != value) Raise(ERR_ASSERT, {line, kFile}, "%s", text);
}

// 50 microseconds become 2400 clocks. Where the delay is supported 0 is written too, which clears
// an earlier one; elsewhere a nonzero delay is only logged and the machine runs without it.
void NANDHardwareAPI::SM_LoadBusyDelay(uint32_t microseconds) const {
    if (m_accelerated && m_revision >= 6) {
        Fixed(SM_BUSY_DELAY).Write(microseconds * kClocksPerMicrosecond);
        DebugPrint("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", Fixed(SM_BUSY_DELAY).Read());
    } else if (microseconds != 0) {
        DebugPrint("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                   microseconds);
    }
}

// With a single page buffer the banks are its two halves.
uint32_t NANDHardwareAPI::SM_BankBytes() const {
    return HasSecondPageBuffer() ? kPageBufferBytes : kPageBufferBytes / 2;
}

// One address cycle goes into each queue word, from word 0 for the first bank and word 8 for the
// second, so up to eight cycles fit before the banks would meet.
void NANDHardwareAPI::SM_SetNandAddr(const AddressWords& address, bool second_bank) const {
    uint32_t word = second_bank ? kSecondBankQueueWord : 0;
    for (const uint32_t cycle : address) Fixed(ADDRESS_QUEUE, word++).Write(cycle);
}

void NANDHardwareAPI::CopyData2BRAM(ConstBytes data, bool second_bank) const {
    // With a single page buffer, an oversized page in the first bank would run into the second.
    if (data.size() > SM_BankBytes()) Raise(ERR_ASSERT, {__LINE__, kFile}, "page does not fit the block RAM");
    uint32_t to = Fixed(PAGE_BUFFER_0).Address();
    if (second_bank) to = HasSecondPageBuffer() ? Fixed(PAGE_BUFFER_1).Address() : to + SM_BankBytes();

    const size_t whole = data.size() / 4 * 4;
    controller::WriteBlock32(to, data.first(whole));
    if (whole == data.size()) return;
    // The block write takes whole words, so leftover bytes are padded with kErased: of 10 bytes, 8
    // go out above and the last 2 travel with two padding bytes.
    std::array<uint8_t, 4> last{kErased, kErased, kErased, kErased};
    std::ranges::copy(data.subspan(whole), last.begin());
    controller::WriteBlock32(to + whole, last);
}

// Count and bank must be in place before the command, which sets the machine going. 0x420 words in
// the second bank at offset 0x1000 give 0x30000420: the count, kSecondBank and the offset shifted
// up by 16.
void NANDHardwareAPI::SM_Start(uint32_t command, uint32_t words, bool second_bank) const {
    Fixed(SM_COUNT).Write((words & kCountField) |
                          (second_bank ? kSecondBank | m_second_bank_offset << 16 : 0));
    Fixed(SM_COMMAND).Write(command);
}

void NANDHardwareAPI::SM_DataWriteBuff8(uint32_t words, bool second_bank) const {
    SM_Start(kStartProgram, words, second_bank);
}

// The 0 only says that the compare was started; the verdict comes from SM_VerData_GetResult.
int NANDHardwareAPI::SM_DataCompareBuff8(uint32_t words, bool second_bank, bool first_kind) const {
    SM_Start(first_kind ? kStartCompare : kStartCompareSecondKind, words, second_bank);
    return 0;
}

// Answers 0 when the machine finished cleanly, else the sockets to blame in both halves of the byte.
uint8_t NANDHardwareAPI::SM_Wait(uint32_t polls, const char* who) const {
    const controller::Reg32 command = Fixed(SM_COMMAND);
    uint32_t status = 0;
    uint32_t left = polls;
    // Only an all-zero low byte ends the wait early. A timeout bit does not, so the last status
    // read is judged after all polls are used up.
    while (left != 0) {
        status = command.Read() & 0xFF;
        if (status == 0) return 0;
        --left;
    }
    const SocketMask late = status >> kSocketTimeoutShift;
    // The machine's own timeout outranks the socket bits and blames every socket with 0xFF. Status
    // 0x20 alone means that socket bit 1 was late and answers 0x22.
    if ((status & kMachineTimeout) != 0) {
        DebugPrint("%s: SM timeout\n", who);
    } else if (late != 0) {
        DebugPrint("%s: DUT timeout, mask 0x%X\n", who, late);
        return late | late << kSocketTimeoutShift;
    } else {
        DebugPrint("%s: unexpected failure \n", who);
    }
    return 0xFF;
}

void NANDHardwareAPI::SM_Reset() const {
    Fixed(SM_COMMAND).Write(kReset);
    Fixed(SM_COMMAND).Write(0);
}

uint8_t NANDHardwareAPI::SM_ProgData_GetResult() const {
    const uint8_t failed = SM_Wait(kProgramPolls, "ProgData_GetResult");
    if (failed != 0) SM_Reset();
    return failed;
}

uint8_t NANDHardwareAPI::SM_VerData_GetResult() const {
    // Kept in 32 bits so that high bits of the result register reach the range check instead of
    // being cut off by the byte returned.
    uint32_t failed = SM_Wait(kComparePolls, "VerData_GetResult");
    if (failed != 0) {
        failed |= Fixed(SM_COMPARE_RESULT).Read();  // the reset would wipe it
        SM_Reset();
    }
    failed |= Fixed(SM_COMPARE_RESULT).Read();
    if (failed > 0xFF) {
        DebugPrint("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", failed);
        Raise(ERR_ASSERT, {1814, kFile}, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    return failed;
}

uint32_t NANDHardwareAPI::SM_BitErrorsGet() const {
    return Fixed(SM_BIT_ERRORS).Read();
}

// SM_InitNandParameters writes the configuration without this bit, so it has to be set again after
// each such load.
void NANDHardwareAPI::SM_SetInterleavedVerify(bool on) const {
    Fixed(SM_CONFIG).Assign(kInterleavedVerify, on);
}

void NANDHardwareAPI::SM_SetSwitchMask() {
    Fixed(SM_SWITCH_DATA).Write(m_data_mask);
    Fixed(SM_SWITCH_LINES).Write(m_line_selection);
    Fixed(SM_SWITCH_MODE).Write(m_mode_bits);
    m_sm_owns_bus = true;
}

void NANDHardwareAPI::SM_ResetSwitchMask() {
    for (const FIXED_REG_E reg : {SM_SWITCH_DATA, SM_SWITCH_LINES, SM_SWITCH_MODE}) Fixed(reg).Write(0);
    m_sm_owns_bus = false;
}

void NANDHardwareAPI::SM_Clear() const {
    Fixed(SM_COMMAND).Write(kReset);
    // Timer 1 must be running here, as a change of its counter is the loop's only exit.
    const uint16_t tick = kTimer1Counter.Read();
    while (kTimer1Counter.Read() == tick) {
        // The reset must last until the timer has moved on.
    }
    Fixed(SM_COMMAND).Write(0);

    const uint32_t status = Fixed(SM_COMMAND).Read();
    // Bit 0 is tested on its own first, so a busy machine is reported apart from other leftover
    // status bits.
    if ((status & kMachineTimeout) != 0) Raise(ERR_ASSERT, {1579, kFile}, "Clear: SM busy fail");
    if (status != 0) Raise(ERR_ASSERT, {1582, kFile}, "Clear: SM reset failed");
    if (Fixed(SM_COMPARE_RESULT).Read() != 0)
        Raise(ERR_ASSERT, {1585, kFile}, "Clear: Compare result reset failed");
    if (SM_BitErrorsGet() != 0) Raise(ERR_ASSERT, {1588, kFile}, "Clear: BitError result reset failed");
}
