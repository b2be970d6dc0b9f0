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
    // There is no layout for the pool-control pages of a 2,048-word page, so such a job is refused
    // before a chip is erased, not after the image has been programmed around the missing pages.
    void CheckGeometry() const override {
        if (m_page_size == 2048) Raise(ERR_ALG_INTERNAL, __LINE__, "Under development.");
        Gbbm2::CheckGeometry();
    }
};

const RegisterScheme<BBMgr_GBBM2, 0x21> registration("Samsung GBBM2");

}  // namespace
