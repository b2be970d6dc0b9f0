#include "bbm/ecc/Hamming.h"

#include <cstring>
#include <utility>

#include "bbm/ecc/Crc.h"

namespace ecc {
namespace {

constexpr size_t kGroupBytes = 64;
using Group = std::array<uint64_t, kGroupBytes / 8>;

constexpr uint32_t kEleven = 0x7FF;  // the parities that 256 bytes have
// Flipping index bit k of every byte exchanges LP(2k) and LP(2k+1); these are their bits in Odd().
constexpr uint32_t kPairsExchanged = 0x08;
constexpr uint32_t kWordsReversed = 0x18;

uint32_t Parity(uint64_t bits) {
    return __builtin_parityll(bits);
}

// Bit k moves to bit 2k.
constexpr uint32_t Spread(uint32_t bits) {
    bits &= 0xFFFF;
    bits = (bits | bits << 8) & 0x00FF00FF;
    bits = (bits | bits << 4) & 0x0F0F0F0F;
    bits = (bits | bits << 2) & 0x33333333;
    return (bits | bits << 1) & 0x55555555;
}

// Bit 2k moves to bit k.
constexpr uint8_t Gather(uint32_t bits) {
    bits &= 0x5555;
    bits = (bits | bits >> 1) & 0x3333;
    bits = (bits | bits >> 2) & 0x0F0F;
    return bits | bits >> 4;
}

template <size_t Size>
Code<Size> LowByteFirst(uint64_t value) {
    Code<Size> code{};
    for (size_t i = 0; i < Size; ++i) code[i] = value >> 8 * i;
    return code;
}

Code<3> HighByteFirst(uint32_t value) {
    return {uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

// The bit positions within one word. It goes back to bytes first, so its byte order does not matter.
uint32_t PositionsInWord(uint64_t word) {
    std::array<uint8_t, 8> b{};
    std::memcpy(b.data(), &word, b.size());
    const uint32_t all = b[0] ^ b[1] ^ b[2] ^ b[3] ^ b[4] ^ b[5] ^ b[6] ^ b[7];
    return Parity(all & 0xAA) | Parity(all & 0xCC) << 1 | Parity(all & 0xF0) << 2 |
           Parity(b[1] ^ b[3] ^ b[5] ^ b[7]) << 3 | Parity(b[2] ^ b[3] ^ b[6] ^ b[7]) << 4 |
           Parity(b[4] ^ b[5] ^ b[6] ^ b[7]) << 5;
}

struct EvenAndOdd {
    uint32_t even;
    uint32_t odd;
};

// The parities that the data would have with its bytes reordered.
EvenAndOdd Reordered(const HammingParities& p, uint32_t index_bits) {
    const uint32_t change = p.Total() ? index_bits : 0;
    return {p.Even() ^ change, p.Odd() ^ change};
}

uint32_t Interleave(const EvenAndOdd& p) {
    return Spread(p.even) | Spread(p.odd) << 1;
}

Code<3> LinesThenColumns(uint32_t interleaved) {
    const uint32_t lines = interleaved >> 6 & 0x3FFFF;
    return LowByteFirst<3>(lines | (interleaved & 0x3F) << 18);
}

Code<3> Layout256(uint32_t interleaved) {
    return HighByteFirst(~((interleaved >> 6) << 8 | (interleaved & 0x3F) << 2));
}

}  // namespace

// Eight words at a time: their XORs give the position bits within the group, and the parity of the
// whole group decides whether its own number counts.
HammingParities::HammingParities(ConstBytes data) {
    uint64_t all = 0;
    std::array<uint64_t, 3> by_word_bit{};
    const auto add = [&](const uint8_t* bytes, uint32_t first_bit) {
        Group w;
        std::memcpy(w.data(), bytes, kGroupBytes);
        const uint64_t upper = w[4] ^ w[5] ^ w[6] ^ w[7];
        const uint64_t group = w[0] ^ w[1] ^ w[2] ^ w[3] ^ upper;
        by_word_bit[0] ^= w[1] ^ w[3] ^ w[5] ^ w[7];
        by_word_bit[1] ^= w[2] ^ w[3] ^ w[6] ^ w[7];
        by_word_bit[2] ^= upper;
        all ^= group;
        m_position ^= Parity(group) * first_bit;
    };

    const size_t whole = data.size() - data.size() % kGroupBytes;
    for (size_t at = 0; at < whole; at += kGroupBytes) add(&data[at], 8 * at);
    if (whole < data.size()) {
        std::array<uint8_t, kGroupBytes> padded{};
        std::ranges::copy(data.subspan(whole), padded.begin());
        add(padded.data(), 8 * whole);
    }
    m_position |= PositionsInWord(all) | Parity(by_word_bit[0]) << 6 | Parity(by_word_bit[1]) << 7 |
                  Parity(by_word_bit[2]) << 8;
    m_total = Parity(all) != 0;
}

uint32_t HammingParities::Interleaved() const {
    const uint32_t odd = Spread(m_position);
    return odd << 1 | (m_total ? odd ^ 0x55555555 : odd);
}

Code<3> EccGen3(ConstBytes data, bool invert) {
    const uint32_t parities = HammingParities(data).Interleaved();
    return LinesThenColumns(invert ? ~parities : parities);
}

Code<3> make_ecc_512(ConstBytes data) {
    return LinesThenColumns(Interleave(Reordered(HammingParities(data), kWordsReversed)));
}

uint32_t make_ecc_512byte(ConstBytes data) {
    const HammingParities p(data);
    return ~((p.Lines() & 3) << 22 | p.Columns() << 16 | p.Lines() >> 2) & 0xFFFFFF;
}

Code<4> GetECC_PIA(ConstBytes data) {
    const HammingParities p(data);
    const Code<3> code = LinesThenColumns(~p.Interleaved());
    return {code[0], code[1], code[2], uint8_t(p.Total() ? 0xA0 : 0xF0)};
}

Code<3> GetECC_ADI(ConstBytes data) {
    const HammingParities p(data);
    return LowByteFirst<3>(~(p.Lines() >> 6 | p.Columns() << 12 | (p.Lines() & 0x3F) << 18));
}

uint32_t DclEccGenerate(ConstBytes data) {
    return ~HammingParities(data).Interleaved();
}

uint32_t NANDCalcSwEcc(ConstBytes data) {
    const HammingParities p(data);
    return p.Even() << 12 | p.Odd();
}

Code<6> ECC_Monahans_6BYTE(ConstBytes data, uint32_t word_bytes) {
    const size_t high = word_bytes == 2 ? 0 : 1;
    uint64_t code = 0;
    for (const uint32_t lane : {0, 1}) {
        std::array<uint8_t, 256> bits{};
        for (size_t w = 0; w < std::min(bits.size(), data.size() / 2); ++w) {
            bits[w] = Gather((data[2 * w + high] << 8 | data[2 * w + 1 - high]) >> lane);
        }
        const HammingParities p(bits);
        code |= (uint64_t{Spread(p.Odd() & kEleven)} << 22 | Spread(p.Even() & kEleven)) << lane;
    }
    return LowByteFirst<6>(code);
}

Code<6> ECC_Monahans_2_3BByte(ConstBytes data) {
    const auto half = [](ConstBytes bytes) {
        return Layout256(Interleave(Reordered(HammingParities(bytes), kPairsExchanged)));
    };
    const Code<3> low = half(data.first(data.size() / 2));
    const Code<3> high = half(data.subspan(data.size() / 2));
    return {low[0], low[1], low[2], high[0], high[1], high[2]};
}

Code<3> ECC_Hamming_3BYTE(ConstBytes data, uint32_t word_bytes) {
    const auto [even, odd] = Reordered(HammingParities(data), word_bytes == 2 ? kPairsExchanged : 0);
    return {uint8_t(even), uint8_t(odd), uint8_t((odd >> 8) << 4 | even >> 8)};
}

Code<4> GetECCVal(ConstBytes data) {
    const HammingParities p(data);
    return LowByteFirst<4>(p.Odd() << 16 | p.Even());
}

EccAndCrc GenerateECCandCRC_512(ConstBytes data) {
    const HammingParities p(data);
    return {p.Even() << 16 | p.Odd(), uint8_t(Crc16(data))};
}

uint16_t mphalnand_ECCCalculate(ConstBytes data) {
    uint8_t all = 0;
    for (const uint8_t byte : data) all ^= byte;
    return HammingParities(data).OddBytes() << 4 | Parity(all & 0x2D) << 3 | Parity(all & 0x57) << 2 |
           Parity(all & 0x9A) << 1 | Parity(all & 0xE3);
}

Code<3> Compute256(ConstBytes data) {
    return Layout256(HammingParities(data).Interleaved());
}

void Byte256Swap(Bytes block) {
    for (size_t i = 0; i + 1 < block.size() && i + 1 < 256; i += 2) std::swap(block[i], block[i + 1]);
}

uint16_t NAND_m_Ecc1Calculate(ConstBytes data) {
    const HammingParities p(data);
    return Parity((p.Even() & kEleven) >> 2) << 15 | (p.Even() & 3) << 12 | (p.Odd() & kEleven);
}

Code<3> make_ecc_256_ECC2(ConstBytes data) {
    const HammingParities p(data);
    return HighByteFirst((~p.Even() & kEleven) << 12 | (~p.Odd() & kEleven));
}

Code<4> WspEcc256(ConstBytes data) {
    const HammingParities p(data);
    return LowByteFirst<4>((p.Even() & kEleven) << 16 | (p.Odd() & kEleven));
}

std::array<uint32_t, 9> parity_code(uint8_t byte) {
    std::array<uint32_t, 9> bits{};
    for (uint32_t k = 0; k < 8; ++k) bits[k] = byte >> k & 1;
    bits[8] = Parity(byte);
    return bits;
}

uint32_t make_ecc_3byte(ConstBytes data) {
    const HammingParities p(data);
    return ~((p.Lines() & 3) << 8 | p.Columns() << 2 | (p.Lines() >> 2 & 3)) & 0x3FF;
}

// Eight bytes leave index bit 3 clear, so LP6 is P and LP7 is 0.
Code<2> make_ecc_8_ECC2(ConstBytes data) {
    const HammingParities p(data);
    return {uint8_t(~p.Even() & 0x7F), uint8_t(~p.Odd() & 0x7F)};
}

uint32_t tools_calculate_ecc(ConstBytes data) {
    const HammingParities p(data);
    return p.Columns() << 16 | (p.Lines() & (data.size() <= 4 ? 0xF : 0x3FFF));
}

}  // namespace ecc
