// Small WCT images to start a test from, and what their rebuilt pages must hold. Values go in by the
// 8-bit order of the formats; on a 16-bit device the image holds every pair exchanged.
#pragma once

#include <numeric>

#include "tests/support/Support.h"

namespace test::wct {

constexpr uint32_t kWct = 0xB2;
constexpr uint32_t kWctV306 = 0xB9;

struct PartitionEntry {
    uint32_t start;
    uint32_t size;
    uint32_t attribute = 0;
    uint32_t max_blocks = 0;
};

// Scheme, device, "Feature set" and FDM version, the partitions, and a pattern image of
// `image_blocks`. Socket n gets the n-th list of bad blocks.
Job WctJob(uint32_t scheme, const Geometry& device, uint32_t format, bool fdm5,
           const std::vector<PartitionEntry>& partitions, uint32_t image_blocks,
           const std::vector<Blocks>& bad);

// A little-endian word at an image offset.
void PutWord(Job& job, uint64_t offset, uint32_t value);
uint64_t BlockOffset(const Job& job, uint32_t block, uint32_t page = 0);

// FDM 4: the settings, and at `table` the count and the placement values.
void SetFdm4FileSystem(Job& job, uint32_t start_l, uint32_t start_p, uint32_t blocks_p, uint64_t table,
                       const std::vector<uint32_t>& placement);

struct Fdm5Region {
    uint32_t blocks_before;
    uint32_t groups;
    uint32_t data_blocks;
    uint32_t reserve_start;
    uint32_t table_bytes;
    std::vector<uint32_t> entries;  // block << 8 | tag
};
void PutFdm5Region(Job& job, uint32_t block, const Fdm5Region& region);
// The code-block table from main-data offset `main_offset` + 4.
void PutCodeTable(Job& job, uint32_t main_offset, const std::vector<uint32_t>& entries);

// The expected pages. `format_page` is in the 8-bit order and is handed back in the image's.
struct Expect {
    Programmer& programmer;

    bool Is16Bits() const { return programmer.Shape().bus_width == 16; }
    // The image's page in the 8-bit order.
    ByteVector Image(uint32_t block, uint32_t page) const;
    ByteVector Stored(ByteVector format_page) const {
        return Is16Bits() ? PairsSwapped(format_page) : format_page;
    }
    // The spare areas, worked out from the check codes alone.
    ByteVector WithSpare(ByteVector page, bool v2) const;
    ByteVector WithPatternSpare(ByteVector page, bool v2, std::optional<uint32_t> value) const;
};

ByteVector Patched(ByteVector bytes, size_t offset, ConstBytes patch);
ByteVector Le32s(const std::vector<uint32_t>& words);
ByteVector Le16s(const std::vector<uint32_t>& words);

}  // namespace test::wct
