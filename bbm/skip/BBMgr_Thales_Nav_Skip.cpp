// Plain skipping under an id of its own.
#include "bbm/SchemeRegistry.h"
#include "bbm/skip/PlainSkip.h"

namespace {

// Block translation and page data are inherited unchanged from PlainSkip; the class adds its
// destructor trace and the site number for the overrun error.
class BBMgr_Thales_Nav_Skip : public skipping::PlainSkip {
public:
    BBMgr_Thales_Nav_Skip(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : PlainSkip(params, bb_mark_offset, 250) {}
    ~BBMgr_Thales_Nav_Skip() override { DebugPrint("BBMgr_Thales_Nav_Skip: dtor\n"); }
};

const RegisterScheme<BBMgr_Thales_Nav_Skip, 0x17> registration("Thales Navigation Skip");

}  // namespace
