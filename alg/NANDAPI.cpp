// The FPGA layer: set-up, control lines and plain bus cycles.
#include "alg/NANDAPI.h"

#include <bit>

#include "platform/Host.h"
#include "platform/Text.h"

using controller::Reg16;
using controller::Reg32;

namespace {

// Control register and line-drive register
constexpr uint32_t kHoldStrobes = 0x40;
constexpr uint32_t kLegacyLines = 0x3F;
// Mode A
constexpr uint16_t kExtPinsEnabled = 0x4000;
// Mode B
constexpr uint16_t kComparePerSocket = 0x0008;
constexpr uint16_t kLegacyStrobes = 0x0100;

constexpr uint16_t kSelectPerSocket = 0xFFFF;

constexpr uint16_t kOldestStandardVersion = 8;
constexpr uint16_t kLastStandardVersion = 0x0FFF;
constexpr uint16_t kTsop16Version = 0xF019;
constexpr uint8_t kOldestAcceleratedRevision = 3;

constexpr bool IsAcceleratedVersion(uint16_t version) {
    return version == 0xF110 || version == 0xF111;
}

// A group of extended pins: the bit of mode A that selects it and its field in their register.
struct ExtPinGroup {
    uint16_t mode_bit;
    uint32_t shift;
    std::array<uint32_t, 2> pin_codes;
};

// Each field has four bits, one for each socket, and the fields must not overlap: shifts 0 to 20
// fill bits 0 to 23.
constexpr std::array<ExtPinGroup, 6> kExtPinGroups{{
    {1U << 2, 16, {4, 8}},
    {1U << 3, 0, {225, 225}},
    {1U << 4, 4, {226, 226}},
    {1U << 5, 8, {227, 227}},
    {1U << 6, 12, {228, 228}},
    {1U << 15, 20, {26, 26}},
}};

}  // namespace

// An object whose Initialize never got a host has no addresses to write to, so it leaves the
// hardware alone.
NANDHardwareAPI::~NANDHardwareAPI() {
    if (m_api == nullptr) return;
    try {
        RestoreHWDefaults();
    } catch (...) {
        // There is no operation left to fail, and an error leaving a destructor ends the program.
        DebugPrint("NANDHardwareAPI: could not restore the hardware defaults\n");
    }
}

// The order counts: FetchAddresses needs the host pointer, and the register test needs both the
// addresses and the version that IdentifyFpga finds. The pointer is stored even when null, which
// is what the destructor looks at.
int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool legacy) {
    m_legacy = legacy;
    m_api = api;
    if (api == nullptr) return 1;
    FetchAddresses();
    IdentifyFpga();
    if (m_accelerated) FPGARegisterTest();
    return 0;
}

void NANDHardwareAPI::FetchAddresses() {
    m_single = Reg16(m_api->SingleSktBaseAddrGet());
    m_gang = Reg16(m_api->GangSktBaseAddrGet());
    m_compare_data = Reg16(m_api->CompDataRegGet());
    m_control = Reg32(m_api->RegAddrGet(REG_CONTROL));
    for (const uint32_t socket : kSockets)
        m_socket_out[socket] = Reg16(m_api->RegAddrGet(REG_SOCKET_OUT + socket));
    for (const uint32_t socket : kSockets)
        m_socket_in[socket] = Reg16(m_api->RegAddrGet(REG_SOCKET_IN + socket));
    m_socket_select = Reg16(m_api->RegAddrGet(REG_SOCKET_SELECT));
    m_mode_b = Reg16(m_api->RegAddrGet(REG_MODE_B));
    m_routing = Reg16(m_api->RegAddrGet(REG_ROUTING));
    m_line_drive = Reg32(m_api->RegAddrGet(REG_LINE_DRIVE));
    m_line_mode = Reg16(m_api->RegAddrGet(REG_LINE_MODE));
    m_mode_a = Reg16(m_api->RegAddrGet(REG_MODE_A));
    // The registers in FIXED_REG_E are found from the 64 KB block that holds the control register:
    // if that were at 0x12340010, the base would be 0x12340000 and SM_CONFIG at 0x12340084.
    m_fpga_base = m_control.Address() & 0xFFFF0000;
    KeepCycleLines();
}

