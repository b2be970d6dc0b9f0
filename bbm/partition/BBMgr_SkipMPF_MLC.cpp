// Sixteen ascending partitions for MLC devices, whose pages can be programmed only once: a blank
// image page is left erased for the product to use. It is still verified.
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/QmpScheme.h"

namespace {

constexpr QmpVariant kVariant{
    .missing_setting = 276, .end_too_high = 283, .unknown_width = 411, .map = {.assertions = 542}};

class BBMgr_SkipMPF_MLC : public QmpScheme {
public:
    BBMgr_SkipMPF_MLC(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : QmpScheme(params, bb_mark_offset, kVariant) {}
    ~BBMgr_SkipMPF_MLC() override { DebugPrint("BBMgr_SkipMPF_MLC: dtor\n"); }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        const ConstBytes bytes = ImagePage(blk, page, img);
        if (Host().CurOpGet() != AlgorithmTypes::PROGRAM || !IsBlank(bytes)) return PageData::Common(bytes);
        DebugPrint("Page Skip on Blk = %d, Page = %d\n", blk, page);
        return PageData::None();
    }
};

const RegisterScheme<BBMgr_SkipMPF_MLC, 0x99> registration("Multiple Parition Skip for MLC");

}  // namespace
