#include "bbm/BBMgr_Skip.h"

#include <algorithm>

#include "bbm/SchemeRegistry.h"

BBMgr_Skip::~BBMgr_Skip() {
    DebugPrint("BBMgr_Skip: dtor\n");
}

SocketBlocks BBMgr_Skip::BlockNumTranslate(uint32_t logical, uint32_t start) {
    return SkipOnAllSockets(logical, start, 209);
}

uint32_t BBMgr_Skip::NumBlocksProgGet() {
    return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max);
}

static const RegisterScheme<BBMgr_Skip, 0x01> registration("Skip Bad Blocks");