// These are copies of register addresses and latch bits and go stale when either changes.
// FetchAddresses builds them before the latch lines are chosen, so InitPins must build them again.
void NANDHardwareAPI::KeepCycleLines() {
    m_command_latch = {.control = m_control.Address(), .bit = m_cle_bit, .port = m_gang.Address()};
    m_address_latch = {.control = m_control.Address(), .bit = m_ale_bit, .port = m_gang.Address()};
    m_address_cycle = {.socket_registers = {m_socket_out[0].Address(), m_socket_out[1].Address(),
                                            m_socket_out[2].Address(), m_socket_out[3].Address()},
                       .switch_register = m_socket_select.Address(),
                       .set = kSelectPerSocket,
                       .latch = m_address_latch};
}

// One word carries both numbers: the low 16 bits are the version and the top 8 the revision, so
// 0x0500F110 means version 0xF110, revision 5.
void NANDHardwareAPI::IdentifyFpga() {
    const uint32_t word = Reg32(m_api->RegAddrGet(REG_VERSION)).Read();
    m_version = word;
    m_revision = word >> 24;
    m_accelerated = false;
    Post("FPGA version (0x%X; revision %d)\n", m_version, m_revision);

    if (m_version < kOldestStandardVersion) {
        Post("I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n", m_version);
        ExceptionThrow(ERR_ALG_CONFIG, 189, kFile, "wrong FPGA version");
    } else if (m_version <= kLastStandardVersion) {
        Post("Using standard FPGA (0x%X)\n", m_version);
    } else if (m_version == kTsop16Version) {
        Post("Using Nandx16 TSOP FPGA (0x%X)\n", m_version);
    } else if (IsAcceleratedVersion(m_version)) {
        Post("Using Nand accelerated FPGA (0x%X; revision %d)\n", m_version, m_revision);
        m_accelerated = m_revision >= kOldestAcceleratedRevision;
        if (m_accelerated) return;
        const std::string text = Format("obsolete FPGA revision 0x%X", m_revision);
        DebugPrint("%s", text.c_str());
        ExceptionThrow(ERR_ASSERT, 218, kFile, text.c_str());
    }
}

// Writes zero to the set-up registers and reads them back to catch one that does not hold its
// value. LINE_CONFIG is among them, so calling this after InitPins would wipe the routing chosen
// there.
void NANDHardwareAPI::SetFPGADefaults() {
    constexpr std::array kRegisters{SM_CONFIG,       SM_COUNT,       SM_SWITCH_DATA,
                                    SM_SWITCH_LINES, SM_SWITCH_MODE, LINE_CONFIG};
    for (const FIXED_REG_E reg : kRegisters) Fixed(reg).Write(0);
    m_sm_owns_bus = false;
    SM_Clear();
    if (IsDUTSpecificCESupported()) ExtPinEnable(false);
    if (std::ranges::any_of(kRegisters, [&](FIXED_REG_E reg) { return Fixed(reg).Read() != 0; })) {
        ExceptionThrow(ERR_ASSERT, 1639, kFile, "SetFPGADefaults: Register reset fail");
    }
}

// Switches off the legacy mode and strobes that InitLegacyPins may have switched on. The host
// pointer is used unchecked, so Initialize must have been given a host.
void NANDHardwareAPI::RestoreHWDefaults() {
    const LM_Phapi& platform = LM_Phapi::Get();
    platform.SetNandLegacyMode(false);
    platform.SetFPGAAccessWS(LM_Phapi::kHostWaitStates);
    m_api->AccessTimingSet(0);
    m_mode_b.Clear(kLegacyStrobes);
    if (!m_accelerated) return;
    SM_ResetSwitchMask();
    SM_Clear();
}

