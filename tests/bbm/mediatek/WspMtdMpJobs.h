// Jobs for the training-table scheme and the MTD partition scheme, shared by their tests and their
// job table, and a model of the training table pages that knows nothing of the scheme's code.
#pragma once

#include <optional>
#include <string>

#include "tests/support/Support.h"

namespace test::wsp {

constexpr uint32_t kWsp = 0x94;
constexpr uint32_t kMtdMp = 0xD5;

// Data blocks 0 to 39, the reserved area 40 to 47.
constexpr Geometry kWspDevice{.blocks = 48, .pages_per_block = 8, .max_bad_blocks = 6};

// A copy of `bytes` with `patch` at `offset`.
inline ByteVector WithBytesAt(ByteVector bytes, size_t offset, const ByteVector& patch) {
    std::ranges::copy(patch, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}

inline ByteVector Joined(ByteVector first, const ByteVector& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

inline Job WspJob(const Geometry& device, uint32_t table_size, uint32_t mask_size,
                  const std::vector<Blocks>& bad = {{}}) {
    Job job = SchemeJob(kWsp, device, device.blocks, bad);
    job.settings.insert({{"Bad Block Table Size", table_size}, {"Bit Mask Table Size", mask_size}});
    return job;
}

// The parities of one 256-byte run, bit by bit: bit j of `set` over the bits whose index has bit j
// set, of `clear` over those that have it clear.
struct RunParities {
    uint32_t set = 0;
    uint32_t clear = 0;
};

inline RunParities ParitiesOfRun(ConstBytes run) {
    RunParities p;
    for (uint32_t index = 0; index < 8 * 256; ++index) {
        const uint32_t bit = run[index / 8] >> (index % 8) & 1;
        for (uint32_t j = 0; j < 11; ++j) (index >> j & 1 ? p.set : p.clear) ^= bit << j;
    }
    return p;
}

// Page `page_in_8bit_order` with the spare code that the training loader checks.
inline ByteVector WithWspSpareCode(ByteVector page, uint32_t main_bytes) {
    for (uint32_t k = 0; k < 8; ++k) {
        const RunParities p = ParitiesOfRun(ConstBytes(page).subspan(256 * k, 256));
        const uint32_t at = main_bytes + 16 * (k / 2) + 8 + 4 * (k % 2);
        const uint8_t code[] = {uint8_t(p.set), uint8_t(p.set >> 8), uint8_t(p.clear), uint8_t(p.clear >> 8)};
        std::ranges::copy(code, page.begin() + at);
    }
    return page;
}

// What a table page holds on the chip: the image's page with `bytes` at `offset`, in the order of an
// 8-bit device, and the spare code on pages of more than 512 bus words.
inline ByteVector WspTablePage(Programmer& programmer, uint32_t block, uint32_t page, uint32_t offset,
                               const ByteVector& bytes) {
    const Geometry g = programmer.Shape();
    const bool wide = g.bus_width == 16;
    ByteVector built = ImagePage(programmer, block, page);
    if (wide) built = PairsSwapped(built);
    built = WithBytesAt(built, offset, bytes);
    if (g.main_bytes / (g.bus_width / 8) > 512) built = WithWspSpareCode(built, g.main_bytes);
    return wide ? PairsSwapped(built) : built;
}

// MTD partitions: "Partition n Physical Start" and "Data Size" in bytes.
struct MtdPartition {
    uint32_t number;
    std::optional<uint32_t> start_bytes;
    uint32_t size_bytes;
};

inline Job MtdMpJob(const Geometry& device, uint32_t image_blocks,
                    const std::vector<MtdPartition>& partitions, const std::vector<Blocks>& bad = {{}}) {
    Job job = SchemeJob(kMtdMp, device, image_blocks, bad);
    for (const MtdPartition& p : partitions) {
        const std::string name = "Partition " + std::to_string(p.number);
        if (p.start_bytes) job.settings[name + " Physical Start"] = *p.start_bytes;
        job.settings[name + " Data Size"] = p.size_bytes;
    }
    return job;
}

// 64 blocks of 8 KB main area.
constexpr Geometry kMtdDevice{.blocks = 64, .pages_per_block = 4, .max_bad_blocks = 6};
constexpr uint32_t kMtdBlockBytes = 4 * 2048;

}  // namespace test::wsp
