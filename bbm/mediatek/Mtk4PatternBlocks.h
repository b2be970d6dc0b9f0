// The file-system area of the FDM 4 style layouts (the file-translation schemes and the WCT schemes
// with FDM 4) is cut into regions of 256 physical blocks, 244 of which count as room for file-system
// blocks. The first good block of each region is its pattern block; the region's file-system blocks
// take the good blocks behind it, and page 0 of the pattern block tells the loader how many bad blocks
// the region has:
//
//   64    u32 LE   the region's bad blocks + 12
//   320   u32 LE   the same again
//
// Everything else of that page is the page it was built from. Its spare area is rebuilt as a pattern
// page, which version 1 also gives the value.
//
// The placement table sends file-system block i to the region whose capacity, the room less the bad
// blocks summed over the regions up to it, first exceeds value i. PlaceFileSystem walks it for one
// socket; each scheme turns a fault into its own event-log text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bbm/BadBlockList.h"
#include "bbm/Fields.h"

namespace mtk {

constexpr uint32_t kRegionBlocks = 256;
constexpr uint32_t kRegionRoom = 244;

constexpr uint32_t kPatternBias = 12;
constexpr Le32 kPatternCount{64};
constexpr Le32 kPatternCountAgain{320};
// The main bytes that a pattern page needs.
constexpr uint32_t kPatternPageBytes = 324;

// Physical blocks `first` up to but excluding `first` + `blocks`.
struct PatternRegion {
    uint32_t first;
    uint32_t blocks;

    uint64_t End() const { return uint64_t{first} + blocks; }
    bool Holds(uint32_t block) const { return block >= first && block < End(); }
};

// `count` regions of kRegionBlocks from physical block `first`.
struct PatternRegions {
    uint32_t first;
    uint32_t count;

    PatternRegion At(uint32_t r) const { return {first + r * kRegionBlocks, kRegionBlocks}; }
    uint32_t Room() const { return count * kRegionRoom; }
};

// The first good block of the region; it may lie behind the region when all of it is bad.
uint32_t PatternBlock(BadBlockList bad, const PatternRegion& region);

// The n-th file-system block of the region, n counted from 1: the n-th good block behind the pattern
// block. It may lie behind the region.
uint32_t RegionDataBlock(BadBlockList bad, const PatternRegion& region, uint32_t n);

// The listed blocks of the region.
uint32_t BadInRegion(BadBlockList bad, const PatternRegion& region);

// What page 0 of the region's pattern block carries.
uint32_t PatternValue(BadBlockList bad, const PatternRegion& region);

// Writes the value twice into a main area in the 8-bit order of the format.
void PutPatternValue(Bytes main, uint32_t value);

// The region that placement value `value` sends a block to: the number of regions whose summed
// capacity it reaches. `capacity` holds those sums.
uint32_t TargetRegion(std::span<const int64_t> capacity, uint32_t value);

// When the walk counts a region's blocks from 1 again. The two families differ only for a table
// that goes back to an earlier region.
enum class Recount {
    kOnLaterRegion,  // file translation: going back counts on
    kOnOtherRegion,  // WCT
};

// One socket's file-system area, as far as the walk got.
struct FsPlaces {
    std::vector<uint32_t> bad_in_region;  // for every region
    std::vector<int64_t> capacity;        // the summed capacities, for every region
    std::vector<uint32_t> pattern;        // the pattern block of region r
    std::vector<uint32_t> data;           // the physical block of file-system block i

    int64_t Total() const { return capacity.empty() ? 0 : capacity.back(); }
};

struct FsFault {
    enum Kind {
        kNoPatternBlock,  // the region is all bad
        kPastLastRegion,  // the block's value reaches past every region's capacity
        kNoRoomInRegion,  // the block lies behind its region
    } kind;
    uint32_t region;    // of kNoPatternBlock, kNoRoomInRegion
    uint32_t fs_block;  // of kPastLastRegion, kNoRoomInRegion
};

// The pattern blocks, then the file-system blocks in the order of the table, up to the first fault.
std::optional<FsFault> PlaceFileSystem(BadBlockList bad, const PatternRegions& regions,
                                       std::span<const uint32_t> placement, Recount recount,
                                       FsPlaces& places);

}  // namespace mtk
