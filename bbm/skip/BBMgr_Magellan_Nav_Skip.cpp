// Plain skipping on large-page devices that keep the mark where small pages have it: in spare byte 5, or
// in spare word 0 on a 16-bit bus.
#include "bbm/SchemeRegistry.h"
#include "bbm/skip/PlainSkip.h"

namespace {

constexpr uint32_t kListEnd = 63;

class BBMgr_Magellan_Nav_Skip : public skipping::PlainSkip {
public:
    BBMgr_Magellan_Nav_Skip(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : PlainSkip(params, bb_mark_offset, 291) {}
    ~BBMgr_Magellan_Nav_Skip() override { DebugPrint("BBMgr_Magellan_Nav_Skip: dtor\n"); }

    void Initialize() override {
        RequireKnownBusWidth(186);
        const uint32_t position = m_dev_word_size == 1 ? 5 : 0;
        m_bbmark_codes = skipping::MarkCodesUpTo(kListEnd, WholeWordAndCode(m_dev_word_size), {position});
        BadBlockMgr::Initialize();
    }

    bool HasSpecialBBmark() override { return true; }
    const BBmark_code_list* GetSpecialBBmark() override { return &m_bbmark_codes; }

private:
    BBmark_code_list m_bbmark_codes;
};

const RegisterScheme<BBMgr_Magellan_Nav_Skip, 0x96> registration("Magellan Navigation large blocks");

}  // namespace
