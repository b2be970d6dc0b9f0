// Plain skipping; blocks 0 to 9 must be good. Under this id StdNand also writes the product's own mark
// into every bad block (StdNand::MarkBadBlock).
#include "bbm/SchemeRegistry.h"
#include "bbm/skip/GoodRangeSkip.h"

namespace {

constexpr uint32_t kGoodBlocks = 10;

class BBMgr_Skip_Inventec : public skipping::GoodRangeSkip {
public:
    BBMgr_Skip_Inventec(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : GoodRangeSkip(params, bb_mark_offset,
                        {.name = "BBMgr_Skip_Inventec", .not_initialized_site = 235, .overrun_site = 370}) {}
    ~BBMgr_Skip_Inventec() override { DebugPrint("BBMgr_Skip_Inventec: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        RequireLargePages(166);
        m_rgb_count = kGoodBlocks;
        BuildMarkCodes(MARK_LOW_OR, {5, 21, 37, 53}, 201);
    }
};

const RegisterScheme<BBMgr_Skip_Inventec, 0x58> registration("Skip_Inventec");

}  // namespace
