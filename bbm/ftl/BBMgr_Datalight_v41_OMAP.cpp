// FlashFX Pro 4.1 on OMAP: the layout of 3.0, with spare byte 3 of the map pages cleared. Only the
// first few blocks carry codes from the image; behind them the chip makes
// its own, so their spare areas are not verified.
#include "bbm/SchemeRegistry.h"
#include "bbm/ftl/BBMgr_Datalight_v3.h"
#include "bbm/ftl/FlashFxCommon.h"

namespace {

constexpr U8 kClearedByte{3};

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
public:
    BBMgrDatalight_v41_OMAP(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : BBMgrDatalight_v3(params, bb_mark_offset) {
        DebugPrint("BBMgrDatalight_v41_OMAP construct\n");
    }
    ~BBMgrDatalight_v41_OMAP() override { DebugPrint("BBMgrDatalight_v41_OMAP Destruct()\n"); }

    void Initialize() override {
        DebugPrint("BBMgrDatalight_v41_OMAP Initialize()\n");
        BBMgrDatalight_v3::Initialize();
        m_omap_ecc_blk_cnt = Setting("OMAP ECC Block Cnt").value_or(4);
        // Only for the operator: the scheme stores no code.
        Post("OMAP ECC result store from #%d byte of spare area, 0 based.\n",
             flashfx::EccOffsetSetting(2, m_mainarea_sz_bytes, m_spare_sz_bytes));
    }

    // A negative count means no block.
    uint8_t QueryExpOnChipECCState(uint32_t blk) override {
        return static_cast<int32_t>(blk) < static_cast<int32_t>(m_omap_ecc_blk_cnt) ? 0 : kAllSockets;
    }

private:
    void FillMapSpare(Bytes /*main*/, Bytes spare) const override { kClearedByte.Put(spare, 0x00); }

    uint32_t m_omap_ecc_blk_cnt = 0;
};

const RegisterScheme<BBMgrDatalight_v41_OMAP, 0xD4> registration("FlashFX Pro 4.1 with OMAP");

}  // namespace
