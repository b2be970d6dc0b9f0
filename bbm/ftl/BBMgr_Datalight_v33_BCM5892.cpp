// FlashFX Pro 3.3, with the BCM5892's software ECC in the spare area of the map pages. In 8-bit order,
// over the image's own spare bytes:
//
//                                      512-byte pages   2,048-byte pages
//   42 64 D9 12                        0                2
//   0F                                 4                1
//   three code bytes for each sector   8                32       or "ECC store from"
//   behind them two code bytes, over   bytes 0 to 7     bytes 0 to 31
#include "bbm/SchemeRegistry.h"
#include "bbm/ecc/Hamming.h"
#include "bbm/ftl/BBMgr_Datalight_v33.h"
#include "bbm/ftl/FlashFxCommon.h"

namespace {

struct SpareLayout {
    uint32_t main_bytes;
    Be32 signature;
    U8 status;
    uint32_t covered_bytes;
};

constexpr std::array kLayouts{SpareLayout{512, {0}, {4}, 8}, SpareLayout{2048, {2}, {1}, 32}};
constexpr uint32_t kSignature = 0x4264D912;
constexpr uint8_t kStatus = 0x0F;
constexpr uint32_t kSpareCodeBytes = 2;

// So few bytes need only the lowest eight of the odd, and of the even parities.
uint32_t SpareCode(ConstBytes covered) {
    const uint32_t parities = ecc::NANDCalcSwEcc(covered);
    return ~((parities & 0xFF) | (parities >> 12 & 0xFF) << 8);
}

class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
public:
    BBMgrDatalight_v33_BCM5892(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : BBMgrDatalight_v33(params, bb_mark_offset) {
        DebugPrint("BBMgrDatalight_v33_BCM5892 construct\n");
    }
    ~BBMgrDatalight_v33_BCM5892() override { DebugPrint("BBMgrDatalight_v33_BCM5892 Destruct()\n"); }

    void Initialize() override {
        DebugPrint("BBMgrDatalight_v33_BCM5892 Initialize()\n");
        BBMgrDatalight_v33::Initialize();
        m_ecc_from = flashfx::EccOffsetSetting(m_mainarea_sz_bytes == 512 ? 8 : 32, m_mainarea_sz_bytes,
                                               m_spare_sz_bytes);
        Post("ECC result store from #%d byte of spare area, 0 based.\n", m_ecc_from);
        if (const SpareLayout* layout = Layout()) CheckCodesFit(*layout);
    }

private:
    const SpareLayout* Layout() const {
        const auto* layout = std::ranges::find(kLayouts, m_mainarea_sz_bytes, &SpareLayout::main_bytes);
        return layout != kLayouts.end() ? layout : nullptr;
    }

    uint32_t NumSectors() const { return m_mainarea_sz_bytes / kSectorBytes; }
    Le24 SectorCodeField(uint32_t sector) const { return Le24{m_ecc_from}.At(sector); }
    Le16 SpareCodeField() const { return {SectorCodeField(NumSectors()).offset}; }

    void CheckCodesFit(const SpareLayout& layout) const {
        const uint32_t needed = std::max(SpareCodeField().offset + kSpareCodeBytes, layout.covered_bytes);
        if (needed <= m_spare_sz_bytes) return;
        Raise(ERR_ALG_CONFIG, __LINE__, "ECC stored from byte %u needs a spare area of %u bytes; it has %u",
              m_ecc_from, needed, m_spare_sz_bytes);
    }

    void FinishMapPage(Bytes page) override {
        const SpareLayout* layout = Layout();
        if (layout == nullptr) Raise(ERR_ALG_CONFIG, __LINE__, "Page size note supported yet!\n");
        BBMgr_SwapEndian(page);
        const Bytes spare = page.subspan(m_mainarea_sz_bytes);
        layout->signature.Put(spare, kSignature);
        layout->status.Put(spare, kStatus);
        for (uint32_t k = 0; k < NumSectors(); ++k)
            SectorCodeField(k).Put(spare, ~ecc::NANDCalcSwEcc(Sector(page, k)));
        SpareCodeField().Put(spare, SpareCode(spare.first(layout->covered_bytes)));
        BBMgr_SwapEndian(page);
    }

    uint32_t m_ecc_from = 0;
};

const RegisterScheme<BBMgrDatalight_v33_BCM5892, 0xD0> registration("FlashFX Pro 3.3 with BCM5892");

}  // namespace
