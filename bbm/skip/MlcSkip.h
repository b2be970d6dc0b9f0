// Plain skipping for multi-level-cell devices, on which some pages of logical block 0 are neither
// programmed nor verified. Reading still takes them.
#pragma once

#include <array>

#include "bbm/skip/PlainSkip.h"

namespace skipping {

class MlcSkip : public PlainSkip {
public:
    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        const PageData data = BadBlockMgr::PageDataGet(blk, page, img);
        return blk == 0 && std::ranges::count(m_withheld, page) > 0 ? PageData::None() : data;
    }

protected:
    static constexpr std::array<uint32_t, 6> kMlcPages{2, 3, 4, 5, 126, 127};
    static constexpr std::array<uint32_t, 8> kMlc2Pages{4, 5, 6, 7, 8, 9, 126, 127};

    MlcSkip(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset, std::span<const uint32_t> withheld,
            ErrorSite overrun_site)
        : PlainSkip(params, bb_mark_offset, overrun_site), m_withheld(withheld) {}

private:
    std::span<const uint32_t> m_withheld;
};

}  // namespace skipping