void NANDHardwareAPI::ExceptionThrow(HOST_ERROR_E code, uint32_t line, const char* file,
                                     const char* text) const {
    m_api->ExceptionThrow(code, line, file, text);
}

// Control lines

void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle) {
    // The Route methods only add bits to these two fields and to LINE_CONFIG, so all three start
    // from zero; otherwise a second call would keep lines of the first.
    m_line_selection = 0;
    m_mode_bits = 0;
    Fixed(LINE_CONFIG).Write(0);
    m_api->CtrlPinsSet(16, we, re, ale, cle);
    if (m_legacy) {
        InitLegacyPins(we, re, ale, cle);
    } else {
        RouteStrobes(we, re);
        m_accelerated ? RouteAcceleratedLatches(ale, cle) : RouteStandardLatches(ale, cle);
        // Idle levels: the latches are active high and rest low, while chip enable and both
        // strobes are active low and rest high.
        m_api->PinModeSet(ale, PIN_TYPE_CTRL, PIN_LOW);
        m_api->PinModeSet(cle, PIN_TYPE_CTRL, PIN_LOW);
        m_api->PinModeSet(ce, PIN_TYPE_CTRL, PIN_HIGH);
        m_api->PinModeSet(we, PIN_TYPE_BUS, PIN_HIGH);
        m_api->PinModeSet(re, PIN_TYPE_BUS, PIN_HIGH);
    }
    // The latch bits are known only now. Both latches must then be low, since a NAND chip takes a
    // byte written with CLE high as a command and with ALE high as an address.
    KeepCycleLines();
    m_control.Clear(m_cle_bit | m_ale_bit);
}

void NANDHardwareAPI::InitLegacyPins(PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle) {
    LM_Phapi::Get().SetNandLegacyMode(true);
    m_line_drive.Replace(0xFF, kLegacyLines);
    m_line_mode.Clear(0x3);
    // The bits come from the fixed pin names and not from the arguments, so the device record must
    // name those same pins; the check at the end enforces it.
    m_cle_bit = GetAdxRegValue(PIN_CLE);
    m_ale_bit = GetAdxRegValue(PIN_ALE);
    m_mode_b.Set(kLegacyStrobes);
    m_line_selection = m_cle_bit | m_ale_bit | GetAdxRegValue(PIN_WE) | GetAdxRegValue(PIN_RE);
    if (we != PIN_WE || re != PIN_RE || ale != PIN_ALE || cle != PIN_CLE)
        ExceptionThrow(
            ERR_ASSERT, 503, kFile,
            "An adapter with legacy line control takes WE, RE, ALE and CLE on their usual pins; the "
            "device record must give those");
}

void NANDHardwareAPI::RouteStrobes(PIN_NAME_E we, PIN_NAME_E re) {
    // Bits are numbered from 0, as everywhere on this FPGA.
    constexpr uint32_t kModeOwnReadEnable = 1U << 1;
    constexpr uint32_t kModeOwnWriteEnable = 1U << 2;
    // RE must be routed before WE. The RE step replaces the low 12 bits of the routing register,
    // the WE step only the low 10: 0x0800 followed by 0x0100 leaves 0x0900, while the other order
    // would lose the 0x0100.
    if (re == PIN_OE_5 || re == PIN_OE_9) {
        m_mode_bits |= kModeOwnReadEnable;
    } else if (re == PIN_OE_BB) {
        m_routing.Replace(0x0FFF, 0x0800);
        m_line_selection |= GetAdxRegValue(re);
        Fixed(LINE_CONFIG).Set(0x00400000);
    } else {
        ExceptionThrow(ERR_NOT_SUPPORTED, 528, kFile, "unsupported setting for OE pin");
    }

    if (we == PIN_WE_6 || we == PIN_WE_10) {
        m_mode_bits |= kModeOwnWriteEnable;
    } else if (we == PIN_WE_BA) {
        m_routing.Replace(0x03FF, 0x0100);
        m_line_selection |= GetAdxRegValue(we);
    } else {
        ExceptionThrow(ERR_NOT_SUPPORTED, 548, kFile, "unsupported setting for WE pin");
    }
}

