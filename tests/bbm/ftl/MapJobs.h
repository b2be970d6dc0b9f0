// Small jobs for the FlashFX and PocketMory schemes, and the pages expected of them.
#pragma once

#include "tests/support/Support.h"

namespace test::maps {

constexpr uint32_t kFfx30 = 0x4C;
constexpr uint32_t kFfx41 = 0xD2;
constexpr uint32_t kFfx41Omap = 0xD4;
constexpr uint32_t kFfxMarvel = 0x8E;
constexpr uint32_t kTiLoader = 0x8D;
constexpr uint32_t kFfx33 = 0xCE;
constexpr uint32_t kFfx33Bcm = 0xD0;
constexpr uint32_t kPocketMory = 0x6F;

// Blocks 250 to 255 are reserved. A 3.0 scheme programs image blocks 0 to 5, then the map.
constexpr Geometry kFfxLarge{.blocks = 256, .pages_per_block = 2, .max_bad_blocks = 6, .image_blocks = 12};
constexpr Geometry kFfxSmall{.blocks = 256,
                             .pages_per_block = 2,
                             .main_bytes = 512,
                             .spare_bytes = 16,
                             .max_bad_blocks = 6,
                             .image_blocks = 12};

inline Job FfxJob(uint32_t scheme, const Geometry& geometry, const std::vector<Blocks>& bad = {{}}) {
    return SchemeJob(scheme, geometry, 12, bad);
}

// Image 1 in blocks 0 and 1, image 2 in 3 and 4, one block of padding behind each, and a file system
// from block 6 whose page declares blocks 251 to 255 reserved. Its blocks 6 to 9 are programmed.
Job TiJob(Geometry geometry, const std::vector<Blocks>& bad = {{}});

// A bank of 32 blocks: 0 plain, 1 TOC with 2 and 3 to move to, 4 and 5 pairs with room up to 9,
// 10 to 13 data, 14 to 17 contexts, 18 to 21 reserved, 22 to 29 data, 30 and 31 padding.
// Only page 0 of blocks 0, 1, 4, 5, 10 to 13 and 22 to 29 of each bank holds data.
constexpr Geometry kOneBank{.blocks = 32, .pages_per_block = 2, .max_bad_blocks = 8};
constexpr Geometry kTwoBanks{.blocks = 64, .pages_per_block = 2, .max_bad_blocks = 8};
constexpr uint32_t kContextsInPairs = 0x00010000;
Job PocketMoryJob(const Geometry& geometry, uint32_t option, const std::vector<Blocks>& bad = {{}});

constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kBad = 0x7FFFFFFE;
constexpr uint32_t kMap = 0x7FFFFFFF;
constexpr uint32_t kFor = 0x80000000;  // | the block replaced

void Put(ByteVector& page, size_t offset, ConstBytes bytes);
ByteVector LittleEndian(const Blocks& values, uint32_t width = 4);

// Copy 0 of a 3.0 map page in 8-bit order; `header` is bytes 8 to 29.
ByteVector BlockMapPage(const Geometry& geometry, const char* header, const Blocks& entries);
// The entries of a map, from the top block down, on an 8-bit device.
testing::AssertionResult HasEntries(Programmer& programmer, uint32_t socket, uint32_t block,
                                    const Blocks& entries, uint32_t offset = 32);

}  // namespace test::maps
