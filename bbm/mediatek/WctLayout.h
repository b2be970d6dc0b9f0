// What a WCT image says about itself: its partitions from the settings, and the counts, tables and
// region headers that the image carries. ReadWctLayout reads all of it once, at Initialize, checks it
// against the device and hands it on as plain records; nothing after that reads a setting or an
// image table again.
//
// The image, in image blocks:
//
//   0 .. S0 - 1          header blocks, never programmed (S0: the start of partition 0)
//   partitions           "MTK Partition %d Start" and "... Size", %d from 0
//   FDM 4 file system    L data blocks from "FielSystem Start Block", then one pattern block per
//                        256-block region (Mtk4PatternBlocks.h); the placement table: L words at
//                        "Map Table Offset" + 4
//   FDM 5 file system    regions, each a header block (below), a mapping-table block and its data
//
// FDM 5 region, at the start of its first image block (32-bit little-endian words):
//
//   0    blocks before the mapping-table block     5    table index of the first reserve entry
//   1    groups (tags) of the block table          6    not used
//   2    entries of the block table                7    bytes of the mapping table
//   3    data blocks behind the mapping-table block
//   48   the block table: bits 31..8 a physical block, bits 7..0 its group tag
//
// The FDM 5 code-block table lies in the main data from "Map Table Offset" + 4, one word per entry.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "bbm/mediatek/Mtk4PatternBlocks.h"
#include "include/Bytes.h"
#include "include/Sockets.h"

namespace wct {

// Attribute bits of a partition.
constexpr uint32_t kCarriesMap = 0x01;  // its first block holds its block map; list tag "ENFB"
constexpr uint32_t kReserved = 0x02;    // list tag "RESB"
constexpr uint32_t kFileSystem = 0x04;  // format 1: the first of these ends the code partitions
constexpr uint32_t kFirstEntry = 0x08;  // the list page's first entry names it too
constexpr uint32_t kUImage = 0x10;
constexpr uint32_t kMapOnPage1 = 0x20;  // format 1: its block map starts on page 1
constexpr uint32_t kRotated = 0x40;     // FDM 5: placed one block round; format 1: a block map too
constexpr uint32_t kBImage = 0x80;

constexpr uint32_t kMostPartitions = 16;
constexpr uint32_t kExRecordBytes = 128;
constexpr uint32_t kMostFdm5Regions = 255;  // the replacement records keep a region in 8 bits

// How the two schemes differ.
struct Variant {
    const char* name;
    // True: a B-image may end the code partitions, and a U-image may stand before it. False: only
    // a U-image may end them.
    bool b_image;
    // Attribute bit 6 places an FDM 5 partition one block round.
    bool rotates;
    // True: each ex-header block keeps its own record bytes. False: both get block 0's record.
    bool own_ex_record;
    // The page that holds the byte behind the record is rebuilt too, even when none of it is there.
    bool rebuilds_page_behind_record;
    // The attribute bits that give a format 1 partition a block map.
    uint32_t format1_map_bits;
    // The host is told to apply the selection after every step, not only after the partitions.
    bool applies_often;
    // The partitions and maps go to the debug console.
    bool debug_lines;
};

struct Partition {
    uint32_t start = kNoBlock;
    uint32_t size = 0;
    uint32_t attribute = 0;
    uint32_t max_blocks = 0;

    bool Has(uint32_t bits) const { return (attribute & bits) != 0; }
    // Wider than a block number: a partition that is not used ends past any device.
    uint64_t End() const { return uint64_t{start} + size; }
    uint32_t Last() const { return start + size - 1; }
};

struct ExHeader {
    uint32_t block0 = 0;
    uint32_t block1 = 0;
    uint32_t addr = 0;                             // in the main data of the block
    std::array<uint8_t, kExRecordBytes> record{};  // block0's, in the 8-bit order
    // The main area of the image's boot page, whose check words the scheme changes: a page that was
    // read back already holds one socket's.
    std::vector<uint8_t> boot_page;
};

struct Fdm5Region {
    uint32_t first = 0;        // image block of the header
    uint32_t table_block = 0;  // image block of the mapping table
    uint32_t groups = 0;
    uint32_t data_blocks = 0;
    uint32_t reserve_start = 0;
    uint32_t table_bytes = 0;  // of the mapping table
    bool on_first_disk = false;
    std::vector<uint32_t> entries;

    uint32_t End() const { return table_block + 1 + data_blocks; }
};

struct Layout {
    uint32_t format = 0;  // "Feature set" & 3
    bool fdm5 = false;
    bool spare_v2 = false;
    uint32_t map_table_offset = 0;

    std::array<Partition, kMostPartitions> partitions{};  // from `num_partitions` on unused
    uint32_t num_partitions = 0;
    uint32_t num_code = 0;
    std::optional<uint32_t> uimage;     // format 1, with a B-image
    std::optional<ExHeader> ex_header;  // format 1

    bool fs_exist = false;
    uint32_t fs_start_l = 0;  // the device's block count without a file system
    uint32_t fs_start_p = 0;
    uint32_t fs_blocks_p = 0;
    uint32_t logical_blocks = 0;  // L
    uint32_t region_count = 0;

    // FDM 4
    std::vector<uint32_t> placement;
    std::vector<uint8_t> pattern_page;  // as the image has it

    // FDM 5
    std::vector<Fdm5Region> regions;
    std::vector<uint32_t> code_table;

    mtk::PatternRegions Fdm4Regions() const { return {fs_start_p, region_count}; }
    uint32_t S0() const { return partitions[0].start; }
    const Partition& LastCode() const { return partitions[num_code - 1]; }
    // The block behind the file system's last block in the image, 0 without one.
    uint32_t FsEnd() const;
};

struct Geometry {
    uint32_t dev_blocks;
    uint32_t img_blocks;
    uint32_t pages_per_blk;
    uint32_t main_bytes;
    uint32_t spare_bytes;
    uint32_t word_bytes;

    uint64_t PageBytes() const { return uint64_t{main_bytes} + spare_bytes; }
    uint64_t BlockBytes() const { return PageBytes() * pages_per_blk; }
    bool IsLarge() const { return main_bytes == 2048; }
};

// Raises ERR_ALG_CONFIG for what the layout cannot hold, naming the value and what would fit.
Layout ReadLayout(const Geometry& geometry, const Variant& variant);

}  // namespace wct
