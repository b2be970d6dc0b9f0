// Plain skipping; the blocks of the "Required good block area" must be good, and the job must name it.
#include "bbm/SchemeRegistry.h"
#include "bbm/skip/GoodRangeSkip.h"
#include "bbm/skip/SpecialFeature.h"

namespace {

class BBMgr_Skip_RGB : public skipping::GoodRangeSkip {
public:
    BBMgr_Skip_RGB(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : GoodRangeSkip(params, bb_mark_offset,
                        {.name = "BBMgr_Skip_RGB", .not_initialized_site = 228, .overrun_site = 367}) {}
    ~BBMgr_Skip_RGB() override { DebugPrint("BBMgr_Skip_RGB: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        RequireLargePages(168);
        // Start and count come from the job and form the range that ReportBadBlock tests, so both
        // must be set before the first bad block is reported.
        m_rgb_start = skipping::SpecialFeature(m_spec_func_needed_good_blk_start, 172);
        m_rgb_count = skipping::SpecialFeature(m_spec_func_needed_good_blk_size, 174);
        DebugPrint("RequiredGood Block start=#%d, Number of Required good block=#%d\n", m_rgb_start,
                   m_rgb_count);
        // This stays last because ReportBadBlock takes an empty code list to mean that Initialize
        // has not finished. Position 5 applies to 8-bit devices only; on a wider bus the list is
        // built from word 0 with MARK_WORD_AND.
        BuildMarkCodes(MARK_LOW_AND, {5}, 199);
    }
};

const RegisterScheme<BBMgr_Skip_RGB, 0x5E> registration("Skip with Required Good Blocks");

}  // namespace
