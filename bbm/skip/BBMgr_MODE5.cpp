// A bad-block table with a 16-bit count in the first good block, then the image; see Techsonic.h.
// The last logical block, which is the table's, is programmed whatever the host had selected.
#include "bbm/SchemeRegistry.h"
#include "bbm/skip/Techsonic.h"

namespace {

class BBMgr_MODE5 : public skipping::Techsonic {
public:
    BBMgr_MODE5(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : Techsonic(params, bb_mark_offset,
                    {.signature = "NAND002GMODE5", .count_bytes = 2, .page_range_site = 189}) {}
    ~BBMgr_MODE5() override { DebugPrint("BBMgr_MODE5: dtor\n"); }

    void Initialize() override {
        Techsonic::Initialize();
        if (const uint32_t blocks = NumBlocksProgGet(); blocks > 0) {
            m_api_p->BlockSelSet(BLOCK_SEL_PROG, blocks - 1, true);
            m_api_p->BlockSelSet(BLOCK_SEL_ERASE, blocks - 1, true);
        }
        m_api_p->BlockSelApply();
    }
};

const RegisterScheme<BBMgr_MODE5, 0x48> registration("Techsonic Mode5 style");

}  // namespace
