// The spare areas that the MediaTek boot loaders check on every page a scheme builds for them: boot,
// list, map, header and pattern pages. Two generations exist.
//
// Version 1, one 4-byte GetECCVal code per 512-byte sector and a 16-bit sum of the spare area:
//
//   page          pattern page   codes at              value (32 bits, LE)   sum (16 bits, LE)
//   large         no             44 + 4i, i = 0..3     -                     S - 2
//   large         yes            8 + 16i, i = 0..1     4                     -
//   other         no             8                     -                     S - 2
//   other         yes            0                     12                    -
//
// The sum adds the spare area's little-endian words but the last, codes included.
//
// Version 2, per 512-byte sector i a 16-bit chunk from B = 16i (large page) or 0 (other page):
//
//   B + 8    make_ecc_256_ECC2 of the sector's first half
//   B + 11   make_ecc_256_ECC2 of its second half
//   B + 14   pattern pages only: make_ecc_8_ECC2 of B to B + 7
//
// A large page has 2,048 bus words in its main area; other pages code only their first sector, and a
// pattern page only its first two. Whatever is not named keeps the image's bytes.
#pragma once

#include <cstdint>

#include "include/Bytes.h"

namespace mtk {

// A page in the 8-bit order of the formats.
struct PageView {
    ConstBytes main;
    Bytes spare;
    bool large;  // 2,048 bus words of main area
};

// `value` is what a pattern page carries; version 2 has no room for it.
using SpareLayout = void (*)(PageView page, bool pattern, uint32_t value);
void SetSpareAreaValues(PageView page, bool pattern, uint32_t value);
void SetSpareAreaValues_Ver2(PageView page, bool pattern, uint32_t value);

// The image's numbers are little-endian, which the target is not.
constexpr uint32_t SwapEndian(uint32_t value) {
    return value >> 24 | (value >> 8 & 0xFF00) | (value << 8 & 0xFF0000) | value << 24;
}
constexpr uint16_t SwapEndian(uint16_t value) {
    return static_cast<uint16_t>(value >> 8 | value << 8);
}

}  // namespace mtk