// The state machine reaches only a few of the lines, and must be told of all but its default pair.
void NANDHardwareAPI::RouteAcceleratedLatches(PIN_NAME_E ale, PIN_NAME_E cle) {
    switch (ale) {
        case PIN_ALE_B2: break;
        case PIN_ALE_BC: Fixed(LINE_CONFIG).Set(0x02000000); break;
        case PIN_ALE_BE: Fixed(LINE_CONFIG).Set(0x20000000); break;
        default: ExceptionThrow(ERR_NOT_SUPPORTED, 590, kFile, "unsupported setting for ALE pin");
    }
    // The bits for CLE add to those for ALE: PIN_ALE_BC with PIN_CLE_BD gives 0x02000000 |
    // 0x0C000000 = 0x0E000000.
    switch (cle) {
        case PIN_CLE_B1: break;
        case PIN_CLE_BD: Fixed(LINE_CONFIG).Set(0x0C000000); break;
        default: ExceptionThrow(ERR_NOT_SUPPORTED, 608, kFile, "unsupported setting for CLE pin");
    }
    m_ale_bit = GetAdxRegValue(ale);
    m_cle_bit = GetAdxRegValue(cle);
    m_line_selection |= m_ale_bit | m_cle_bit;
}

void NANDHardwareAPI::RouteStandardLatches(PIN_NAME_E ale, PIN_NAME_E cle) {
    m_ale_bit = GetAdxRegValue(ale);
    m_cle_bit = GetAdxRegValue(cle);
    // Zero means the pin has no bit in the control register, so the latch could never be raised
    // for a cycle.
    if (m_ale_bit == 0) ExceptionThrow(ERR_NOT_SUPPORTED, 558, kFile, "unsupported setting for ALE pin");
    if (m_cle_bit == 0) ExceptionThrow(ERR_NOT_SUPPORTED, 564, kFile, "unsupported setting for CLE pin");
}

void NANDHardwareAPI::RefuseChipEnableLevel() const {
    ExceptionThrow(ERR_ALG_CONFIG, 362, kFile, "The chip enable takes only the levels low and high");
}

void NANDHardwareAPI::ChipEnableFollowSockets() const {
    if (m_legacy && m_chip_enable_low) m_control.Clear(LM_Phapi::Get().ActiveDUTMaskGet());
}

void NANDHardwareAPI::SetDataPins(uint16_t value, bool drive) const {
    if (!m_legacy) return;
    // With the strobes held, the gang access sets the value and direction of the data lines
    // without a WE or RE pulse at the chip; a read makes the FPGA let go of the lines.
    m_control.Set(kHoldStrobes);
    m_line_drive.Set(kHoldStrobes);
    if (drive) {
        GangWrite(value);
    } else {
        GangRead();
    }
    m_line_drive.Clear(kHoldStrobes);
}

void NANDHardwareAPI::RequireExtPins(uint32_t line) const {
    if (IsDUTSpecificCESupported()) return;
    ExceptionThrow(ERR_ASSERT, line, kFile, "assert failed: IsDUTSpecificCESupported()==true");
}

// Enabling first presets all sockets' bits in the groups that mode A selects, and only then sets
// the enable bit, so the pins do not come up with levels left from earlier.
void NANDHardwareAPI::ExtPinEnable(bool enable) const {
    RequireExtPins(314);
    if (enable) {
        const uint16_t mode = m_mode_a.Read();
        uint32_t pins = 0;
        for (const ExtPinGroup& group : kExtPinGroups) {
            if ((mode & group.mode_bit) != 0) pins |= kAllSockets << group.shift;
        }
        Fixed(EXT_PINS).Write(pins);
    }
    m_mode_a.Assign(kExtPinsEnabled, enable);
}

