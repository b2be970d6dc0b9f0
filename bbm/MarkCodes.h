// How a spare area shows a bad block, for schemes that do not go by the plain factory mark.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// One code for each bus word of the spare area. A word is marked when the compared bits are not all
// ones. The list reads from left to right: an OR code adds the sockets whose word is marked, an AND
// code keeps only those.
enum BBMARK_CODE_E : uint16_t {
    MARK_IGNORE = 0,
    MARK_WORD_AND = 1,
    MARK_WORD_OR = 2,
    MARK_LOW_AND = 3,  // the low byte, which is all an 8-bit device has
    MARK_LOW_OR = 4,
    MARK_HIGH_AND = 5,
    MARK_HIGH_OR = 6,
    MARK_END = 15,
};

using BBmark_code_list = std::vector<BBMARK_CODE_E>;

constexpr bool IsCompareCode(BBMARK_CODE_E code) {
    return code >= MARK_WORD_AND && code <= MARK_HIGH_OR;
}

constexpr bool IsAndCode(BBMARK_CODE_E code) {
    return IsCompareCode(code) && code % 2 == 1;
}

// The bits that a code leaves out of the comparison.
constexpr uint16_t IgnoredBits(BBMARK_CODE_E code) {
    if (code == MARK_LOW_AND || code == MARK_LOW_OR) return 0xFF00;
    return code == MARK_HIGH_AND || code == MARK_HIGH_OR ? 0x00FF : 0x0000;
}

// The AND code that compares a whole bus word.
constexpr BBMARK_CODE_E WholeWordAndCode(uint32_t word_bytes) {
    return word_bytes == 1 ? MARK_LOW_AND : MARK_WORD_AND;
}

// A list with `code` at the given positions that ends right behind the last of them.
BBmark_code_list MarkCodesAt(BBMARK_CODE_E code, std::initializer_list<uint32_t> positions);

// The usual AND list: the factory's positions, and on "Special BB Mark Valid" also the word at
// "Bad Block Marker Offset". On a 16-bit bus "Bad Block Mark Masks" then narrows all of them to the
// low (1) or the high byte (2). An offset outside the spare area raises ERR_ALG_CONFIG.
BBmark_code_list MarkCodesFromSettings(uint32_t word_bytes, uint32_t spare_words,
                                       std::initializer_list<uint32_t> factory_positions);
