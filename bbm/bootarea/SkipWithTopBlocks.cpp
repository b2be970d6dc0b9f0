#include "bbm/bootarea/SkipWithTopBlocks.h"

#include <algorithm>

void SkipWithTopBlocks::MapBlocks(uint32_t top_blocks) {
    m_blk_map.Clear();
    for (uint32_t logical = 0; logical < m_dev_blocks - m_blk_bad_max; ++logical)
        m_blk_map.Set(logical, BlockNumTranslate(logical, 0));

    for (const uint32_t socket : kSockets) {
        for (uint32_t logical = m_dev_blocks - top_blocks; logical < m_dev_blocks; ++logical) {
            // Running out of good blocks must not read as kNoBlock, which would pass unnoticed.
            const uint32_t physical = SkipDown(m_bad_blk_list[socket], logical, m_dev_blocks - 1);
            m_blk_map.Set(socket, logical, std::min(physical, m_dev_blocks));
        }
    }
}

bool SkipWithTopBlocks::RefuseCrowdedSockets() {
    return RefuseMisplacedSockets(
        [&](uint32_t socket, uint32_t logical) { return m_blk_map.Get(socket, logical); });
}
