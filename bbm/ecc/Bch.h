// Binary BCH codes. The parity of a message m(x) is m(x) * x^n mod g(x), where g has degree n and the
// roots alpha^1 to alpha^2t. The first message bit is the highest coefficient; the functions differ
// in which bit that is and in how they store the parity. All but the last are over GF(2^13).
#pragma once

#include "bbm/ecc/Hamming.h"

namespace ecc {

// t = 8 over a sector and three spare bytes, low bit first, with the sector's pairs and the outer two
// spare bytes exchanged. Stored from the lowest coefficient up, low bit first.
constexpr uint32_t kBch13CoveredBytes = 515;
Code<13> Ecc_13B_BCH(ConstBytes data);
inline Code<13> Bch13Ecc(ConstBytes data) {
    return Ecc_13B_BCH(data);
}

// i.MX51, t = 8 over 524 bytes and t = 4 over 520: message and parity are little-endian 16-bit words,
// high bit first and complemented, the parity padded with ones.
Code<14> ECC_Skip_MX51_14BYTE(ConstBytes data);
Code<8> ECC_Skip_iMX51_8BYTE(ConstBytes data);

// PocketMory: t = 4 with the further factor (x + 1). Message and parity go high bit first, the parity
// padded with zeros.
Code<7> enc_reg(ConstBytes data);

// MediaTek, t = 4, in place in a 528-byte sector: bytes 0 to 519, low bit first, are continued by the
// 52 parity bits. The last twelve bits stay as they are.
void make_ecc_512_4bit_v31(Bytes sector);

// The boot ROM's t = 16 over GF(2^15) and 2,080 bytes, low bit first. Stored from the lowest
// coefficient up, high bit first.
constexpr uint32_t kBootRomCoveredBytes = 2080;
Code<30> CalBootRomEcc(ConstBytes data);

}  // namespace ecc
