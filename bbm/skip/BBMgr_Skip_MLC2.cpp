// Plain skipping; pages 4 to 9, 126 and 127 of the first block stay erased.
#include "bbm/SchemeRegistry.h"
#include "bbm/skip/MlcSkip.h"

namespace {

class BBMgr_Skip_MLC2 : public skipping::MlcSkip {
public:
    BBMgr_Skip_MLC2(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : MlcSkip(params, bb_mark_offset, kMlc2Pages, 239) {}
    ~BBMgr_Skip_MLC2() override { DebugPrint("BBMgr_Skip_MLC2: dtor\n"); }
};

const RegisterScheme<BBMgr_Skip_MLC2, 0x8A> registration("Skip bad blocks MLC2");

}  // namespace
