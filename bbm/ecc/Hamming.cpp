#include "bbm/ecc/Hamming.h"

#include <bit>
#include <cstring>
#include <utility>

#include "bbm/ecc/Crc.h"
#include "bbm/ecc/Words.h"

namespace ecc {
namespace {

// A chunk is 16 words, a group 8 chunks: 512 bytes, whose index takes nine bits.
constexpr size_t kChunkLevels = 4;
constexpr size_t kGroupLevels = 3;
constexpr size_t kChunkBytes = 4 << kChunkLevels;
constexpr size_t kGroupChunks = 1 << kGroupLevels;
constexpr size_t kGroupBytes = kChunkBytes * kGroupChunks;

constexpr uint32_t kEleven = 0x7FF;  // the parities that 256 bytes have
// Flipping index bit k of every byte exchanges LP(2k) and LP(2k+1); these are their bits in Odd().
constexpr uint32_t kPairsExchanged = 0x08;
constexpr uint32_t kWordsReversed = 0x18;

constexpr std::array<uint8_t, 256> kParity = [] {
    std::array<uint8_t, 256> table{};
    for (uint32_t byte = 0; byte < table.size(); ++byte) table[byte] = std::popcount(byte) & 1;
    return table;
}();

// Folded to a byte in 32-bit operations, then looked up.
constexpr uint32_t Parity(uint32_t bits) {
    bits ^= bits >> 16;
    bits ^= bits >> 8;
    return kParity[bits & 0xFF];
}

// Bit k of a byte moves to bit 2k.
constexpr std::array<uint16_t, 256> kSpreadBytes = [] {
    std::array<uint16_t, 256> table{};
    for (uint32_t byte = 0; byte < table.size(); ++byte) {
        for (uint32_t bit = 0; bit < 8; ++bit) table[byte] |= (byte >> bit & 1) << 2 * bit;
    }
    return table;
}();

// Bit k moves to bit 2k, for the low 16 bits.
constexpr uint32_t Spread(uint32_t bits) {
    return kSpreadBytes[bits & 0xFF] | uint32_t{kSpreadBytes[bits >> 8 & 0xFF]} << 16;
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

// Of each byte of a word, by its place in memory: the XOR of the positions in the word of its set
// bits, and in bit 5 its parity. The four entries of a word's bytes, XORed, give the word's.
constexpr std::array<std::array<uint8_t, 256>, 4> kPositionsInWord = [] {
    std::array<std::array<uint8_t, 256>, 4> tables{};
    for (uint32_t place = 0; place < tables.size(); ++place) {
        for (uint32_t byte = 0; byte < 256; ++byte) {
            for (uint32_t bit = 0; bit < 8; ++bit)
                tables[place][byte] ^= (byte >> bit & 1) * ((8 * place + bit) | 0x20);
        }
    }
    return tables;
}();

uint32_t PositionsInWord(uint32_t word) {
    std::array<uint8_t, 4> b{};
    std::memcpy(b.data(), &word, b.size());
    const auto& [t0, t1, t2, t3] = kPositionsInWord;
    return t0[b[0]] ^ t1[b[1]] ^ t2[b[2]] ^ t3[b[3]];
}

// The XOR of 2^Level words, and into lines[Line + k] that of the words whose index has bit k set:
// a tree of XORs, two for each pair of halves, where a word at a time would take one for each set bit.
template <size_t Level, size_t Line, size_t Lines, class WordAt>
[[gnu::always_inline]] inline uint32_t Fold(const WordAt& word_at, size_t first,
                                            std::array<uint32_t, Lines>& lines) {
    if constexpr (Level == 0) {
        return word_at(first);
    } else {
        const uint32_t low = Fold<Level - 1, Line>(word_at, first, lines);
        const uint32_t high = Fold<Level - 1, Line>(word_at, first + (size_t{1} << (Level - 1)), lines);
        lines[Line + Level - 1] ^= high;
        return low ^ high;
    }
}

// The position bits of a group's data: a tree over each chunk's words, and one over the chunks'
// sums. For the rest, a chunk at a time, where the parity of a chunk's sum decides whether its own
// number counts. Kept in locals, so that the loops keep them in registers.
struct Sums {
    uint32_t all = 0;
    uint32_t position = 0;
    std::array<uint32_t, kChunkLevels + kGroupLevels> lines{};

    [[gnu::always_inline]] uint32_t FoldChunk(const uint8_t* chunk) {
        return Fold<kChunkLevels, 0>([&](size_t i) { return NativeWord(chunk + 4 * i); }, 0, lines);
    }

    [[gnu::always_inline]] void AddCounted(uint32_t sum, uint32_t first_bit) {
        all ^= sum;
        position ^= -Parity(sum) & first_bit;
    }

    [[gnu::always_inline]] void AddGroup(const uint8_t* group, uint32_t first_bit) {
        std::array<uint32_t, kGroupChunks> chunks;
        for (size_t c = 0; c < chunks.size(); ++c) chunks[c] = FoldChunk(group + kChunkBytes * c);
        AddCounted(Fold<kGroupLevels, kChunkLevels>([&](size_t c) { return chunks[c]; }, 0, lines),
                   first_bit);
    }
};

// Out of line, so that the sums of the whole chunks can stay in registers.
[[gnu::noinline]] void AddPadded(Sums& sums, ConstBytes tail, uint32_t first_bit) {
    std::array<uint8_t, kChunkBytes> padded{};
    std::ranges::copy(tail, padded.begin());
    sums.AddCounted(sums.FoldChunk(padded.data()), first_bit);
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

HammingParities::HammingParities(ConstBytes data) {
    Sums sums;
    size_t at = 0;
    for (; at + kGroupBytes <= data.size(); at += kGroupBytes) sums.AddGroup(&data[at], 8 * at);
    if (at < data.size()) {
        for (; at + kChunkBytes <= data.size(); at += kChunkBytes)
            sums.AddCounted(sums.FoldChunk(&data[at]), 8 * at);
        if (at < data.size()) {
            Sums with_tail = sums;
            AddPadded(with_tail, data.subspan(at), 8 * at);
            sums = with_tail;
        }
    }
    const uint32_t in_word = PositionsInWord(sums.all);
    m_position = sums.position | (in_word & 0x1F);
#pragma GCC unroll 8
    for (size_t k = 0; k < sums.lines.size(); ++k) m_position ^= Parity(sums.lines[k]) << (5 + k);
    m_total = (in_word & 0x20) != 0;
}

uint32_t HammingParities::Interleaved() const {
    const uint32_t odd = Spread(m_position);
    return odd << 1 | (m_total ? odd ^ 0x55555555 : odd);
}

// The code of every page that carries one: worth its own copy of the sums.
[[gnu::flatten]] Code<3> EccGen3(ConstBytes data, bool invert) {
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
