// GBBM 2.2 (Gbbm22.h), with its pages built once for each set of devices.
#include "bbm/SchemeRegistry.h"
#include "bbm/ftl/Gbbm22.h"

namespace {

class BBMgr_GBBM22_SMDImageFormat : public xsr::Gbbm22 {
public:
    BBMgr_GBBM22_SMDImageFormat(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : Gbbm22(params, bb_mark_offset) {
        DebugPrint("BBMgr_GBBM22_SMDImageFormat::ctor\n");
    }
    ~BBMgr_GBBM22_SMDImageFormat() override { DebugPrint("BBMgr_GBBM22_SMDImageFormat: dtor\n"); }
};

const RegisterScheme<BBMgr_GBBM22_SMDImageFormat, 0x5F> registration("GBBM v2.2 for SMD Image Format");

}  // namespace
