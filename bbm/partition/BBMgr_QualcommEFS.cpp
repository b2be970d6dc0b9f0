#include "bbm/partition/BBMgr_QualcommEFS.h"

#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"

BBMgr_QualcommEFS::BBMgr_QualcommEFS(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
    : EfsLayout(params, bb_mark_offset, 129) {}

BBMgr_QualcommEFS::~BBMgr_QualcommEFS() {
    DebugPrint("BBMgr_QualcommEFS: dtor\n");
}

bool BBMgr_QualcommEFS::JudgeSocket(uint32_t socket) {
    if (IsListed(m_bad_blk_list[socket], m_efs_dev_start))
        return ReportSocket(socket, "Device FS Start block is bad on DUT %d.", OperatorNumber(socket));
    return EfsLayout::JudgeSocket(socket);
}

static const RegisterScheme<BBMgr_QualcommEFS, 0x09> registration("Qualcomm MSM6100 EFS style");
