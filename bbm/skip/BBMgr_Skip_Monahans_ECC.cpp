// Plain skipping. Despite the name it computes no check code: the image brings its own.
#include "bbm/SchemeRegistry.h"
#include "bbm/skip/PlainSkip.h"

namespace {

class BBMgr_Skip_Monahans_ECC : public skipping::PlainSkip {
public:
    BBMgr_Skip_Monahans_ECC(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : PlainSkip(params, bb_mark_offset, 239) {}
    ~BBMgr_Skip_Monahans_ECC() override { DebugPrint("BBMgr_Skip_Monahans_ECC: dtor\n"); }
};

const RegisterScheme<BBMgr_Skip_Monahans_ECC, 0xC0> registration("Skip With Monahans ECC");

}  // namespace
