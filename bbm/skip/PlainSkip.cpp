/*
 * Configuration checks that raise ERR_ALG_CONFIG at the site the caller passes in, and a builder
 * of mark code lists.
 */
#include "bbm/skip/PlainSkip.h"

namespace skipping {

void PlainSkip::RequireKnownBusWidth(ErrorSite site) const {
    if (m_dev_word_size != 1 && m_dev_word_size != 2) RefuseBusWidth(site);
}

void PlainSkip::RequireLargePages(ErrorSite site) const {
    constexpr uint32_t kLargePageSpareWords = 64;
    if (m_spare_size != kLargePageSpareWords)
        Raise(ERR_ALG_CONFIG, site, "Only Large page devices supportted by this BBM now");
}

void PlainSkip::RefuseBusWidth(ErrorSite site) {
    Raise(ERR_ALG_CONFIG, site, "device data width specified niether 16 nor 8!?");
}

BBmark_code_list MarkCodesUpTo(uint32_t end, BBMARK_CODE_E code, std::initializer_list<uint32_t> positions) {
    BBmark_code_list codes = MarkCodesAt(code, positions);
    // The end code comes off first, so that resize pads with MARK_IGNORE or cuts codes at `end`
    // and above; the list has end + 1 entries.
    codes.pop_back();
    codes.resize(end, MARK_IGNORE);
    codes.push_back(MARK_END);
    return codes;
}

}  // namespace skipping
