#include "bbm/BBMgr_Qualcomm.h"

#include "bbm/SchemeRegistry.h"

BBMgr_Qualcomm::~BBMgr_Qualcomm() {
    DebugPrint("BBMgr_Qualcomm: dtor\n");
}

static const RegisterScheme<BBMgr_Qualcomm, 0x06> registration("Qualcomm MSM6100 style");
