// Plain skipping for multi-level-cell devices. Blank pages are not programmed, but they are verified.
#include "bbm/SchemeRegistry.h"
#include "bbm/skip/PlainSkip.h"

namespace {

class BBMgr_Skip_MLC3 : public skipping::PlainSkip {
public:
    BBMgr_Skip_MLC3(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : PlainSkip(params, bb_mark_offset, 256) {}
    ~BBMgr_Skip_MLC3() override { DebugPrint("BBMgr_Skip_MLC3: dtor\n"); }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        const ConstBytes data = ImagePage(blk, page, img);
        // Blank pages are held back only while programming. Under any other operation even a blank
        // page goes out as data, so a verify still compares it; testing IsBlank alone would leave
        // it unchecked. A page with data is handed over under every operation.
        if (m_api_p->CurOpGet() != AlgorithmTypes::PROGRAM || !IsBlank(data)) return PageData::Common(data);
        DebugPrint("Page Skip on Blk = %d, Page = %d\n", blk, page);
        return PageData::None();
    }
};

const RegisterScheme<BBMgr_Skip_MLC3, 0x8B> registration("Skip bad blocks MLC3");

}  // namespace
