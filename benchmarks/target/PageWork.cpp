// The module's own work around each page, built as for the programmer and run under an emulator over
// the simulated programmer: a program and a verify of the compiled-in part's pages on four sockets
// with a bad block each. The counter (benchmarks/target_page_work.py) counts only the module's own
// functions, and tells the operations apart by the marks between them.
//
// usage: page_work BOARD BLOCKS: BOARD is plain or accelerated; the image has BLOCKS blocks.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "sim/Programmer.h"

// Not inlined, so that the counter sees each called by name.
extern "C" [[gnu::noipa]] void PageWorkMark() {
    asm volatile("" ::: "memory");
}

namespace {

constexpr uint32_t kPattern = 1664525;

sim::Job JobOf(sim::FpgaModel fpga, uint32_t image_blocks) {
    const sim::Geometry kDevice{.blocks = 32, .max_bad_blocks = 1, .image_blocks = image_blocks};
    sim::Job job{.image = std::vector<uint8_t>(image_blocks * kDevice.BlockBytes()),
                 .board = {.fpga = fpga},
                 .device = kDevice,
                 .settings = {{"Bad block handling type", 1}},
                 .sockets = {{1, {3}}, {2, {9}}, {3, {17}}, {4, {30}}}};
    uint32_t state = 1;
    for (uint8_t& byte : job.image) byte = (state = state * kPattern + 1013904223) >> 24;
    // The factory marks' byte left erased, as an image read from a good part has it.
    for (size_t mark = kDevice.main_bytes; mark < job.image.size(); mark += kDevice.PageBytes())
        job.image[mark] = kErased;
    return job;
}

bool Performed(sim::Programmer& programmer, sim::Operation operation) {
    return programmer.Perform(operation) == ALG_OK && programmer.host.reports.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string_view board(argv[1]);
    if (board != "plain" && board != "accelerated") return 2;
    const auto fpga = board == "plain" ? sim::FpgaModel::Standard() : sim::FpgaModel::Accelerated();
    sim::Programmer programmer(JobOf(fpga, std::strtoul(argv[2], nullptr, 10)));
    programmer.PowerUp();
    PageWorkMark();
    const bool programmed = Performed(programmer, sim::Operation::kProgram);
    PageWorkMark();
    const bool verified = Performed(programmer, sim::Operation::kVerify);
    PageWorkMark();
    if (!programmed || !verified) std::fputs("the job failed\n", stderr);
    return programmed && verified ? 0 : 1;
}
