// The Hamming codes of the spare areas. All of them store the same parities and differ only in
// order and sense. Each covers exactly the bytes it is given.
//
//   LP(2k), LP(2k+1)  of the bytes whose index has bit k clear, and set
//   CP0, CP1          of bits 0 2 4 6, and 1 3 5 7, of every byte
//   CP2, CP3          of bits 0 1 4 5, and 2 3 6 7
//   CP4, CP5          of bits 0 to 3, and 4 to 7
//   P                 of all bits
//
// Layouts below name the most significant bit first; ~ means complemented.
#pragma once

#include <array>
#include <cstdint>

#include "include/Bytes.h"

namespace ecc {

template <size_t Size>
using Code = std::array<uint8_t, Size>;

class HammingParities {
public:
    explicit HammingParities(ConstBytes data);

    bool Total() const { return m_total; }
    // The XOR of the indices of all bytes of odd parity.
    uint32_t OddBytes() const { return m_position >> 3; }
    // From bit 0 up: CP1 CP3 CP5 LP1 LP3 ... LP17. For a single set bit this is its position.
    uint32_t Odd() const { return m_position & 0xFFF; }
    // From bit 0 up: CP0 CP2 CP4 LP0 LP2 ... LP16.
    uint32_t Even() const { return m_total ? Odd() ^ 0xFFF : Odd(); }
    // Bit k is CPk.
    uint32_t Columns() const { return Interleaved() & 0x3F; }
    // Bit k is LPk, up to LP17.
    uint32_t Lines() const { return Interleaved() >> 6 & 0x3FFFF; }
    // Both, the columns lowest, and line parities beyond LP17 for as far as 32 bits go.
    uint32_t Interleaved() const;

private:
    uint32_t m_position = 0;  // the positions of all set bits, XORed together
    bool m_total = false;
};

// Over 512 bytes

// LP7..LP0, LP15..LP8, CP5..CP0 LP17 LP16; complemented on request.
Code<3> EccGen3(ConstBytes data, bool invert);
inline Code<3> EccGen_S(ConstBytes data) {
    return EccGen3(data, true);
}
inline Code<3> LLCalculateECC512(ConstBytes data) {
    return EccGen3(data, true);
}
// EccGen3, not complemented, with the bytes of every 32-bit word counted backwards.
Code<3> make_ecc_512(ConstBytes data);
// The i.MX31 controller's 24 bits: ~(LP1 LP0 CP5..CP0 LP17..LP2).
uint32_t make_ecc_512byte(ConstBytes data);
inline uint32_t make_ecc_256word(ConstBytes data) {
    return make_ecc_512byte(data);
}
// GetECC of the PIA scheme: EccGen_S, then 1 ~P 1 ~P 0 0 0 0.
Code<4> GetECC_PIA(ConstBytes data);
// GetECC of the ADI scheme: ~(LP13..LP6), ~(CP3..CP0 LP17..LP14), ~(LP5..LP0 CP5 CP4).
Code<3> GetECC_ADI(ConstBytes data);
// FlashFX: ~(1-and-P pairs, LP17..LP0, CP5..CP0).
uint32_t DclEccGenerate(ConstBytes data);
// 24 bits: the even parities, then the odd ones.
uint32_t NANDCalcSwEcc(ConstBytes data);
// Two 256-byte codes, over the even and the odd bits of the little-endian words, interleaved.
// `word_bytes` is 2 for a page whose pairs have been exchanged for a 16-bit device, else 1.
Code<6> ECC_Monahans_6BYTE(ConstBytes data, uint32_t word_bytes);
// Compute256 of each half with its pairs exchanged.
Code<6> ECC_Monahans_2_3BByte(ConstBytes data);
// Low even, low odd, high odd and high even parities. With `word_bytes` 2, as if the pairs were exchanged.
Code<3> ECC_Hamming_3BYTE(ConstBytes data, uint32_t word_bytes);
// MediaTek: the even, then the odd parities, as two little-endian words.
Code<4> GetECCVal(ConstBytes data);

struct EccAndCrc {
    uint32_t ecc;  // the even parities << 16 | the odd ones
    uint8_t crc;   // the low byte of Crc16
};
EccAndCrc GenerateECCandCRC_512(ConstBytes data);

// ICERA, over 528 bytes: the XOR of the indices of all bytes of odd parity, then four column
// parities of its own.
uint16_t mphalnand_ECCCalculate(ConstBytes data);

// Over 256 bytes

// ~(LP15..LP8), ~(LP7..LP0), ~(CP5..CP0) 1 1. FlashFX 4.1 stores the same over 512 bytes.
Code<3> Compute256(ConstBytes data);
// The sum of LP0 LP2 .. LP14 and CP4, 0, CP2, CP0, 0, then the eleven odd parities.
uint16_t NAND_m_Ecc1Calculate(ConstBytes data);
// MediaTek, 24 bits with the high byte first: 0, ~even, 0, ~odd.
Code<3> make_ecc_256_ECC2(ConstBytes data);
// WSP: the eleven odd, then the eleven even parities, as two little-endian words.
Code<4> WspEcc256(ConstBytes data);

// Exchanges the bytes of every pair of a 256-byte block, in place.
void Byte256Swap(Bytes block);

// Over a few bytes

// The eight bits of the byte, bit 0 first, and then their XOR.
std::array<uint32_t, 9> parity_code(uint8_t byte);
// i.MX31, over three spare bytes: ~(LP1 LP0 CP5..CP0 LP3 LP2).
uint32_t make_ecc_3byte(ConstBytes data);
// MediaTek, over eight spare bytes: 0 ~P ~even, 0 1 ~odd.
Code<2> make_ecc_8_ECC2(ConstBytes data);
// Voicemate, up to 255 bytes: CP5..CP0 << 16 | LP13..LP0, which is LP3..LP0 for up to four bytes.
uint32_t tools_calculate_ecc(ConstBytes data);

}  // namespace ecc
