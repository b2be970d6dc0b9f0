// The spare code that the training loader checks on its table pages: a Hamming code of each 256
// bytes of the first 2,048 main bytes, eight codes in all.
//
//   16-byte spare chunk c, c = 0 to 3
//   0-7     untouched
//   8-11    code of main bytes 512c to 512c + 255
//   12-15   code of main bytes 512c + 256 to 512c + 511
//
// A code is two little-endian words of eleven parities each: the parities of the bits whose index
// within the 256 bytes (8 x byte + bit) has bit j set, then of those that have it clear, j = 0 to 10.
#pragma once

#include <cstdint>

#include "include/Bytes.h"

constexpr uint32_t kWspCodedMainBytes = 2048;
constexpr uint32_t kWspCodedSpareBytes = 64;

// The parity of the bits of data[0..255] whose index has the bit `m` set (a power of two up to
// 1,024), and of those whose index has it clear.
bool calculate_ecc1(ConstBytes data, uint32_t m);
bool calculate_ecc2(ConstBytes data, uint32_t m);

// Writes the eight codes of data[0..2047] into spare[0..63].
void UpdateECCLargeBlk(ConstBytes data, Bytes spare);
