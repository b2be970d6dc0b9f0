// One socket's bad blocks, and the rules that step around them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "include/Sockets.h"

struct BadBlkTable {
    uint32_t blk;
    uint32_t info = 0;  // the scheme's to use, typically for the replacement block
};

using BadBlockList = std::span<const BadBlkTable>;

bool IsListed(BadBlockList bad, uint32_t block);

// These two inline: every block that is programmed or verified is placed by them on each socket.

// The listed blocks from `first` to `last`, both included.
inline uint32_t CountListed(BadBlockList bad, uint32_t first, uint32_t last) {
    return std::ranges::count_if(
        bad, [&](const BadBlkTable& entry) { return entry.blk >= first && entry.blk <= last; });
}

// The skip rule: `block` moved up by one for every bad block from `start` to where it lands.
// Blocks below `start` stay. The result may lie past the end of the device. Every move may pass
// further bad blocks, so it counts again over the stretch just covered.
inline uint32_t SkipUp(BadBlockList bad, uint32_t block, uint32_t start = 0) {
    while (const uint32_t passed = CountListed(bad, start, block)) {
        if (passed >= kNoBlock - block) return kNoBlock;
        start = block + 1;
        block += passed;
    }
    return block;
}

// The same downward from `top`. Below block 0 the result wraps, and so lies past any device.
uint32_t SkipDown(BadBlockList bad, uint32_t block, uint32_t top);

// The first good block at or above, and at or below, `block`.
inline uint32_t NextGoodBlock(BadBlockList bad, uint32_t block) {
    return SkipUp(bad, block, block);
}

inline uint32_t PreviousGoodBlock(BadBlockList bad, uint32_t block) {
    return SkipDown(bad, block, block);
}

// Hands out the good blocks from `first` up to but excluding `end`, from one side or the other.
class ReplacementPool {
public:
    enum class From { kBottom, kTop };

    ReplacementPool(BadBlockList bad, uint32_t first, uint32_t end, From side)
        : m_bad(bad), m_first(first), m_end(end), m_side(side) {}

    // kNoBlock once the pool is used up.
    uint32_t Take();

private:
    BadBlockList m_bad;
    uint32_t m_first;
    uint32_t m_end;
    From m_side;
};

// For lists whose `info` holds the replacement: that block if `block` is listed, else `block`.
uint32_t ReplacementOf(BadBlockList bad, uint32_t block);
