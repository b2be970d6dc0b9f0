// Plain skipping on large-page devices with a range of blocks that must be good. A bad block in the
// range fails its socket as soon as it is reported, with the block's own address.
#pragma once

#include "bbm/skip/PlainSkip.h"

namespace skipping {

class GoodRangeSkip : public PlainSkip {
public:
    int ReportBadBlock(SocketMask mask, uint32_t blk) override;
    // The list is on offer, but without HasSpecialBBmark the factory marks decide.
    const BBmark_code_list* GetSpecialBBmark() override { return &m_bbmark_codes; }

protected:
    struct Variant {
        const char* name;
        ErrorSite not_initialized_site;
        ErrorSite overrun_site;
    };

    GoodRangeSkip(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset, const Variant& variant)
        : PlainSkip(params, bb_mark_offset, variant.overrun_site), m_variant(variant) {}

    // The last step of Initialize. Code and positions are those of an 8-bit device.
    void BuildMarkCodes(BBMARK_CODE_E code, std::initializer_list<uint32_t> positions, ErrorSite width_site);

    uint32_t m_rgb_start = 0;
    uint32_t m_rgb_count = 0;

private:
    bool RefuseSocket(uint32_t socket, uint32_t blk);

    Variant m_variant;
    BBmark_code_list m_bbmark_codes;
};

}  // namespace skipping
