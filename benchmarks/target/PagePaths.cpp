// The module's page data paths, built as for the programmer and run under an emulator, over the
// target's own controller layer. The FPGA's registers and block RAM are plain memory at their usual
// addresses, so every access is the store or load that the programmer would make. Ready and
// matching read as 0, which memory that nothing wrote to the port holds.
//
// usage: page_paths PATH PAGES: runs one path (kPaths) over PAGES pages of 2,112 bytes.
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "alg/NANDAPI.h"
#include "platform/Os.h"

namespace {

constexpr uint32_t kFpgaBase = 0xFA400000;
constexpr uint32_t kFpgaBytes = 0x16000;
constexpr uint32_t kImmrBase = 0xFA200000;
constexpr uint32_t kPageBytes = 2112;
constexpr uint32_t kIndexed = 0x100;
// Neither standard nor accelerated by its version, so that no self-test runs, with the block RAM of
// the latest revision.
constexpr uint32_t kVersionWord = 6U << 24 | 0x1234;

// The host hands out register addresses and nothing else is asked of it here.
class Host final : public FlashProgAPI {
public:
    void Supply1Set(uint32_t, bool) override {}
    void Supply2Set(uint32_t, bool) override {}
    void Supply3Set(uint32_t, bool) override {}
    void PinLevelSet(PIN_NAME_E, PIN_LEVEL_E, uint32_t, uint32_t) override {}
    bool SysEvtChk() override { return false; }
    void PinModeSet(PIN_NAME_E, PIN_TYPE_E, PIN_LEVEL_E) override {}
    void Delay(uint32_t) override {}
    void CmdDelay(uint32_t) override {}
    uint32_t SktBaseAddrGet() override { return kFpgaBase + 0x24; }
    uint32_t GangSktBaseAddrGet() override { return kFpgaBase + 0x20; }
    uint32_t CompDataRegGet() override { return kFpgaBase + 0x10; }
    uint32_t CompMaskRegGet() override { return kFpgaBase + 0x14; }
    uint32_t SingleSktBaseAddrGet() override { return kFpgaBase + 0x24; }
    const char* ParamStrGet(uint32_t) override { return ""; }
    bool ParamFlagGet(uint32_t) override { return false; }
    void CtrlPinsSet(uint32_t, PIN_NAME_E, PIN_NAME_E, PIN_NAME_E, PIN_NAME_E) override {}
    uint8_t MisCompare(DEV_OP_E, uint8_t, uint64_t, uint16_t) override { return 0; }
    bool BlockSelGet(BLOCK_SEL_E, uint64_t) override { return true; }
    void BlockSelSet(BLOCK_SEL_E, uint64_t, bool) override {}
    void AccessTimingSet(uint32_t) override {}
    void* MemAlloc(uint32_t bytes) override { return std::malloc(bytes); }
    void MemFree(void* memory) override { std::free(memory); }
    bool SFValueGet(const char*, uint32_t*) override { return false; }
    bool SFDataGet(const char*, uint8_t**) override { return false; }
    void EvtLogPost(const char*) override {}
    bool PinValidChk(PIN_NAME_E) override { return true; }
    void ExceptionThrow(HOST_ERROR_E code, uint32_t line, const char*, const char* text) override {
        std::fprintf(stderr, "error %u at line %u: %s\n", code, line, text != nullptr ? text : "");
        std::exit(2);
    }
    void SocketStateSet(SKT_STATE_E, uint32_t) override {}
    uint32_t CurOpGet() override { return 0; }
    uint32_t SocketActiveGet(uint32_t) override { return 1; }
    uint32_t WorkSpaceGet(uint8_t**) override { return 0; }
    uint32_t ImageBufGet(uint64_t, uint8_t**, uint32_t) override { return 0; }
    uint32_t RegAddrGet(uint32_t index) override { return kFpgaBase + kIndexed + 4 * index; }
    void BBReadDoneSet(bool) override {}
    void PowerStateSet(bool) override {}
    void BlockSelApply() override {}
};

void MapAt(uint32_t address, uint32_t bytes) {
    void* at = mmap(reinterpret_cast<void*>(address), bytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (at == MAP_FAILED) {
        std::perror("mmap");
        std::exit(2);
    }
}

// Every path as the page loops of program and verify drive it, for one page.
struct Paths {
    NANDHardwareAPI& fpga;
    PerSocket<ConstBytes> own;    // every socket has a page of its own
    PerSocket<ConstBytes> three;  // one socket has none
    bool second_bank = false;

    void Accelerated(ConstBytes page, bool program) {
        fpga.SM_SetNandAddr({0, 0, 0x40, 0x01, 0}, second_bank);
        fpga.CopyData2BRAM(page, second_bank);
        if (program) {
            fpga.SM_ProgData_GetResult();
            fpga.SM_DataWriteBuff8(page.size(), second_bank);
        } else {
            fpga.SM_VerData_GetResult();
            fpga.SM_DataCompareBuff8(page.size(), second_bank, true);
        }
        second_bank = !second_bank;
    }

    SocketMask Compared(const PerSocket<ConstBytes>& data, uint32_t word_bytes) {
        SocketMask differing = 0;
        const uint32_t words = data[0].size() / word_bytes;
        for (uint32_t done = 0; done < words;) {
            const controller::RunEnd end = fpga.DataCompareSets(data, done, words, word_bytes);
            done += end.words;
            differing |= end.read;
        }
        return differing;
    }

    bool AcceleratedProgram(ConstBytes page) { return Accelerated(page, true), true; }
    bool AcceleratedVerify(ConstBytes page) { return Accelerated(page, false), true; }
    bool PlainProgram8(ConstBytes page) { return fpga.DataWriteBuff8(page), true; }
    bool PlainVerify8(ConstBytes page) { return fpga.DataCompareBuff8(page) == 0; }
    bool PlainProgram16(ConstBytes page) { return fpga.DataWriteBuff16(page), true; }
    bool PlainVerify16(ConstBytes page) { return fpga.DataCompareBuff16(page) == 0; }
    bool OwnProgram8(ConstBytes) { return fpga.DataWriteSets(own, own[0].size(), 1), true; }
    bool OwnVerify8(ConstBytes) { return Compared(own, 1) == 0; }
    bool OwnProgram16(ConstBytes) { return fpga.DataWriteSets(own, own[0].size() / 2, 2), true; }
    bool OwnVerify16(ConstBytes) { return Compared(own, 2) == 0; }
    bool ThreeProgram8(ConstBytes) { return fpga.DataWriteSets(three, three[0].size(), 1), true; }
    bool ThreeVerify8(ConstBytes) { return Compared(three, 1) == 0; }
    bool ThreeProgram16(ConstBytes) { return fpga.DataWriteSets(three, three[0].size() / 2, 2), true; }
    bool ThreeVerify16(ConstBytes) { return Compared(three, 2) == 0; }
};

struct NamedPath {
    std::string_view name;
    bool (Paths::*run)(ConstBytes page);
};

constexpr std::array kPaths{
    NamedPath{"accelerated-program", &Paths::AcceleratedProgram},
    NamedPath{"accelerated-verify", &Paths::AcceleratedVerify},
    NamedPath{"plain-program-8", &Paths::PlainProgram8},
    NamedPath{"plain-verify-8", &Paths::PlainVerify8},
    NamedPath{"plain-program-16", &Paths::PlainProgram16},
    NamedPath{"plain-verify-16", &Paths::PlainVerify16},
    NamedPath{"own-program-8", &Paths::OwnProgram8},
    NamedPath{"own-verify-8", &Paths::OwnVerify8},
    NamedPath{"own-program-16", &Paths::OwnProgram16},
    NamedPath{"own-verify-16", &Paths::OwnVerify16},
    NamedPath{"three-program-8", &Paths::ThreeProgram8},
    NamedPath{"three-verify-8", &Paths::ThreeVerify8},
    NamedPath{"three-program-16", &Paths::ThreeProgram16},
    NamedPath{"three-verify-16", &Paths::ThreeVerify16},
};

}  // namespace

// The OS is not needed on these paths.
namespace os {
void debug_write(const char* /*text*/) {}
uint32_t microseconds() {
    return 0;
}
}  // namespace os

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    MapAt(kFpgaBase, kFpgaBytes);
    MapAt(kImmrBase, 0x1000);
    *reinterpret_cast<volatile uint32_t*>(kFpgaBase + kIndexed + 4 * REG_VERSION) = kVersionWord;

