// A boot area and a file system at a fixed block; see EfsLayout.h. The gap is not programmed, but it has
// blocks, for erasing and reading: those behind the boot area, as far as the device start.
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/EfsLayout.h"

namespace {

class BBMgr_QualcommSkipEFS : public EfsLayout {
public:
    BBMgr_QualcommSkipEFS(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : EfsLayout(params, bb_mark_offset, 135) {}
    ~BBMgr_QualcommSkipEFS() override { DebugPrint("BBMgr_QualcommSkipEFS: dtor\n"); }

private:
    uint32_t PlaceInGap(BadBlockList bad, uint32_t logical) const override {
        const uint32_t block = SkipUp(bad, logical);
        return block < m_efs_dev_start ? block : kNoBlock;
    }
};

const RegisterScheme<BBMgr_QualcommSkipEFS, 0x2B> registration("Qualcomm MSM EFS Skip");

}  // namespace
