// The Monahans relocation table in the last page of block 0 (RelocTableScheme.cpp), for chips that
// compute their own check codes except in the first "OMAP ECC Block Cnt" blocks. If block 0 is one of
// those, the table gets the controller's 6-byte code.
#include "bbm/SchemeRegistry.h"
#include "bbm/bootarea/MonahansScheme.h"

namespace {

class BBMgr_Monahans_InternalECC_V2 : public MonahansScheme {
public:
    using MonahansScheme::MonahansScheme;
    ~BBMgr_Monahans_InternalECC_V2() override { DebugPrint("BBMgr_Monahans_InternalECC_V2: dtor\n"); }

    void Initialize() override { InitializeAs("BBMgr_Monahans_InternalECC_V2", kPoolSizeSetting); }
    uint8_t QueryExpOnChipECCState(uint32_t blk) override { return UsesChipCode(blk) ? kAllSockets : 0; }

private:
    void ReadSettings() override {
        m_omap_ecc_blk_cnt = static_cast<int32_t>(Setting("OMAP ECC Block Cnt").value_or(1));
        MonahansScheme::ReadSettings();
    }

    bool UsesChipCode(uint32_t blk) const { return static_cast<int32_t>(blk) >= m_omap_ecc_blk_cnt; }

    void ProtectSector(Bytes page, uint32_t sector) const override {
        UsesChipCode(0) ? LeaveRoomForChipCode(page, sector) : PutMonahansCode(page, sector);
    }

    int32_t m_omap_ecc_blk_cnt = 1;
};

const RegisterScheme<BBMgr_Monahans_InternalECC_V2, 0xE9> registration("Monahans with InternalECC V2");

}  // namespace
