// Zones of exactly 1,000 logical blocks; see Zones.h.
#include "bbm/SchemeRegistry.h"
#include "bbm/skip/Zones.h"

namespace {

class BBMgr_2_1000_LogBlock_Skip : public skipping::Zones {
public:
    BBMgr_2_1000_LogBlock_Skip(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : Zones(params, bb_mark_offset, {.extra_blocks = 0, .too_small_site = 226, .overrun_site = 335}) {}
    ~BBMgr_2_1000_LogBlock_Skip() override { DebugPrint("BBMgr_2_1000_LogBlock_Skip: dtor\n"); }
};

const RegisterScheme<BBMgr_2_1000_LogBlock_Skip, 0x36> registration("1000 Logical Block Skip 2.0");

}  // namespace
