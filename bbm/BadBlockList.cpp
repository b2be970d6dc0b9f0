#include "bbm/BadBlockList.h"

#include <algorithm>

bool IsListed(BadBlockList bad, uint32_t block) {
    return std::ranges::find(bad, block, &BadBlkTable::blk) != bad.end();
}

uint32_t SkipDown(BadBlockList bad, uint32_t block, uint32_t top) {
    while (const uint32_t passed = CountListed(bad, block, top)) {
        if (passed > block) return block - passed;
        top = block - 1;
        block -= passed;
    }
    return block;
}

uint32_t ReplacementPool::Take() {
    while (m_first < m_end) {
        const uint32_t block = m_side == From::kBottom ? m_first++ : --m_end;
        if (!IsListed(m_bad, block)) return block;
    }
    return kNoBlock;
}

uint32_t ReplacementOf(BadBlockList bad, uint32_t block) {
    const auto entry = std::ranges::find(bad, block, &BadBlkTable::blk);
    return entry == bad.end() ? block : entry->info;
}
