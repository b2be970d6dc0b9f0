// Runs a check code a given number of times over the same bytes as the x86 benchmarks, and prints how
// many bytes one run takes. Counted once with N runs and once with none, the difference is what N
// encodes cost on the controller's core.
//
// usage: check_code_costs NAME RUNS
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

#include "bbm/ecc/Bch.h"
#include "bbm/ecc/Crc.h"
#include "bbm/ecc/Hamming.h"
#include "bbm/ecc/ReedSolomon.h"

namespace {

volatile uint32_t g_sink;

template <auto Code>
void Encode(ConstBytes data, unsigned long runs) {
    for (; runs > 0; --runs) g_sink = Code(data)[0];
}

void Crc32(ConstBytes data, unsigned long runs) {
    for (; runs > 0; --runs) g_sink = ecc::Crc32(data);
}

struct Work {
    std::string_view name;
    size_t bytes;
    void (*encode)(ConstBytes, unsigned long);
};

// The names and sizes of benchmarks.cpp.
constexpr Work kWork[] = {
    {"hamming_512", 512, Encode<ecc::EccGen_S>},
    {"bch_t4", 520, Encode<ecc::ECC_Skip_iMX51_8BYTE>},
    {"bch_t8", 524, Encode<ecc::ECC_Skip_MX51_14BYTE>},
    {"bch_t8_partition_table", 515, Encode<ecc::Ecc_13B_BCH>},
    {"bch_t16", 2080, Encode<ecc::CalBootRomEcc>},
    {"reed_solomon_10", 512, Encode<ecc::Rs10Ecc>},
    {"reed_solomon_9", 519, Encode<ecc::NfcRs9Ecc>},
    {"crc32", 2048, Crc32},
};

std::vector<uint8_t> Noise(size_t bytes) {
    std::minstd_rand random(1);
    std::vector<uint8_t> data(bytes);
    for (uint8_t& byte : data) byte = random() >> 8;
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    for (const Work& work : kWork) {
        if (argc != 3 || work.name != argv[1]) continue;
        const std::vector<uint8_t> data = Noise(work.bytes);
        work.encode(data, std::strtoul(argv[2], nullptr, 10));
        std::printf("%zu\n", work.bytes);
        return 0;
    }
    std::fputs("usage: check_code_costs NAME RUNS\n", stderr);
    return 2;
}
