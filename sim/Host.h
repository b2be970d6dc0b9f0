// The host's programming API: settings, log, memory, image, block lists and the state of the sockets.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "include/FlashProgAPI.h"
#include "sim/Fpga.h"
#include "sim/Image.h"

namespace sim {

using Settings = std::map<std::string, uint32_t, std::less<>>;
using DataSettings = std::map<std::string, std::vector<uint8_t>, std::less<>>;

// What ExceptionThrow throws; what() is the text, empty when there is none.
struct HostError : std::runtime_error {
    HostError(uint32_t error, uint32_t at_line, const char* in_file, const char* text)
        : std::runtime_error(text != nullptr ? text : ""), code(error), line(at_line), file(in_file) {}

    uint32_t code;
    uint32_t line;
    std::string file;
};

// One call of MisCompare.
struct Report {
    DEV_OP_E op;
    SocketMask sockets;
    uint64_t address;
    uint16_t data;
    SocketMask asleep = 0;  // sound sockets that the module had switched off at the time

    uint32_t Block() const { return address >> 12; }
    uint32_t Page() const { return address & 0xFFF; }
};

// How the host answers a failure report: let the operation go on while a socket is left, or have it
// fail at the first report.
enum class FailureAnswer : uint8_t { kGoOnWhileASocketIsLeft, kStopAtFirstFailure };
constexpr std::array<const char*, 2> kFailureAnswerNames{"go-on", "stop"};

// When a reported socket leaves the active mask: at the report, or when the next operation begins.
enum class SwitchOff : uint8_t { kAtOnce, kAtNextOperation };
constexpr std::array<const char*, 2> kSwitchOffNames{"at-once", "next-operation"};

class Host final : public FlashProgAPI {
public:
    // `sectors` is the length of the block lists, `device_bytes` how far the image reads as 0xFF. The
    // image's pages come from `pool` and are `page_bytes` long.
    Host(Fpga& fpga, uint32_t sectors, uint64_t device_bytes, std::shared_ptr<PagePool> pool,
         uint32_t page_bytes);

    // The job
    Settings settings;
    DataSettings data_settings;
    Image image;
    bool low_byte_first = false;
    uint32_t work_space_bytes = 0;
    uint32_t current_op = AlgorithmTypes::IDCHECK;

    FailureAnswer failure_answer = FailureAnswer::kGoOnWhileASocketIsLeft;
    SwitchOff switch_off = SwitchOff::kAtOnce;

    // Trouble on demand. Both count from 1, over the host's life.
    std::optional<uint64_t> failing_allocation;
    std::optional<uint64_t> stop_from_poll;
    // Asks to stop once the module has asked for this block's selection, or a later one's, since the
    // stop was armed. A read asks for none, so there the host counts the module's looks at the stop,
    // one a block.
    std::optional<uint64_t> stop_at_block;
    void ArmStop(bool armed) {
        m_stop_armed = armed;
        m_last_selected.reset();
        m_polls_armed = 0;
    }

    // What happened
    std::vector<std::string> log;
    std::function<void(const std::string& line)> on_log;    // takes the line instead, when set
    std::function<void(const char* name)> on_setting;       // asked for, whether present or not
    std::function<void(const char* name)> on_data_setting;  // the same for a list of bytes
    std::function<void(uint64_t offset, uint32_t length)> on_image_read;
    std::function<void(uint32_t bytes)> on_allocation;
    std::vector<Report> reports;
    std::vector<std::string> power_calls;  // such as "1:300" for supply 1, with "!" on a last call
    uint64_t allocations = 0;
    uint64_t stop_polls = 0;
    uint64_t stops_asked = 0;  // polls answered with a stop
    uint64_t delays = 0;
    uint64_t selection_applies = 0;
    std::optional<uint32_t> access_timing;  // as last set

    // Whether the list held the block at some time the module asked for it. A block that a scheme
    // put back, or that the module took out once it had written it, was then the module's to write.
    bool WasSelectedWhenAsked(BLOCK_SEL_E list, uint64_t block) const {
        return block < m_granted.at(list).size() && m_granted[list][block];
    }
    // Whether the module asked about a block of the program list since the last ForgetAsked: the
    // blocks that an operation's passes visit.
    bool WasAskedToProgram(uint64_t block) const { return block < m_asked.size() && m_asked[block]; }
    void ForgetAsked() { m_asked.assign(m_asked.size(), false); }
    size_t LiveAllocations() const { return m_memory.size(); }
    bool Logged(std::string_view part) const;

