// Plain skipping on devices whose bad blocks are marked in three spare words: 0, 5 and the one that
// "Bad Block Marker Offset" names. A block is bad only when all of them are marked.
#include <array>

#include "bbm/SchemeRegistry.h"
#include "bbm/skip/PlainSkip.h"

namespace {

constexpr uint32_t kListEnd = 31;
constexpr uint32_t kSecondFactoryMark = 5;

class BBMgr_Skip_BBMark : public skipping::PlainSkip {
public:
    BBMgr_Skip_BBMark(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : PlainSkip(params, bb_mark_offset, 309) {}
    ~BBMgr_Skip_BBMark() override { DebugPrint("BBMgr_Skip_BBMark: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (!m_bbmark_codes.empty()) return;
        const uint32_t offset = SFValueGetPrivate("Bad Block Marker Offset", 150);
        RequireKnownBusWidth(199);
        CheckOffset(offset);
        // A 16-bit device has no third mark between the factory's two.
        const uint32_t third = m_dev_word_size == 2 && offset < kSecondFactoryMark ? 0 : offset;
        m_bbmark_codes = skipping::MarkCodesUpTo(kListEnd, MarkCode(), {0, kSecondFactoryMark, third});
    }

    bool HasSpecialBBmark() override { return true; }
    const BBmark_code_list* GetSpecialBBmark() override { return &m_bbmark_codes; }

private:
    // A word behind the spare area never reads as marked, so every block would pass for good. The end
    // of the list is not compared and so stands for "no third mark".
    void CheckOffset(uint32_t offset) const {
        const uint32_t limit = std::min(m_spare_size, kListEnd);
        if (offset < limit || offset == kListEnd) return;
        Raise(ERR_ALG_CONFIG, __LINE__, "Bad Block Marker Offset is %u; it must be below %u, or %u for none",
              offset, limit, kListEnd);
    }

    BBMARK_CODE_E MarkCode() const {
        if (m_dev_word_size == 1) return MARK_LOW_AND;
        constexpr std::array kCodes{MARK_WORD_AND, MARK_LOW_AND, MARK_HIGH_AND};
        const uint32_t masks = Setting("Bad Block Mark Masks").value_or(0);
        if (masks >= kCodes.size())
            Raise(ERR_ALG_CONFIG, __LINE__, "Bad Block Mark Masks is %u; it must be 0, 1 or 2", masks);
        return kCodes[masks];
    }

    BBmark_code_list m_bbmark_codes;
};

const RegisterScheme<BBMgr_Skip_BBMark, 0x3C> registration("Skip with Specail Bad Block Mark");

}  // namespace
