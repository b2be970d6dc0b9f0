// GBBM 2.2 (Gbbm22.h). Its pages lie in the host's work space, and are built again whenever a pass
// over the image begins.
#include "bbm/SchemeRegistry.h"
#include "bbm/ftl/Gbbm22.h"

namespace {

class BBMgr_GBBM22_AMAX : public xsr::Gbbm22 {
public:
    BBMgr_GBBM22_AMAX(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : Gbbm22(params, bb_mark_offset) {
        DebugPrint("BBMgr_GBBM22_AMAX::ctor\n");
    }
    ~BBMgr_GBBM22_AMAX() override { DebugPrint("BBMgr_GBBM22_AMAX: dtor\n"); }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        if (blk == 0 && page == 0) PCBBufferGenerate();
        return Gbbm22::PageDataGet(blk, page, img);
    }
};

const RegisterScheme<BBMgr_GBBM22_AMAX, 0x70> registration("AMAX GBBM v2.2");

}  // namespace