void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint8_t value) const {
    RequireExtPins(276);
    const auto* group = std::ranges::find_if(kExtPinGroups, [&](const ExtPinGroup& candidate) {
        return pin == candidate.pin_codes[0] || pin == candidate.pin_codes[1];
    });
    if (group == kExtPinGroups.end())
        return ExceptionThrow(ERR_PARAM_RANGE, 287, kFile, "This pin is not one of the extension pins");
    if (level != PIN_LOW && level != PIN_HIGH)
        return ExceptionThrow(ERR_PARAM_RANGE, 302, kFile,
                              "An extension pin takes only the levels low and high");
    // The value holds one bit for each socket and is shifted without a mask, so it must stay
    // within 4 bits: 0x5 for pin 227 changes bits 8 and 10, but 0x10 would reach into the field of
    // pin 228.
    Fixed(EXT_PINS).Assign(uint32_t{value} << group->shift, level == PIN_HIGH);
}

// Single cycles

// Written out: every address cycle writes the four registers twice.
void NANDHardwareAPI::SocketOutWrite(const SocketWords& values) const {
    m_socket_out[0].Write(values[0]);
    m_socket_out[1].Write(values[1]);
    m_socket_out[2].Write(values[2]);
    m_socket_out[3].Write(values[3]);
}

// The write to the gang port only strobes; each socket takes its value from its own register.
void NANDHardwareAPI::SelectedWrite(const SocketWords& values) const {
    SocketOutWrite(values);
    // The registers are loaded before the switch, so the strobe finds the right values. The old
    // switch setting goes back afterwards, because plain gang writes take their value from the
    // port.
    const uint16_t select = m_socket_select.Read();
    m_socket_select.Write(kSelectPerSocket);
    GangWrite(0);
    m_socket_select.Write(select);
    SocketOutWrite({});
}

void NANDHardwareAPI::DataWriteSet(const SocketWords& data) const {
    SelectedWrite(data);
}

// Compares each socket with its own word for this one read. Without restoring mode B, later gang
// reads would go on comparing against the socket registers, by then zero.
SocketMask NANDHardwareAPI::DataCompareSet(const SocketWords& expected) const {
    SocketOutWrite(expected);
    const uint16_t mode = m_mode_b.Read();
    m_mode_b.Write(mode | kComparePerSocket);
    const SocketMask differing = GangRead();
    m_mode_b.Write(mode);
    SocketOutWrite({});
    return differing;
}

// Writing and comparing share the four socket registers and differ in the switch: the whole select
// register, or one bit of mode B. A socket without data gets 0xFFFF, which programs no cell on a
// NAND chip.
controller::SocketCycle NANDHardwareAPI::SocketCycleOf(bool compare) const {
    controller::SocketCycle cycle{};
    for (const uint32_t socket : kSockets) cycle.socket_registers[socket] = m_socket_out[socket].Address();
    cycle.switch_register = compare ? m_mode_b.Address() : m_socket_select.Address();
    cycle.set = compare ? kComparePerSocket : kSelectPerSocket;
    cycle.port = m_gang.Address();
    cycle.compare = compare;
    cycle.absent = kNoSocketWord;
    return cycle;
}

void NANDHardwareAPI::DataWriteSets(const PerSocket<ConstBytes>& data, uint32_t words,
                                    uint32_t word_bytes) const {
    controller::SocketCycles16(SocketCycleOf(false), data, words, word_bytes);
}

