// The file-system area of the FDM 4 style layouts is cut into regions. The first good block of each
// region is its pattern block; the region's file-system blocks take the good blocks behind it, and page
// 0 of the pattern block tells the loader how many bad blocks the region has:
//
//   64    u32 LE   the region's bad blocks + 12
//   320   u32 LE   the same again
//
// Everything else of that page is the page it was built from. Its spare area is rebuilt as a pattern
// page, which version 1 also gives the value.
#pragma once

#include <cstdint>

#include "bbm/BadBlockList.h"
#include "bbm/Fields.h"

namespace mtk {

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

// The first good block of the region; it may lie behind the region when all of it is bad.
uint32_t PatternBlock(BadBlockList bad, const PatternRegion& region);

// The n-th file-system block of the region, n counted from 1: the n-th good block behind the pattern
// block. It may lie behind the region.
uint32_t RegionDataBlock(BadBlockList bad, const PatternRegion& region, uint32_t n);

// What page 0 of the region's pattern block carries.
uint32_t PatternValue(BadBlockList bad, const PatternRegion& region);

// Writes the value twice into a main area in the 8-bit order of the format.
void PutPatternValue(Bytes main, uint32_t value);

}  // namespace mtk
