// The n-th image block goes to the n-th good block of each socket. The image is cut so that it fits
// a device with as many bad blocks as are allowed.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_Skip() override;

    SocketBlocks BlockNumTranslate(uint32_t logical) override { return BlockNumTranslate(logical, 0); }
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    // Blocks below `start` stay where they are.
    virtual SocketBlocks BlockNumTranslate(uint32_t logical, uint32_t start);
};
