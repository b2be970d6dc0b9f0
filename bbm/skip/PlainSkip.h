// The placement of "Skip Bad Blocks" for the schemes that report an overrun under a file and line of
// their own, and the checks that several of them make.
#pragma once

#include "bbm/BadBlockMgr.h"

namespace skipping {

class PlainSkip : public BadBlockMgr {
public:
    SocketBlocks BlockNumTranslate(uint32_t logical) override { return BlockNumTranslate(logical, 0); }
    uint32_t NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    // Blocks below `start` stay where they are.
    virtual SocketBlocks BlockNumTranslate(uint32_t logical, uint32_t start) {
        return SkipOnAllSockets(logical, start, m_overrun_site);
    }

protected:
    PlainSkip(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset, ErrorSite overrun_site)
        : BadBlockMgr(params, bb_mark_offset), m_overrun_site(overrun_site) {}

    // These raise ERR_ALG_CONFIG.
    void RequireKnownBusWidth(ErrorSite site) const;
    void RequireLargePages(ErrorSite site) const;
    [[noreturn]] static void RefuseBusWidth(ErrorSite site);

private:
    ErrorSite m_overrun_site;
};

// Like MarkCodesAt, but the end code stands at `end`, whatever else was to go there.
BBmark_code_list MarkCodesUpTo(uint32_t end, BBMARK_CODE_E code, std::initializer_list<uint32_t> positions);

}  // namespace skipping
