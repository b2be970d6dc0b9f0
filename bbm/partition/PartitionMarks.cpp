#include "bbm/partition/PartitionMarks.h"

#include "bbm/Fields.h"

namespace partition_marks {

void CheckBusWidth(uint32_t word_bytes, ErrorSite site) {
    if (word_bytes != 1 && word_bytes != 2)
        Raise(ERR_ALG_CONFIG, site, "device data width specified niether 16 nor 8!?");
}

void CheckPosition(uint32_t position, uint32_t spare_words) {
    if (position < spare_words) return;
    Raise(ERR_ALG_CONFIG, __LINE__,
          "The bad block mark position is spare word %u; it must be below the %u words of the spare area",
          position, spare_words);
}

BBmark_code_list AllOf(std::initializer_list<uint32_t> positions, uint32_t word_bytes, uint32_t spare_words) {
    for (const uint32_t position : positions) CheckPosition(position, spare_words);
    return MarkCodesAt(WholeWordAndCode(word_bytes), positions);
}

BBmark_code_list FromSettings(uint32_t main_bytes, uint32_t word_bytes, uint32_t spare_words) {
    return MarkCodesFromSettings(word_bytes, spare_words,
                                 {0, main_bytes == kSectorBytes ? kSmallPagePosition : 0});
}

BBmark_code_list Padded(BBmark_code_list codes, uint32_t entries) {
    if (codes.size() < entries) codes.insert(codes.end() - 1, entries - codes.size(), MARK_IGNORE);
    return codes;
}

}  // namespace partition_marks
