// The partition schemes' descriptions of a bad-block mark.
#pragma once

#include "bbm/MarkCodes.h"
#include "platform/Host.h"

namespace partition_marks {

constexpr uint32_t kUsualEntries = 64;
// The spare word in which small-page devices have their factory mark.
constexpr uint32_t kSmallPagePosition = 5;

// Both raise ERR_ALG_CONFIG. A word beyond the spare area never shows a mark, so a list that asks for
// one would take every block for good.
void CheckBusWidth(uint32_t word_bytes, ErrorSite site);
void CheckPosition(uint32_t position, uint32_t spare_words);

// A block is bad when all of these spare words are marked.
BBmark_code_list AllOf(std::initializer_list<uint32_t> positions, uint32_t word_bytes, uint32_t spare_words);

// MarkCodesFromSettings over word 0, and on small pages word 5 as well.
BBmark_code_list FromSettings(uint32_t main_bytes, uint32_t word_bytes, uint32_t spare_words);

// Moves the end code up, so that the list has at least `entries`.
BBmark_code_list Padded(BBmark_code_list codes, uint32_t entries = kUsualEntries);

}  // namespace partition_marks