    // A new set of devices: these sockets hold one, and none has failed.
    void SetOccupied(SocketMask sockets);
    SocketMask Occupied() const { return m_occupied; }
    SocketMask Surviving() const { return m_occupied & ~m_failed; }
    // What SwitchOff::kAtNextOperation holds back until now.
    void SwitchOffFailed();
    void CopyImage(uint64_t offset, Bytes to) const;
    // While a request runs, its window stands for that part of the image, as if it were the image
    // itself: what the request has written there is what the image holds.
    void ShowWindow(uint64_t offset, ConstBytes bytes) {
        m_window_offset = offset;
        m_window = bytes;
    }

    // FlashProgAPI
    void Supply1Set(uint32_t level, bool last) override;
    void Supply2Set(uint32_t level, bool last) override { NoteSupply(2, level, last); }
    void Supply3Set(uint32_t level, bool last) override { NoteSupply(3, level, last); }
    void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint32_t first, uint32_t second) override;
    bool SysEvtChk() override;
    void PinModeSet(PIN_NAME_E pin, PIN_TYPE_E type, PIN_LEVEL_E idle) override {
        m_fpga.SetPinMode(pin, type, idle);
    }
    void Delay(uint32_t count) override;
    void CmdDelay(uint32_t) override { m_fpga.LetTimePass(); }
    uint32_t SktBaseAddrGet() override { return SingleSktBaseAddrGet(); }
    uint32_t GangSktBaseAddrGet() override { return Fpga::kBase + Fpga::kGangPort; }
    uint32_t CompDataRegGet() override { return Fpga::kBase + Fpga::kCompareData; }
    uint32_t CompMaskRegGet() override { return Fpga::kBase + Fpga::kCompareMask; }
    uint32_t SingleSktBaseAddrGet() override { return Fpga::kBase + Fpga::kSinglePort; }
    const char* ParamStrGet(uint32_t index) override;
    bool ParamFlagGet(uint32_t index) override { return index == kParamLowByteFirst && low_byte_first; }
    void CtrlPinsSet(uint32_t kind, PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle) override;
    uint8_t MisCompare(DEV_OP_E op, uint8_t sockets, uint64_t address, uint16_t data) override;
    bool BlockSelGet(BLOCK_SEL_E list, uint64_t block) override;
    void BlockSelSet(BLOCK_SEL_E list, uint64_t block, bool on) override;
    void AccessTimingSet(uint32_t timing) override { access_timing = timing; }
    void* MemAlloc(uint32_t bytes) override;
    void MemFree(void* memory) override;
    bool SFValueGet(const char* name, uint32_t* value) override;
    bool SFDataGet(const char* name, uint8_t** data) override;
    void EvtLogPost(const char* line) override;
    bool PinValidChk(PIN_NAME_E pin) override { return pin != PIN_NONE; }
    void ExceptionThrow(HOST_ERROR_E code, uint32_t line, const char* file, const char* text) override;
    void SocketStateSet(SKT_STATE_E state, uint32_t socket) override;
    uint32_t CurOpGet() override { return current_op; }
    uint32_t SocketActiveGet(uint32_t socket) override;
    uint32_t WorkSpaceGet(uint8_t** base) override;
    uint32_t ImageBufGet(uint64_t offset, uint8_t** buffer, uint32_t length) override;
    uint32_t RegAddrGet(uint32_t index) override { return Fpga::kBase + Fpga::OffsetOf(index); }
    void BBReadDoneSet(bool) override {}
    void PowerStateSet(bool) override {}
    // BlockSelSet acts at once, since several schemes never call this.
    void BlockSelApply() override { ++selection_applies; }

private:
    void NoteSupply(uint32_t supply, uint32_t level, bool last);

    Fpga& m_fpga;
    uint64_t m_device_bytes;
    std::array<std::vector<bool>, 2> m_selected;
    std::array<std::vector<bool>, 2> m_granted;  // answered as selected at least once
    std::vector<bool> m_asked;                   // of the program list
    std::map<void*, std::unique_ptr<uint8_t[]>> m_memory;
    std::unique_ptr<uint8_t[]> m_work_space;
    std::string m_parameter;
    SocketMask m_occupied = 0;
    SocketMask m_failed = 0;
    uint64_t m_window_offset = 0;
    ConstBytes m_window;
    bool m_stop_armed = false;
    std::optional<uint64_t> m_last_selected;  // since the stop was armed
    uint64_t m_polls_armed = 0;
};

}  // namespace sim