// Skips the words already done: with first = 100 and word_bytes = 2 the data starts at byte 200.
// The controller sees only the rest, so its word count starts from there. If first exceeded words,
// the unsigned difference would wrap.
controller::RunEnd NANDHardwareAPI::DataCompareSets(const PerSocket<ConstBytes>& data, uint32_t first,
                                                    uint32_t words, uint32_t word_bytes) const {
    PerSocket<ConstBytes> rest{};
    for (const uint32_t socket : kSockets) {
        if (!data[socket].empty()) rest[socket] = data[socket].subspan(size_t{first} * word_bytes);
    }
    return controller::SocketCycles16(SocketCycleOf(true), rest, words - first, word_bytes);
}

// Page data

void NANDHardwareAPI::DataWriteBuff8(ConstBytes data) const {
    controller::WriteEach16(m_gang.Address(), data, 1);
}

void NANDHardwareAPI::DataWriteBuff16(ConstBytes data) const {
    controller::WriteEach16(m_gang.Address(), data, 2);
}

SocketMask NANDHardwareAPI::CompareWord(uint16_t expected) const {
    m_compare_data.Write(expected);
    return GangRead();
}

controller::RunEnd NANDHardwareAPI::CompareUntilDifferent(ConstBytes data, uint32_t word_bytes) const {
    return controller::CompareEach16(m_compare_data.Address(), m_gang.Address(), data, word_bytes);
}

SocketMask NANDHardwareAPI::CompareAll(ConstBytes data, uint32_t word_bytes) const {
    return controller::CompareAll16(m_compare_data.Address(), m_gang.Address(), data, word_bytes);
}

SocketMask NANDHardwareAPI::DataCompareBuff8(ConstBytes data) const {
    return CompareAll(data, 1);
}

SocketMask NANDHardwareAPI::DataCompareBuff16(ConstBytes data) const {
    return CompareAll(data, 2);
}

SocketMask NANDHardwareAPI::DataCompareBuff8(ConstBytes data, uint32_t allowed,
                                             BitErrorRecord* first_fail) const {
    return CompareCountingBits(data, 1, allowed, first_fail);
}

SocketMask NANDHardwareAPI::DataCompareBuff16(ConstBytes data, uint32_t allowed,
                                              BitErrorRecord* first_fail) const {
    return CompareCountingBits(data, 2, allowed, first_fail);
}

// Reads the data in runs that end at a difference, adding up each socket's wrong bits until they
// pass the limit. With allowed = 1 and 0xFF expected, a socket that returns 0xFC has two wrong
// bits and fails. Entries of first_fail for sockets that pass keep what the caller put there.
SocketMask NANDHardwareAPI::CompareCountingBits(ConstBytes data, uint32_t word_bytes, uint32_t allowed,
                                                BitErrorRecord* first_fail) const {
    const uint32_t bus_bits = word_bytes == 1 ? 0xFF : 0xFFFF;
    PerSocket<uint32_t> errors{};
    SocketMask failed = 0;
    const size_t words = data.size() / word_bytes;
    for (size_t done = 0; done < words;) {
        const controller::RunEnd end = CompareUntilDifferent(data.subspan(done * word_bytes), word_bytes);
        done += end.words;
        // A failed socket drops out, so its record keeps the first index over the limit; reading
        // goes on for the others.
        const SocketMask differing = end.read & ~failed;
        // The run's count includes the word that differed, so a first run of 5 words ends on index
        // 4.
        const uint32_t i = done - 1;
        for (const uint32_t socket : kSockets) {
            if (!HasSocket(differing, socket)) continue;
            // The compare register still holds the expected word of the last cycle; the mask drops
            // the upper byte on an 8-bit bus.
            errors[socket] += std::popcount((SocketData(socket) ^ m_compare_data.Read()) & bus_bits);
            if (errors[socket] <= allowed) continue;
            failed |= SocketBit(socket);
            // The index has the low 24 bits and the count the top 8: 2 errors at index 4 give
            // 0x02000004.
            if (first_fail != nullptr) (*first_fail)[socket] = errors[socket] << 24 | i;
        }
    }
    return failed;
}
