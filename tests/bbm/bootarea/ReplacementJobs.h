// Jobs to start from for the schemes that replace bad blocks, shared by their tests and job table.
#pragma once

#include <numeric>

#include "tests/support/Support.h"

namespace test::replacement {

constexpr uint32_t kMonahans = 0x6C;
constexpr uint32_t kAtmelEcc = 0xC9;
constexpr uint32_t kInternalEcc = 0xE6;
constexpr uint32_t kInternalEccV2 = 0xE9;
constexpr uint32_t kBootRom = 0xE1;
constexpr uint32_t kFileSystem = 0x0B;
constexpr uint32_t kWindowsCe = 0x10;
constexpr uint32_t kMotorola = 0xAE;
constexpr uint32_t kLexmark = 0xDE;

inline Blocks Consecutive(uint32_t first, uint32_t count) {
    Blocks blocks(count);
    std::iota(blocks.begin(), blocks.end(), first);
    return blocks;
}

inline ByteVector Patched(ByteVector bytes, size_t offset, ConstBytes patch) {
    for (const uint8_t byte : patch) bytes.at(offset++) = byte;
    return bytes;
}

// A full pattern image for one of the schemes with an 'N','R' table, and a pool of `pool` blocks. The
// image's table page has its own offsets in the spare area, behind the factory mark.
inline Job RelocJob(uint32_t scheme, const Geometry& device, uint32_t pool, const std::vector<Blocks>& bad) {
    Job job = SchemeJob(scheme, device, std::min(device.ImageBlocks(), device.blocks - pool), bad);
    job.settings[scheme == kBootRom ? "RBA area: Number of blocks" : "MON: Number of Reserved blocks"] = pool;
    const Bytes spare = PageIn(job.image, device, 0, device.pages_per_block - 1).last(device.spare_bytes - 2);
    std::iota(spare.begin(), spare.end(), 2);
    return job;
}

struct LexmarkTable {
    uint32_t page;
    uint32_t offset;
};

constexpr LexmarkTable LexmarkTableOf(const Geometry& device) {
    return device.main_bytes == 512 ? LexmarkTable{30, 0} : LexmarkTable{63, 1024};
}

// The image leaves room for 64 entries.
inline Job LexmarkJob(const Geometry& device, uint32_t pool, const std::vector<Blocks>& bad) {
    Job job = SchemeJob(kLexmark, device, std::min(device.ImageBlocks(), device.blocks - pool), bad);
    job.settings.insert({{"Lex: Manufactory ID", 0x1EC},
                         {"Lex: Device ID", 0x2DA},
                         {"Lex: Number of Reserved blocks", pool}});
    // Small pages have their factory mark where the header's codes go.
    if (device.main_bytes == 512) job.settings["Check BB Marker In DataFile"] = 0;
    const LexmarkTable table = LexmarkTableOf(device);
    std::ranges::fill(PageIn(job.image, device, 0, table.page).subspan(table.offset, 256), kErased);
    return job;
}

}  // namespace test::replacement
