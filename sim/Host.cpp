/*
 * Answers a programming module's host calls from settings, an image and block lists held in
 * memory, and passes power, pin and socket changes on to the simulated FPGA. The FPGA holds the
 * mask of active sockets, while this class keeps which are occupied and which have failed.
 * MisCompare moves sockets to the failed ones, SocketStateSet then refuses to enable them, and
 * SetOccupied starts afresh with a new set of devices. Counters and hooks run along with the
 * calls, so a stop or a failed allocation can be forced at a chosen point.
 */
#include "sim/Host.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

constexpr uint32_t kLargestAllocation = 256U << 20;
// Fresh memory is neither zeroed nor erased, so that code which counts on either shows.
constexpr uint8_t kDirt = 0xA5;

// Numbers start at 1 and run against the bit index: number 1 takes index kNumSockets - 1. Any
// other number gives an empty mask, so SocketActiveGet answers 0 for it.
SocketMask BitOfNumber(uint32_t number) {
    return number >= 1 && number <= kNumSockets ? SocketBit(kNumSockets - number) : 0;
}

}  // namespace

Host::Host(Fpga& fpga, uint32_t sectors, uint64_t device_bytes, std::shared_ptr<PagePool> pool,
           uint32_t page_bytes)
    : image(std::move(pool), page_bytes), m_fpga(fpga), m_device_bytes(device_bytes) {
    m_selected.fill(std::vector<bool>(sectors, true));
    m_granted.fill(std::vector<bool>(sectors, false));
    m_asked.assign(sectors, false);
}

// Supplies and time

void Host::NoteSupply(uint32_t supply, uint32_t level, bool last) {
    power_calls.push_back(std::to_string(supply) + ":" + std::to_string(level) + (last ? "!" : ""));
}

// Supply 1 alone switches the FPGA's power, at any nonzero level; supplies 2 and 3 are merely
// noted.
void Host::Supply1Set(uint32_t level, bool last) {
    NoteSupply(1, level, last);
    m_fpga.SetPower(level != 0);
}

// Pins

// The last two arguments are reserved and must be 0; a pin is driven low or high, nothing else.
void Host::PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint32_t first, uint32_t second) {
    if (first != 0 || second != 0 || (level != PIN_LOW && level != PIN_HIGH)) {
        m_fpga.Fault("host: PinLevelSet(" + std::to_string(pin) + ", " + std::to_string(level) + ", " +
                     std::to_string(first) + ", " + std::to_string(second) + ") is not a call it takes");
    }
    m_fpga.SetPin(pin, level);
}

// 16 names the NAND control pins, the only set the host knows.
void Host::CtrlPinsSet(uint32_t kind, PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle) {
    constexpr uint32_t kNandControlPins = 16;
    if (kind != kNandControlPins) m_fpga.Fault("host: CtrlPinsSet for the pin set " + std::to_string(kind));
    m_fpga.SetStrobePins(we, re, ale, cle);
}

void Host::Delay(uint32_t /*count*/) {
    ++delays;
    m_fpga.LetTimePass();
}

bool Host::SysEvtChk() {
    ++stop_polls;
    // Without a block query since arming, polls stand in for blocks: with stop_at_block 3, polls 1
    // to 3 pass and the fourth, for block 3, stops.
    const auto come_to_block = [&] {
        return m_last_selected ? *m_last_selected >= *stop_at_block : ++m_polls_armed > *stop_at_block;
    };
    const bool stop = (stop_from_poll && stop_polls >= *stop_from_poll) ||
                      (m_stop_armed && stop_at_block && come_to_block());
    stops_asked += stop ? 1 : 0;
    return stop;
}

// Sockets

void Host::SetOccupied(SocketMask sockets) {
    m_occupied = sockets;
    m_failed = 0;
    reports.clear();
    m_fpga.SetActiveSockets(sockets);
}

uint8_t Host::MisCompare(DEV_OP_E op, uint8_t sockets, uint64_t address, uint16_t data) {
    // Recorded before m_failed changes, so `asleep` is judged by earlier failures alone and can
    // include the socket now reported.
    reports.push_back(
        {op, sockets, address, data, static_cast<SocketMask>(Surviving() & ~m_fpga.ActiveSockets())});
    // With sockets 0x3 occupied and the go-on answer, a report on 0x1 leaves 0x2 and returns 1; a
    // later one on 0x2 leaves none and returns 0.
    m_failed |= sockets & m_occupied;
    if (switch_off == SwitchOff::kAtOnce) SwitchOffFailed();
    return failure_answer == FailureAnswer::kGoOnWhileASocketIsLeft && Surviving() != 0;
}

void Host::SwitchOffFailed() {
    m_fpga.SetActiveSockets(m_fpga.ActiveSockets() & ~m_failed);
}

