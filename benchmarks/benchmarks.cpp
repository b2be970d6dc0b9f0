// What the check codes and the device operations cost. Run as it is for times; figures.py runs it
// under callgrind and counts the instructions inside Measured.
#include <benchmark/benchmark.h>

#include <random>

#include "bbm/ecc/Bch.h"
#include "bbm/ecc/Crc.h"
#include "bbm/ecc/Hamming.h"
#include "bbm/ecc/ReedSolomon.h"
#include "sim/Programmer.h"

// Not inlined or cloned, so that callgrind finds it by name.
extern "C" [[gnu::noipa]] void Measured(const std::function<void()>& work) {
    work();
    // Makes the compiler assume that memory is read here, so stores made by the work are not
    // dropped.
    benchmark::ClobberMemory();
}

namespace {

using sim::Operation;

std::vector<uint8_t> Noise(size_t bytes) {
    // The fixed seed gives the same bytes on each run, so that instruction counts can be compared.
    std::minstd_rand random(1);
    std::vector<uint8_t> data(bytes);
    for (uint8_t& byte : data) byte = random() >> 8;
    return data;
}

// Tells figures.py how many bytes went through Measured, trial runs included.
void CountBytes(benchmark::State& state, uint64_t bytes_each) {
    // Static, because the library may call a benchmark several times with growing iteration
    // counts, and callgrind counts the instructions of all those calls.
    static uint64_t total = 0;
    total += state.iterations() * bytes_each;
    // The throughput takes only this call's iterations, not the running total.
    state.SetBytesProcessed(state.iterations() * bytes_each);
    state.counters["measured_bytes"] = total;
}

template <class Code>
void CheckCode(benchmark::State& state, size_t bytes, Code code) {
    // Spreads the cost of calling Measured over many runs of the code: 512 bytes count as 51,200
    // for each iteration.
    constexpr int kRepeats = 100;
    std::vector<uint8_t> data = Noise(bytes);
    for (auto _ : state) {
        Measured([&] {
            for (int n = 0; n < kRepeats; ++n) benchmark::DoNotOptimize(code(data));
        });
    }
    CountBytes(state, kRepeats * bytes);
}

BENCHMARK_CAPTURE(CheckCode, hamming_512, 512, ecc::EccGen_S);
BENCHMARK_CAPTURE(CheckCode, bch_t4, 520, ecc::ECC_Skip_iMX51_8BYTE);
BENCHMARK_CAPTURE(CheckCode, bch_t8, 524, ecc::ECC_Skip_MX51_14BYTE);
BENCHMARK_CAPTURE(CheckCode, bch_t8_partition_table, 515, ecc::Ecc_13B_BCH);
BENCHMARK_CAPTURE(CheckCode, bch_t16, 2080, ecc::CalBootRomEcc);
BENCHMARK_CAPTURE(CheckCode, reed_solomon_10, 512, ecc::Rs10Ecc);
BENCHMARK_CAPTURE(CheckCode, reed_solomon_9, 519, ecc::NfcRs9Ecc);
BENCHMARK_CAPTURE(CheckCode, crc32, 2048, ecc::Crc32);

// The compiled-in part's pages on a device of 32 blocks, four sockets with a bad block each.
sim::Job GangJob(sim::FpgaModel fpga) {
    constexpr sim::Geometry kDevice{.blocks = 32, .max_bad_blocks = 1};
    // The image has 31 blocks, so with one bad block a socket needs each of its 31 good ones.
    sim::Job job{.image = Noise((kDevice.blocks - 1) * kDevice.BlockBytes()),
                 .board = {.fpga = fpga},
                 .device = kDevice,
                 .settings = {{"Bad block handling type", 1}},
                 .sockets = {{1, {3}}, {2, {9}}, {3, {17}}, {4, {30}}}};
    // The first byte behind each page's main area is left erased instead of holding noise.
    for (size_t mark = kDevice.main_bytes; mark < job.image.size(); mark += kDevice.PageBytes())
        job.image[mark] = kErased;
    return job;
}

void Perform(benchmark::State& state, sim::Programmer& programmer, Operation operation) {
    // ALG_OK alone is not enough: a job with any report on the host also counts as failed.
    if (programmer.Perform(operation) != ALG_OK || !programmer.host.reports.empty())
        state.SkipWithError("the job failed");
}

void EraseProgramVerify(benchmark::State& state, sim::FpgaModel fpga) {
    sim::Programmer programmer(GangJob(fpga));
    // Power-up stays outside Measured, so its cost is not counted.
    programmer.PowerUp();
    uint64_t program_accesses = 0;
    for (auto _ : state) {
        Measured([&] {
            Perform(state, programmer, Operation::kErase);
            // Reset after the erase and read before the verify, so that the count covers the
            // program alone; the last iteration's value is kept.
            programmer.controller.accesses = 0;
            Perform(state, programmer, Operation::kProgram);
            program_accesses = programmer.controller.accesses;
            Perform(state, programmer, Operation::kVerify);
        });
    }
    // An iteration counts the image once, though it is erased, programmed and verified.
    CountBytes(state, programmer.host.image.size());
    // The same as accesses divided by the image's pages; the cast comes first, so the fraction is
    // not cut off.
    state.counters["accesses_per_page"] =
        double(program_accesses) * programmer.Shape().PageBytes() / programmer.host.image.size();
}

BENCHMARK_CAPTURE(EraseProgramVerify, accelerated, sim::FpgaModel::Accelerated())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EraseProgramVerify, plain, sim::FpgaModel::Standard())->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
