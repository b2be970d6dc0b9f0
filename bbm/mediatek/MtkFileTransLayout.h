// The layout of a file-translation image, as sixteen groups of "MTK Partition n" settings describe it,
// and the placement table that the image carries behind its file-system area. Both are read once and
// checked here; nothing later reads a setting or the table again.
//
// The partitions in front of the first one with CodeFlag 0 hold code. That one is the file-system
// area (FS area): whole regions of 256 physical blocks from its Start, as Mtk4PatternBlocks.h tells.
// The image holds, in its blocks:
//
//   0 .. F - 1               the code partitions, and whatever lies between them
//   F .. F + L - 1           the L file-system blocks
//   F + L .. F + L + R - 1   one pattern block for each of the R regions
//   F + L + R                the placement table, never programmed: FS block i goes to the region
//                            whose capacity, summed over the regions up to it, first exceeds value i
//
// F is the device's block count when there is no FS area.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bbm/mediatek/Mtk4PatternBlocks.h"
#include "include/Sockets.h"
#include "platform/HostBuffer.h"

namespace mtk {

constexpr uint32_t kFileTransPartitions = 16;

// One group of partition settings. Start 0xFFFFFFFF marks a partition that is not used.
struct FileTransPartition {
    uint32_t start = kNoBlock;
    uint32_t size = 0;
    uint32_t code_flag = 0;
    uint32_t map_flag = 0;    // 1: the partition's first block carries its block map
    uint32_t max_blocks = 0;  // the room the partition may take on the device; 0 for none

    bool IsPartitionUsed() const { return start != kNoBlock; }
    uint64_t End() const { return uint64_t{start} + size; }
    // The block behind the data, and the last one of it.
    uint32_t Last() const { return start + size - 1; }
};

// How a scheme names and reads its partition settings.
struct FileTransSettings {
    const char* map_flag;  // "MFlag", "MRFlag"
    bool has_max_blocks;   // a fifth setting, "Max blocks"
    // Where the number of file-system blocks comes from: the FS partition's map flag or its Max blocks.
    bool fs_blocks_from_max;
};

struct FileTransLayout {
    std::array<FileTransPartition, kFileTransPartitions> partitions{};
    uint32_t code_parts = 0;  // C
    uint32_t fs_start = 0;    // F
    uint32_t fs_blocks = 0;   // L
    uint32_t regions = 0;     // R
    bool fs_valid = false;

    uint32_t PatternLogical(uint32_t region) const { return fs_start + fs_blocks + region; }
    // The block behind the last pattern block, which holds the placement table.
    uint32_t FsEnd() const { return fs_start + fs_blocks + regions; }
    PatternRegions Regions() const { return {fs_start, regions}; }
    PatternRegion Region(uint32_t r) const { return Regions().At(r); }
    uint32_t FsRoom() const { return Regions().Room(); }
    bool IsPatternBlock(uint32_t logical) const {
        return fs_valid && logical >= PatternLogical(0) && logical < FsEnd();
    }
};

// Reads all partition settings, finds the FS area and checks what the layout cannot hold; each fault
// raises ERR_ALG_CONFIG.
FileTransLayout ReadFileTransLayout(const FileTransSettings& settings, uint32_t dev_blocks);

// The placement values, one for each FS block, read from `offset` in the image. Values are little-endian;
// on a 16-bit bus the image holds each of their pairs of bytes exchanged.
HostBuffer<uint32_t> ReadPlacementTable(const FileTransLayout& layout, uint64_t offset, uint32_t bus_bits);

}  // namespace mtk
