// The bad-block table with two bits for each block: block b is in byte b / 4, from bit 2 * (b % 4).
// Where the table, its signature and its check code lie in a page is each scheme's own affair.
#pragma once

#include <string_view>

#include "bbm/BadBlockList.h"
#include "bbm/Fields.h"

namespace Bbt2BitPage {

constexpr std::string_view kMainSignature = "Bbt0";
constexpr std::string_view kMirrorSignature = "1tbB";
constexpr uint8_t kVersion = 1;

constexpr uint32_t kBlocksPerByte = 4;
constexpr uint32_t kBlocksPerSector = kBlocksPerByte * kSectorBytes;
constexpr uint32_t kBad = 0b00;
constexpr uint32_t kGood = 0b11;

// Entries count from the start of `table`.
inline uint32_t Entry(ConstBytes table, uint32_t index) {
    return U8{index / kBlocksPerByte}.Get(table) >> 2 * (index % kBlocksPerByte) & kGood;
}

inline void SetEntry(Bytes table, uint32_t index, uint32_t value) {
    const U8 byte{index / kBlocksPerByte};
    const uint32_t shift = 2 * (index % kBlocksPerByte);
    byte.Put(table, (byte.Get(table) & ~(kGood << shift)) | value << shift);
}

// Enters those of the bad blocks that fall into a piece of the table which starts at `first_block`.
inline void MarkBadBlocks(Bytes table, BadBlockList bad, uint32_t first_block = 0) {
    for (const BadBlkTable& entry : bad) {
        const uint32_t index = entry.blk - first_block;
        if (entry.blk >= first_block && index / kBlocksPerByte < table.size()) SetEntry(table, index, kBad);
    }
}

}  // namespace Bbt2BitPage
