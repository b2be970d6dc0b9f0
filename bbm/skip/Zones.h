// Zones of 1,024 physical blocks that hold 1,000 logical blocks each. Bad blocks are skipped within
// their zone, so they never move the zones above. Blocks behind the last whole zone form a partial one,
// which has no reserve.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm/skip/SkipRun.h"

namespace skipping {

class Zones : public BadBlockMgr {
public:
    void Initialize() override;
    SocketBlocks BlockNumTranslate(uint32_t logical) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;

protected:
    static constexpr uint32_t kZoneBlocks = 1024;

    struct Variant {
        uint32_t extra_blocks;  // logical blocks that zone 0 holds beyond its 1,000
        ErrorSite too_small_site;
        ErrorSite overrun_site;
    };

    Zones(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset, const Variant& variant)
        : BadBlockMgr(params, bb_mark_offset), m_zones(m_dev_blocks / kZoneBlocks), m_variant(variant) {}

    // Reports a socket on which a block to be programmed leaves its zone or the device. Answers like
    // ReportSocket.
    virtual bool JudgeSocket(uint32_t socket);

    uint32_t m_zones;  // the whole ones

private:
    SkipRun RunOf(uint32_t zone);

    Variant m_variant;
};

}  // namespace skipping