    Host host;
    LM_Phapi::LMRegisterAPI(&host);
    NANDHardwareAPI fpga;
    fpga.Initialize(&host, false);
    fpga.SM_InitNandParameters({.PageSize = kPageBytes,
                                .NumAddrBytes = 5,
                                .DataWidth = 8,
                                .WaitStates = 0,
                                .TwoByteReadCmd = true,
                                .uSdelayBusyPoll = 0});

    std::vector<uint8_t> image(kPageBytes * 5);
    uint32_t state = 1;
    for (uint8_t& byte : image) byte = (state = state * 1664525 + 1013904223) >> 24;
    const ConstBytes data(image);
    const PerSocket<ConstBytes> own{data.first(kPageBytes), data.subspan(kPageBytes, kPageBytes),
                                    data.subspan(2 * kPageBytes, kPageBytes), data.last(kPageBytes)};
    Paths paths{fpga, own, {own[0], own[1], {}, own[3]}};

    const auto* path = std::ranges::find(kPaths, std::string_view(argv[1]), &NamedPath::name);
    if (path == kPaths.end()) return 2;
    const uint32_t pages = std::strtoul(argv[2], nullptr, 10);
    bool matched = true;
    for (uint32_t page = 0; page < pages; ++page) matched &= (paths.*path->run)(data.first(kPageBytes));
    // Without the destructors: restoring the hardware needs the processor's own registers.
    std::_Exit(matched ? 0 : 1);
}
