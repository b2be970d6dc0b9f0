// GBBM 2 (Gbbm2.h) for pages of 512 and 1,024 words. The second unlocked PCB stays erased.
#include "bbm/SchemeRegistry.h"
#include "bbm/ftl/Gbbm2.h"

namespace {

constexpr xsr::Variant kVariant{
    .special_blocks = 3, .wide_pages = xsr::WidePages::kOneSectorNoSpare, .reads_special_blocks = false};

class BBMgr_GBBM2 : public xsr::Gbbm2 {
public:
    BBMgr_GBBM2(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : Gbbm2(params, bb_mark_offset, kVariant) {}
    ~BBMgr_GBBM2() override { DebugPrint("BBMgr_GBBM2: dtor\n"); }

private:
    // Such a device can be erased and read; the error comes with the first special page.
    bool LacksControlPages() const { return m_page_size == 2048; }

    void CheckGeometry() const override {
        if (!LacksControlPages()) Gbbm2::CheckGeometry();
    }

    std::optional<xsr::Contents> ContentsOf(xsr::Special special) const override {
        if (LacksControlPages()) Raise(ERR_ALG_INTERNAL, __LINE__, "Under development.");
        return Gbbm2::ContentsOf(special);
    }
};

const RegisterScheme<BBMgr_GBBM2, 0x21> registration("Samsung GBBM2");

}  // namespace
