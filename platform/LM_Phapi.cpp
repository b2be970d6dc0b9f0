/*
 * Holds the module's link to the host and the FPGA's control registers. StaticInit clears the
 * state, and Initialize, which needs the host pointer in place, fetches register addresses and
 * finds the board type that the wait-state code depends on. The socket, shift and oscillator
 * methods then change single fields of shared registers, so one call can affect what another
 * reads. A small static pool is handed out as a stack. The free functions at the end go through
 * Get() before they use the object or the host.
 */
#include "platform/LM_Phapi.h"

#include <algorithm>
#include <array>
#include <functional>

#include "platform/Diagnostics.h"
#include "platform/Host.h"
#include "platform/Os.h"
#include "platform/Text.h"

using controller::Reg16;
using controller::Reg32;

constinit LM_Phapi theLM_Phapi;

namespace {

// Passed with literal line numbers, which identify an error and do not follow the code when it
// moves.
constexpr const char* kFile = "..\\LM_Phapi";

// The processor's memory controller: a base and an option register for each bank.
constexpr uint32_t kBank0 = 0x100;
constexpr uint32_t kBank3 = 0x118;
constexpr uint32_t kOptionOffset = 4;
constexpr uint32_t kFpgaBankTop = 0xFA4;
constexpr uint32_t kWaitStateField = 0xF0;
constexpr uint32_t kWaitStateShift = 4;
constexpr int kMaxWaitStates = 15;
constexpr uint32_t kStrayAddressMaskBit = 0x8000;

// DUT status
constexpr uint16_t kActiveField = 0xF000;
constexpr uint16_t kReadDutField = 0x0300;
constexpr uint32_t kReadDutShift = 8;
constexpr uint16_t kByteSwap = 0x0800;
// Mode A
constexpr uint16_t kGngWs = 0x0080;
constexpr uint16_t kSingleSocket = 0x0200;
constexpr uint16_t kOscillatorEnable = 0x1000;
// Mode B
constexpr uint16_t kAddressShift = 0x0002;
constexpr uint16_t kNandLegacy = 0x0010;
constexpr uint16_t kAddressShift32 = 0x0400;
// Others
constexpr uint32_t kOscillatorOff = 0x80000000;
constexpr uint32_t kFrequencyShift = 16;
constexpr uint32_t kScopePinOffset = 0xC;
constexpr uint16_t kScopePin = 0x80;

// Handed out from the bottom up; AlignedBufGet does not clear a block, so it may hold bytes of an
// earlier one.
alignas(LM_Phapi::kPoolAlignment) std::array<uint8_t, LM_Phapi::kPoolBytes> PsHeapBuff;
// Entry k is the offset at which the k-th live allocation ends.
std::array<uint32_t, LM_Phapi::kMaxPoolEntries + 1> pPsElements;
// The number of live allocations, and so also the index in pPsElements of the offset where the
// next one starts.
uint32_t pPSCurPtrNum;

Reg32 MemoryControllerRegister(uint32_t offset) {
    // Only the upper half of Immr() is the base: 0xFF000801 with offset 0x118 gives 0xFF000118.
    return Reg32((controller::Immr() & 0xFFFF0000) + offset);
}

bool BankHoldsFpga(uint32_t bank) {
    // Compares the top 12 bits only, so any base from 0xFA400000 to 0xFA4FFFFF matches.
    return MemoryControllerRegister(bank).Read() >> 20 == kFpgaBankTop;
}

}  // namespace

void LM_Phapi::StaticInit() {
    theLM_Phapi = {};
    m_flashapi_p = nullptr;
    m_initialized = false;
    // This alone empties the pool: entry 0 of pPsElements is never written and stays 0, so the
    // next block starts at the bottom.
    pPSCurPtrNum = 0;
    ClearMallocInfo();
}

void LM_Phapi::StaticFini() {
    ClearMallocInfo();
}

void LM_Phapi::Initialize() {
    // Set first: an unknown board raises, and the error path must not come back here.
    m_initialized = true;
    FlashProgAPI& host = *m_flashapi_p;
    m_dut_status = Reg16(host.RegAddrGet(REG_DUT_STATUS));
    m_mode_a = Reg16(host.RegAddrGet(REG_MODE_A));
    m_mode_b = Reg16(host.RegAddrGet(REG_MODE_B));
    m_version = Reg32(host.RegAddrGet(REG_VERSION));
    // Derived from the DUT status address, which must therefore be fetched first.
    m_scope_pin = Reg16((m_dut_status.Address() & 0xFFFF0000) | kScopePinOffset);
    m_single_base = host.SingleSktBaseAddrGet();
    m_gang_base = host.GangSktBaseAddrGet();
    // Asked in their turn, as the host expects; the FPGA layer keeps its own copies.
    static_cast<void>(host.CompDataRegGet());
    static_cast<void>(host.CompMaskRegGet());
    m_line_drive = Reg32(host.RegAddrGet(REG_LINE_DRIVE));
    m_routing = Reg32(host.RegAddrGet(REG_ROUTING));
    DetermineBoardType();
    m_DebugToEvtLog = SettingIsOn("Debug Messages in Eventlog");
}