void Host::SocketStateSet(SKT_STATE_E state, uint32_t socket) {
    const SocketMask others = m_fpga.ActiveSockets() & ~BitOfNumber(socket);
    // Asked to enable a failed or empty socket, this clears its bit instead.
    m_fpga.SetActiveSockets(state == SKT_STATE_ENABLED ? others | (BitOfNumber(socket) & Surviving())
                                                       : others);
}

uint32_t Host::SocketActiveGet(uint32_t socket) {
    return (m_fpga.ActiveSockets() & BitOfNumber(socket)) != 0;
}

// Block lists

// The lists end with the device's sectors: a block past them was never the host's to offer. Each
// entry is reached through a checked access, so that a slip in the bound shows.
bool Host::BlockSelGet(BLOCK_SEL_E list, uint64_t block) {
    // Noted before the range check, so a query past the list's end also counts towards
    // stop_at_block.
    m_last_selected = block;
    if (list == BLOCK_SEL_PROG && block < m_asked.size()) m_asked[block] = true;
    const bool selected = block < m_selected.at(list).size() && m_selected[list].at(block);
    if (selected) m_granted[list].at(block) = true;
    return selected;
}

void Host::BlockSelSet(BLOCK_SEL_E list, uint64_t block, bool on) {
    if (block < m_selected.at(list).size()) m_selected[list].at(block) = on;
}

// Memory

void* Host::MemAlloc(uint32_t bytes) {
    if (on_allocation) on_allocation(bytes);
    // Refused requests are counted too, and an unset failing_allocation equals no count.
    if (++allocations == failing_allocation || bytes > kLargestAllocation) return nullptr;
    auto memory = std::make_unique_for_overwrite<uint8_t[]>(bytes);
    void* address = std::memset(memory.get(), kDirt, bytes);
    m_memory.emplace(address, std::move(memory));
    return address;
}

void Host::MemFree(void* memory) {
    // Erasing the entry releases the memory. Null or a second free matches no key and throws.
    if (m_memory.erase(memory) == 0) throw std::logic_error("MemFree of memory that is not allocated");
}

// Never written here, so it costs only what a scheme touches.
uint32_t Host::WorkSpaceGet(uint8_t** base) {
    if (!m_work_space) m_work_space = std::make_unique_for_overwrite<uint8_t[]>(work_space_bytes);
    *base = m_work_space.get();
    return work_space_bytes;
}

// The image

void Host::CopyImage(uint64_t offset, Bytes to) const {
    // The comparison keeps the unsigned subtraction from wrapping. With a 100-byte image, 20 bytes
    // from offset 90 give present = 10, and the other 10 read as erased.
    const size_t present = offset < image.size() ? std::min<uint64_t>(to.size(), image.size() - offset) : 0;
    if (present > 0) image.Read(offset, to.first(present));
    std::ranges::fill(to.subspan(present), kErased);

    // Only the window's part within the image: past its end the image reads as erased.
    const uint64_t first = std::max(offset, m_window_offset);
    const uint64_t end =
        std::min({offset + present, m_window_offset + m_window.size(), uint64_t{image.size()}});
    // For that same request, a 10-byte window at 95 gives first = 95 and end = 100: five window
    // bytes go to to[5] onwards.
    if (first < end) std::memcpy(&to[first - offset], &m_window[first - m_window_offset], end - first);
}

uint32_t Host::ImageBufGet(uint64_t offset, uint8_t** buffer, uint32_t length) {
    // Clipped to the device, not the image, so a request past the image's end but within the
    // device still gets its full length.
    const uint32_t given = offset < m_device_bytes ? std::min<uint64_t>(length, m_device_bytes - offset) : 0;
    if (on_image_read) on_image_read(offset, given);
    CopyImage(offset, {*buffer, given});
    return given;
}

const char* Host::ParamStrGet(uint32_t index) {
    // Kept in a member because the caller gets a bare pointer, which holds until the next call.
    m_parameter = index == kParamUserDataSize ? std::to_string(image.size()) : "";
    return m_parameter.c_str();
}

// Settings and messages

bool Host::SFValueGet(const char* name, uint32_t* value) {
    if (on_setting) on_setting(name);
    const auto found = settings.find(std::string_view(name));
    if (found == settings.end()) return false;
    *value = found->second;
    return true;
}

bool Host::SFDataGet(const char* name, uint8_t** data) {
    if (on_data_setting) on_data_setting(name);
    const auto found = data_settings.find(std::string_view(name));
    if (found == data_settings.end()) return false;
    // Longer lists are cut at kMaxSettingDataBytes, and the caller is not told the length.
    std::copy_n(found->second.begin(), std::min<size_t>(found->second.size(), kMaxSettingDataBytes), *data);
    return true;
}

void Host::EvtLogPost(const char* line) {
    if (on_log) return on_log(line);
    log.emplace_back(line);
}

bool Host::Logged(std::string_view part) const {
    return std::ranges::any_of(log,
                               [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

void Host::ExceptionThrow(HOST_ERROR_E code, uint32_t line, const char* file, const char* text) {
    throw HostError(code, line, file, text);
}

}  // namespace sim
