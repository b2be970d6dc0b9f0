// Plain skipping; pages 2 to 5, 126 and 127 of the first block stay erased.
#include "bbm/SchemeRegistry.h"
#include "bbm/skip/MlcSkip.h"

namespace {

class BBMgr_Skip_MLC : public skipping::MlcSkip {
public:
    BBMgr_Skip_MLC(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : MlcSkip(params, bb_mark_offset, kMlcPages, 239) {}
    ~BBMgr_Skip_MLC() override { DebugPrint("BBMgr_Skip_MLC: dtor\n"); }
};

const RegisterScheme<BBMgr_Skip_MLC, 0x62> registration("Skip Bad Blocks for MLC");

}  // namespace
