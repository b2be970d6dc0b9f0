// The controller's runs that StdNand makes around each page, built as for the programmer and run under
// an emulator over the target's own controller layer, so that target_page_work.py can count each call
// at what it costs there: the run's own instructions and its loads, stores and fences. The FPGA's
// registers are plain memory at their usual addresses.
//
// usage: run_costs RUN CALLS: makes CALLS calls of one run (kRuns), each as a page makes it.
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/Controller.h"

namespace {

constexpr uint32_t kFpgaBase = 0xFA400000;
constexpr uint32_t kFpgaBytes = 0x1000;

constexpr controller::LatchLines kCommandLatch{
    .control = kFpgaBase + 0x110, .bit = 0x10, .port = kFpgaBase + 0x20};
constexpr controller::LatchedSocketLines kAddressCycle{
    .socket_registers = {kFpgaBase + 0x100, kFpgaBase + 0x104, kFpgaBase + 0x108, kFpgaBase + 0x10C},
    .switch_register = kFpgaBase + 0x11C,
    .set = 0xFFFF,
    .latch = {.control = kFpgaBase + 0x110, .bit = 0x20, .port = kFpgaBase + 0x20}};

// A page's address on four sockets: two column cycles and three row cycles.
constexpr std::array<std::array<uint16_t, 4>, 5> kPageAddress{{
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0x40, 0x80, 0xC0, 0x00},
    {0x01, 0x02, 0x03, 0x04},
    {0, 0, 0, 0},
}};

// The same address as the state machine's words take it, socket n's byte in bits 8n to 8n + 7.
constexpr std::array<uint32_t, 5> kPageAddressWords{0, 0, 0x00C08040, 0x04030201, 0};

void Command() {
    controller::LatchedWrite16(kCommandLatch, 0x70);
}

void PageAddress() {
    controller::LatchedSocketCycles16(kAddressCycle, kPageAddress);
}

void PageAddressWords() {
    controller::LatchedAddressCycles16(kAddressCycle, kPageAddressWords);
}

void StartPoll() {
    controller::StartPoll16(kCommandLatch, 0x70, kFpgaBase + 0x10, 0x40, kFpgaBase + 0x14, 0xFFBF);
}

struct NamedRun {
    std::string_view name;
    void (*run)();
};

constexpr std::array kRuns{
    NamedRun{"latched-write", &Command},
    NamedRun{"latched-socket-cycles-5", &PageAddress},
    NamedRun{"start-poll", &StartPoll},
    NamedRun{"latched-address-cycles-5", &PageAddressWords},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const auto* run = std::ranges::find(kRuns, std::string_view(argv[1]), &NamedRun::name);
    if (run == kRuns.end()) return 2;
    void* at = mmap(reinterpret_cast<void*>(kFpgaBase), kFpgaBytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (at == MAP_FAILED) {
        std::perror("mmap");
        return 2;
    }
    const uint32_t calls = std::strtoul(argv[2], nullptr, 10);
    for (uint32_t call = 0; call < calls; ++call) run->run();
    return 0;
}
