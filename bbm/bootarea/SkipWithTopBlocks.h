// The placement of schemes that keep a structure in the highest good blocks: the data skips upward from
// block 0, and the last few logical blocks skip downward from the end of the device. The logical blocks
// in between, which make room for the bad ones, have no place.
#pragma once

#include "bbm/BBMgr_Skip.h"
#include "bbm/SocketBuffers.h"

class SkipWithTopBlocks : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;

    SocketBlocks BlockNumTranslate(uint32_t logical) override { return m_blk_map.Translate(logical); }
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }

protected:
    // Fresh maps for a device of at least `top_blocks`, and at least m_blk_bad_max, blocks.
    void MapBlocks(uint32_t top_blocks);
    // With many bad blocks the two ends meet. Answers like BadBlocksReadNotify.
    bool RefuseCrowdedSockets();

    BlockMaps m_blk_map;
};
