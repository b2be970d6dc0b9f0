// A boot area and a file system at a fixed block; see EfsLayout.h. The start block may be bad, but all
// bad blocks count against the padding, the file system's too.
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/BBMgr_QualcommEFS.h"

namespace {

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
public:
    using BBMgr_QualcommEFS::BBMgr_QualcommEFS;
    ~BBMgr_Qualcomm6280EFS() override { DebugPrint("BBMgr_Qualcomm6280EFS: dtor\n"); }

private:
    bool JudgeSocket(uint32_t socket) override {
        const uint32_t bad = m_bad_blk_list[socket].size();
        return bad > m_efs_dev_delta &&
               ReportSocket(socket, "Reserved block array too small, need:%d blocks on DUT%d \n", bad,
                            OperatorNumber(socket));
    }
};

const RegisterScheme<BBMgr_Qualcomm6280EFS, 0x38> registration("Qualcomm MSM6280 EFS style");

}  // namespace