void LM_Phapi::DetermineBoardType() {
    // Bank 3 is asked first, so a board on which both banks match counts as type 1.
    m_BoardType = BankHoldsFpga(kBank3) ? 1 : BankHoldsFpga(kBank0) ? 2 : 0;
    if (m_BoardType == 0) {
        return ExceptionThrow(ERR_BOARD_TYPE, 232, kFile, "unable to determine Controller Board type");
    }
    // Kept as the value that SetFPGAAccessWS puts back for kHostWaitStates.
    m_FpgaWaitStates = (FpgaOptionRegister().Read() & kWaitStateField) >> kWaitStateShift;
}

Reg32 LM_Phapi::FpgaOptionRegister() const {
    return MemoryControllerRegister((m_BoardType == 1 ? kBank3 : kBank0) + kOptionOffset);
}

void LM_Phapi::SetFPGAAccessWS(int wait_states) const {
    if (m_BoardType == 0) return ExceptionThrow(ERR_BOARD_TYPE, 276, kFile, "unknown Controller Board type");
    const bool restore = wait_states == kHostWaitStates;
    const int value = restore ? m_FpgaWaitStates : wait_states;
    if (value < 0 || value > kMaxWaitStates)
        return ExceptionThrow(ERR_PARAM_RANGE, restore ? 305 : 283, kFile,
                              "FPGA wait states must be 0 to 15");

    const Reg32 options = FpgaOptionRegister();
    // The value is shifted into its field first: 5 wait states become 0x50.
    options.Replace(kWaitStateField, value << kWaitStateShift);
    if (m_BoardType == 1 && (options.Read() & kStrayAddressMaskBit) != 0) {
        DebugPrint("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
        // Restoring the host's wait states does not set this bit again.
        options.Clear(kStrayAddressMaskBit);
    }
}

// Returns to its caller when no host is registered, so callers here leave their method straight
// after it.
void LM_Phapi::ExceptionThrow(HOST_ERROR_E code, uint32_t line, const char* file, const char* text) {
    if (m_flashapi_p != nullptr) {
        m_flashapi_p->ExceptionThrow(code, line, file, text);
    } else if (text != nullptr) {
        DebugPrint("Error at %s line %d: %s\n", file, line, text);
    } else {
        DebugPrint("Error at %s line %d\n", file, line);
    }
}

void* LM_Phapi::AlignedBufGet(uint32_t size) {
    if (pPSCurPtrNum == kMaxPoolEntries) {
        ExceptionThrow(ERR_NO_MEMORY, 128, kFile, "too many elements allocated");
        return nullptr;
    }
    const uint32_t start = pPsElements[pPSCurPtrNum];
    size = std::max(size, 1U);
    // Subtracting keeps a huge size from wrapping around, as start + size could.
    if (size > kPoolBytes - start) {
        ExceptionThrow(ERR_NO_MEMORY, 145, kFile, Format("unable to alloc %d bytes", size).c_str());
        return nullptr;
    }
    // Rounds the end up to a multiple of 4: 5 bytes from offset 0 end at 8, where the next block
    // starts.
    pPsElements[++pPSCurPtrNum] = (start + size + 3) & ~3U;
    return &PsHeapBuff[start];
}

// Releases the newest block whatever pointer is given, so blocks must be freed in reverse order of
// allocation. With none live it does nothing.
void LM_Phapi::AlignedBufFree(void* /*memory*/) {
    if (pPSCurPtrNum > 0) --pPSCurPtrNum;
}

bool LM_Phapi::IsInPool(const void* memory) {
    // std::less orders unrelated pointers too, for which a plain < has no specified result.
    const std::less<const void*> before;
    return !before(memory, PsHeapBuff.data()) && before(memory, PsHeapBuff.data() + kPoolBytes);
}

uint32_t LM_Phapi::PoolEntries() {
    return pPSCurPtrNum;
}

uint16_t LM_Phapi::ActiveSocketMaskGet() const {
    const SocketMask active = ActiveDUTMaskGet();
    uint16_t reversed = 0;
    for (const uint32_t socket : kSockets) {
        // The socket with operator number n gets bit n - 1, so number 4 gives 0x8.
        if (HasSocket(active, socket)) reversed |= 1U << (OperatorNumber(socket) - 1);
    }
    return reversed;
}

// The field counts from 0 and the answer from 1: 0x0200 gives 3. The number is written even when
// the result is false, in gang mode.
bool LM_Phapi::ActiveReadDUTGet(uint32_t* dut) const {
    *dut = ((m_dut_status.Read() & kReadDutField) >> kReadDutShift) + 1;
    return (m_mode_a.Read() & kSingleSocket) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(uint32_t* socket) const {
    // Reuses the caller's variable: it holds the DUT number until the operator's number replaces
    // it.
    const bool single = ActiveReadDUTGet(socket);
    *socket = OperatorNumber(*socket - 1);
    return single;
}

void LM_Phapi::SetGangSktMode(SocketMask sockets) const {
    if (sockets > kAllSockets)
        return ExceptionThrow(ERR_PARAM_RANGE, 423, kFile, "A socket mask has only the four socket bits");
    m_mode_a.Clear(kSingleSocket);
    // The read DUT field is left alone, so ActiveReadDUTGet still reports the last one chosen.
    m_dut_status.Replace(kActiveField, sockets << kActiveShift);
}

void LM_Phapi::SetSingleSktMode(uint32_t dut) const {
    if (dut > kNumSockets)
        return ExceptionThrow(ERR_PARAM_RANGE, 387, kFile, "There are only sockets 1 to 4");
    m_mode_a.Set(kSingleSocket);
    // Sockets count from 1 here. For 3 the read field becomes 0x0200, joined by that socket's
    // active bit; 0 clears both fields and selects none.
    const uint16_t chosen = dut == 0 ? 0 : (dut - 1) << kReadDutShift | SocketBit(dut - 1) << kActiveShift;
    m_dut_status.Replace(kActiveField | kReadDutField, chosen);
}

void LM_Phapi::SetNandLegacyMode(bool on) const {
    m_mode_b.Assign(kNandLegacy, on);
}

void LM_Phapi::EnableHWByteSwap(bool on) const {
    m_dut_status.Assign(kByteSwap, on);
}

void LM_Phapi::EnableAddressShift(bool on) const {
    const bool swapping = (m_dut_status.Read() & kByteSwap) != 0;
    // The bit's meaning flips with byte swapping: turning the shift on sets it while swapping and
    // clears it otherwise. Set the byte swap first, since EnableHWByteSwap does not adjust this
    // bit.
    m_mode_b.Assign(kAddressShift, on == swapping);
}

void LM_Phapi::Set32BitAddressShift(uint32_t shift) const {
    // The two bits exclude each other: shift 1 sets 0x0400, shift 0 sets 0x0002, and any other
    // value clears both.
    m_mode_b.Replace(kAddressShift | kAddressShift32, shift == 1   ? kAddressShift32
                                                      : shift == 0 ? kAddressShift
                                                                   : 0);
}

void LM_Phapi::SetGNGWSBit(bool on) const {
    m_mode_a.Assign(kGngWs, on);
}

void LM_Phapi::ScopePinSet(bool on) const {
    m_scope_pin.Assign(kScopePin, on);
}

void LM_Phapi::OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E frequency) const {
    if (on) {
        m_line_drive.Clear(kOscillatorOff);
        m_routing.Replace(0xFFU << kFrequencyShift, uint32_t{frequency} << kFrequencyShift);
        // Enabled last, once the line is released and the frequency chosen; switching off goes the
        // opposite way and leaves the frequency field as it is.
        m_mode_a.Set(kOscillatorEnable);
    } else {
        m_mode_a.Clear(kOscillatorEnable);
        m_line_drive.Set(kOscillatorOff);
    }
}

uint32_t LM_Phapi::ClockMS() {
    constexpr uint32_t kMillisecondsPerWrap = 4294967;
    const uint32_t now = os::microseconds();
    // The microsecond counter wraps after about 71.6 minutes, and a wrap shows only as a smaller
    // reading. Call at least once in that time, or a wrap goes uncounted. A reading of 5000 after
    // the first wrap gives 4294967 + 5 = 4294972.
    if (now < m_last_microseconds) m_wrapped_milliseconds += kMillisecondsPerWrap;
    m_last_microseconds = now;
    return m_wrapped_milliseconds + now / 1000;
}

// Unlike the member ExceptionThrow, this has no console fallback and needs a registered host.
void ExcErrorMsg(HOST_ERROR_E code, uint32_t line, const char* file, const char* text) {
    LM_Phapi::Get();
    Host().ExceptionThrow(code, line, file, text);
}

SocketMask ActiveDUTMaskGet() {
    return LM_Phapi::Get().ActiveDUTMaskGet();
}

uint16_t ActiveSocketMaskGet() {
    return LM_Phapi::Get().ActiveSocketMaskGet();
}

uint32_t SingleSktBaseAddrGet() {
    return LM_Phapi::Get().SingleSktBaseAddrGet();
}

uint32_t GangSktBaseAddrGet() {
    return LM_Phapi::Get().GangSktBaseAddrGet();
}

void ScopePinSet(bool on) {
    LM_Phapi::Get().ScopePinSet(on);
}

bool SysEvtChk() {
    LM_Phapi::Get();
    return Host().SysEvtChk();
}
