// Plain skipping of the image's first "Blocks of Private Area" blocks; the rest is left out.
#include "bbm/SchemeRegistry.h"
#include "bbm/skip/PlainSkip.h"
#include "bbm/skip/SpecialFeature.h"

namespace {

class BBMgr_Skip_PRA : public skipping::PlainSkip {
public:
    BBMgr_Skip_PRA(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : PlainSkip(params, bb_mark_offset, 270) {}
    ~BBMgr_Skip_PRA() override { DebugPrint("BBMgr_Skip_PRA: dtor\n"); }

    void Initialize() override {
        DebugPrint("BBMgr_Skip_PRA::Initialize ()\n");
        BadBlockMgr::Initialize();
        RequireLargePages(144);
        m_private_blocks = skipping::SpecialFeature("Blocks of Private Area", 147);
        // The limit leaves room for the most bad blocks the device may have, since skipping uses
        // up one good block for each. With 1024 blocks and a maximum of 20, a setting of 1004
        // passes and 1005 raises.
        if (m_private_blocks > m_dev_blocks - m_blk_bad_max)
            Raise(ERR_ALG_CONFIG, 149, "the value of 'Blocks of Private Area' is over range!");
        DebugPrint("Blocks of Private Area=#%d\n", m_private_blocks);
    }

    // The smaller count wins: with 100 private blocks, an image of 500 blocks is cut to 100 and
    // one of 60 stays at 60. Before Initialize has read the setting the count is 0.
    uint32_t NumBlocksProgGet() override { return std::min(m_img_blocks, m_private_blocks); }

private:
    uint32_t m_private_blocks = 0;
};

const RegisterScheme<BBMgr_Skip_PRA, 0x6B> registration("Skip Bad Blocks within PrivateArea");

}  // namespace
