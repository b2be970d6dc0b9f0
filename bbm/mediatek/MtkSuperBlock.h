// The super-block pages that the FDM 4.5 scheme (its second layout) and the WCT schemes (formats 1
// and 2) build into the code area: a header page and a space page, which FDM 4.5 calls its entries
// page. Offsets are those of the 8-bit order; numbers are u32, little-endian. Bytes not named keep
// the page's bytes.
//
// Header page:
//   0              "MTK_FOTA_SUPER_BLOCK_HEADER_V01", without a terminator
//
// Space page:
//   4              the count of partitions it is for
//   8 + 12k        slot k, k = 0..9
//   128            two pairs of u32 (first block, last block) of the images that stand between, each
//                  8 bytes 0xFF when there is none
//   144 + 12(k-10) slot k, k = 10..13
//   192            zero bytes up to the sum
//   268            the sum of the 67 words in front of it
//
// A slot: the partition's first block, its last block, and the last block of its room (first + Max
// blocks - 1; without a Max blocks the last block again); 12 zero bytes for no partition.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "include/Bytes.h"

namespace mtk {

constexpr uint32_t kSpaceSlots = 14;

struct SpaceSlot {
    uint32_t first;
    uint32_t last;
    uint32_t room_end;
};

// The slot of a partition whose first and last blocks went to `first` and `last`.
SpaceSlot SlotOf(uint32_t first, uint32_t last, uint32_t max_blocks);

struct BlockPair {
    uint32_t first;
    uint32_t last;
};

// What differs between the schemes.
struct SpacePage {
    uint32_t count = 0;
    std::array<std::optional<SpaceSlot>, kSpaceSlots> slots{};
    std::array<std::optional<BlockPair>, 2> images{};
};

void PutSuperBlockHeader(Bytes main);
void PutSpacePage(Bytes main, const SpacePage& page);

}  // namespace mtk
