#include "bbm/MarkCodes.h"

#include "platform/Host.h"

namespace {

void SetCode(BBmark_code_list& codes, uint32_t position, BBMARK_CODE_E code) {
    if (position >= codes.size()) codes.resize(position + 1, MARK_IGNORE);
    codes[position] = code;
}

BBMARK_CODE_E SpecialMarkCode(uint32_t word_bytes) {
    const uint32_t masks = word_bytes == 2 ? Setting("Bad Block Mark Masks").value_or(0) : 0;
    return masks == 1 ? MARK_LOW_AND : masks == 2 ? MARK_HIGH_AND : WholeWordAndCode(word_bytes);
}

}  // namespace

BBmark_code_list MarkCodesAt(BBMARK_CODE_E code, std::initializer_list<uint32_t> positions) {
    BBmark_code_list codes;
    for (const uint32_t position : positions) SetCode(codes, position, code);
    codes.push_back(MARK_END);
    return codes;
}

BBmark_code_list MarkCodesFromSettings(uint32_t word_bytes, uint32_t spare_words,
                                       std::initializer_list<uint32_t> factory_positions) {
    if (!SettingIsOn("Special BB Mark Valid"))
        return MarkCodesAt(WholeWordAndCode(word_bytes), factory_positions);

    const uint32_t offset = Setting("Bad Block Marker Offset").value_or(0);
    if (offset >= spare_words) {
        Raise(ERR_ALG_CONFIG, __LINE__,
              "Bad Block Marker Offset is %u; it must be below the %u words of the spare area", offset,
              spare_words);
    }
    const BBMARK_CODE_E code = SpecialMarkCode(word_bytes);
    BBmark_code_list codes = MarkCodesAt(code, factory_positions);
    codes.pop_back();
    SetCode(codes, offset, code);
    codes.push_back(MARK_END);
    return codes;
}
