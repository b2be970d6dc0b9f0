// The Monahans relocation table in the last page of block 0 (RelocTableScheme.cpp), for chips that
// compute their own check codes in every block.
#include "bbm/SchemeRegistry.h"
#include "bbm/bootarea/MonahansScheme.h"

namespace {

class BBMgr_Monahans_InternalECC : public MonahansScheme {
public:
    using MonahansScheme::MonahansScheme;
    ~BBMgr_Monahans_InternalECC() override { DebugPrint("BBMgr_Monahans_InternalECC: dtor\n"); }

    void Initialize() override { InitializeAs("BBMgr_Monahans_InternalECC", kPoolSizeSetting); }
    uint8_t QueryExpOnChipECCState(uint32_t /*blk*/) override { return kAllSockets; }

private:
    void ProtectSector(Bytes page, uint32_t sector) const override { LeaveRoomForChipCode(page, sector); }
};

const RegisterScheme<BBMgr_Monahans_InternalECC, 0xE6> registration("Monahans with InternalECC");

}  // namespace
