// A bad-block table with an 8-bit count in the first good block, then the image; see Techsonic.h.
#include "bbm/SchemeRegistry.h"
#include "bbm/skip/Techsonic.h"

namespace {

class BBMgr_MODE4 : public skipping::Techsonic {
public:
    BBMgr_MODE4(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : Techsonic(params, bb_mark_offset,
                    {.signature = "NAND128MMODE4", .count_bytes = 1, .page_range_site = 132}) {}
    ~BBMgr_MODE4() override { DebugPrint("BBMgr_MODE4: dtor\n"); }
};

const RegisterScheme<BBMgr_MODE4, 0x35> registration("Techsonic Mode4 style");

}  // namespace
