/*
 * Checks the CRC, Reed-Solomon and BCH encoders against fixed answers, against the algebra that
 * defines their codewords, and in one case against a plainer encoder. For the algebra, message and
 * parity are unpacked into field symbols, highest coefficient first, and evaluated at consecutive
 * powers of alpha. The unpacking helpers spell out each encoder's bit order, inversion and byte
 * swaps, so a root check fails on wrong packing as much as on wrong parity. Several tests fetch
 * the same noise again instead of keeping it, so it must be repeatable.
 */
#include <algorithm>
#include <memory>

#include "bbm/ecc/Bch.h"
#include "bbm/ecc/BinaryGaloisField.h"
#include "bbm/ecc/BootRomBch.h"
#include "bbm/ecc/Crc.h"
#include "bbm/ecc/ReedSolomon.h"
#include "tests/support/Support.h"

namespace test {
namespace {

using namespace ecc;
using Symbols = std::vector<uint32_t>;  // the highest coefficient first

ByteVector Vector(ConstBytes code) {
    return {code.begin(), code.end()};
}

// Pads with zeros and never shortens, because the new size is the larger of the two: "abc" padded
// to 524 is three letters and 521 zeros.
ByteVector Text(std::string_view text, size_t padded_to = 0) {
    ByteVector bytes(text.begin(), text.end());
    bytes.resize(std::max(bytes.size(), padded_to));
    return bytes;
}

ByteVector Noise(size_t count) {
    return BytesAt(PatternImage({.pages_per_block = 1, .main_bytes = 4096}, 1), 0, count);
}

// `y` must be at least as long as `x`, whose length the result takes.
ByteVector Added(ConstBytes x, ConstBytes y) {
    ByteVector sum(x.begin(), x.end());
    for (size_t i = 0; i < sum.size(); ++i) sum[i] ^= y[i];
    return sum;
}

// Cuts bytes, low bit first, into `count` symbols.
Symbols Cut(ConstBytes bytes, uint32_t bits, size_t count, uint8_t invert = 0) {
    Symbols symbols(count);
    // Places past the end of the data stay zero, whatever `invert` is. 519 bytes hold 4152 bits
    // but 462 symbols of 9 take 4158, so the last symbol has three data bits and six zeros.
    for (size_t p = 0; p < std::min(count * bits, 8 * bytes.size()); ++p)
        symbols[p / bits] |= ((bytes[p / 8] ^ invert) >> p % 8 & 1) << p % bits;
    return symbols;
}

Symbols BitsHighFirst(ConstBytes bytes, size_t count, uint8_t invert = 0) {
    Symbols bits(count);
    // Place 0 is bit 7 of the first byte. There is no check on length here, so `bytes` must hold
    // `count` bits.
    for (size_t p = 0; p < count; ++p) bits[p] = (bytes[p / 8] ^ invert) >> (7 - p % 8) & 1;
    return bits;
}

Symbols Reversed(Symbols symbols) {
    std::ranges::reverse(symbols);
    return symbols;
}

// Message and parity together vanish at alpha^first to alpha^last.
testing::AssertionResult HasRoots(const BinaryGaloisField& field, Symbols word, const Symbols& parity,
                                  uint32_t first, uint32_t last) {
    word.insert(word.end(), parity.begin(), parity.end());
    for (uint32_t power = first; power <= last; ++power) {
        const uint32_t root = field.AlphaFromIndex(power);
        uint32_t value = 0;
        // Horner's rule: the first symbol is multiplied by the root once for each symbol after it,
        // which makes it the highest coefficient and the last parity symbol the constant term.
        for (const uint32_t symbol : word) value = field.Multiply(value, root) ^ symbol;
        if (value != 0) return testing::AssertionFailure() << "alpha^" << power << " is no root";
    }
    return testing::AssertionSuccess();
}

TEST(Crc, MatchesKnownAnswers) {
    EXPECT_EQ(Crc32(Text("123456789")), 0xCBF43926U);
    EXPECT_EQ(Crc16(Text("123456789")), 0x6F91);
    EXPECT_EQ(calc_crc(Text("123456789")), 0x74527081U);
    EXPECT_EQ(CalculateECC_Page63_CRC32(Text("abc")), 0x03794644U);
    // Going on from the value for "ab" gives the value for "abc", so the function's result is the
    // bare running state.
    EXPECT_EQ(CRC32Helper(CalculateECC_Page63_CRC32(Text("ab")), 'c'), 0x03794644U);
    EXPECT_EQ(CalculateECC_SpareArea(Text("abcdxyz")), 0x0012FFEDU);
    EXPECT_EQ(CalculateChecksumI4(Filled(56, 0)), 0xFFFFFFFFU);
    // The sum is 0x00030182; adding the halves would give 0x0185.
    EXPECT_EQ(CalculateChecksumI4(Hex("01 03 80 77 00 00 02 77")), ~0x0183U);
}

TEST(GaloisField, AlphaGoesThroughEveryElement) {
    for (const BinaryGaloisField& field : {kGf9, kGf10, kGf13, kGf15}) {
        uint32_t order = 1;
        // Counts the powers of 2 until they return to 1. Only a generator of the whole field takes
        // Size() - 1 steps; a shorter cycle would mean a wrong field polynomial.
        for (uint32_t element = 2; element != 1; element = field.Multiply(element, 2)) ++order;
        EXPECT_EQ(order, field.Size() - 1);
    }
    // An exponent one full cycle of 1023 too high must give the same element as 36.
    EXPECT_EQ(kGf10.AlphaFromIndex(36 + 1023), 0x344U);
}

TEST(GaloisField, TheControllersGeneratorHasTheCoefficientsItsLoaderLists) {
    std::array<uint32_t, 9> generator{1};
    // Starts from the polynomial 1 and multiplies in one root at a time. The constant term ends as
    // the product of alpha^1 to alpha^8, and 1 + 2 + ... + 8 = 36 is the first logarithm in the
    // list.
    for (uint32_t power = 1; power <= 8; ++power) kGf9.AddRoot(generator, kGf9.AlphaFromIndex(power));
    const std::array<uint32_t, 8> logs{36, 427, 227, 130, 112, 121, 209, 400};
    for (size_t i = 0; i < logs.size(); ++i) EXPECT_EQ(generator[i], kGf9.AlphaFromIndex(logs[i])) << i;
    EXPECT_EQ(generator[8], 1U);
}

TEST(ReedSolomon, CodewordsHaveTheGeneratorsRoots) {
    const ByteVector sector = Noise(512);
    // Each byte is a 10-bit symbol with its top two bits zero. This parity is stored lowest
    // coefficient first, hence the reversal; the 9-bit code below stores it highest first, but
    // with message and parity inverted.
    EXPECT_TRUE(HasRoots(kGf10, Cut(sector, 8, 512), Reversed(Cut(Rs10Ecc(sector), 10, 8)), 1, 8));
    const ByteVector chunk = Noise(528);
    EXPECT_TRUE(
        HasRoots(kGf9, Cut(BytesAt(chunk, 0, 519), 9, 462, 0xFF), Cut(NfcRs9Ecc(chunk), 9, 8, 0xFF), 1, 8));
}

TEST(ReedSolomon, MatchesKnownAnswers) {
    EXPECT_EQ(Vector(Rs10Ecc(Filled(512))), Hex("3F 27 56 F5 29 D8 61 D9 9D 14"));
    EXPECT_EQ(Vector(NfcRs9Ecc(Filled(519, 0))), Hex("0F BD B0 78 C0 40 41 B5 28"));
    ByteVector chunk = Filled(528);
    std::ranges::copy(Text("Bbt0\x01"), chunk.begin() + 512);
    // The spare span lies inside the chunk, so the parity is written in place: the first seven
    // spare bytes stay and the nine after them are replaced.
    calc_ecc(chunk, std::span(chunk).last(16));
    EXPECT_EQ(BytesAt(chunk, 512, 16), Hex("42 62 74 30 01 FF FF C8 7C A1 AC F5 D9 62 B7 EB"));
}

TEST(ReedSolomon, AnErasedChunkIsACodewordAndTheLastSpareByteIsNotCovered) {
    ByteVector chunk = Filled(528);
    calc_ecc(chunk, std::span(chunk).last(16));
    // Holds because message and parity are both inverted: all ones count as the zero message,
    // whose parity is zero and is stored as all ones.
    EXPECT_EQ(chunk, Filled(528));
    const ByteVector sector = Noise(528);
    ByteVector changed = sector;
    // Bytes 0 to 518 are covered. Byte 519 is where calc_ecc puts its first parity byte, so a
    // change there must not matter, while one bit of byte 518 must.
    changed[519] ^= 0x5A;
    EXPECT_EQ(NfcRs9Ecc(changed), NfcRs9Ecc(sector));
    changed[518] ^= 0x01;
    EXPECT_NE(NfcRs9Ecc(changed), NfcRs9Ecc(sector));
}

TEST(Bch, CodewordsHaveTheGeneratorsRoots) {
    // The order in which this code takes its 515 bytes: the sector with the bytes of each pair
    // exchanged, then the three extra bytes from last to first.
    ByteVector reordered = PairsSwapped(Noise(512));
    for (const size_t at : {514, 513, 512}) reordered.push_back(Noise(515)[at]);
    EXPECT_TRUE(HasRoots(kGf13, Cut(reordered, 1, 4120), Reversed(Cut(Bch13Ecc(Noise(515)), 1, 104)), 1, 16));

    const auto words = [](ConstBytes bytes, size_t bits) {
        return BitsHighFirst(PairsSwapped(Vector(bytes)), bits, 0xFF);
    };
    EXPECT_TRUE(
        HasRoots(kGf13, words(Noise(524), 4192), words(ECC_Skip_MX51_14BYTE(Noise(524)), 104), 1, 16));
    EXPECT_TRUE(HasRoots(kGf13, words(Noise(520), 4160), words(ECC_Skip_iMX51_8BYTE(Noise(520)), 52), 1, 8));
    // A last 16-bit word that does not fill 32 bits.
    EXPECT_TRUE(HasRoots(kGf13, words(Noise(522), 4176), words(ECC_Skip_iMX51_8BYTE(Noise(522)), 52), 1, 8));
    // This check starts at alpha^0, which is 1, so the bits of a codeword must also sum to zero.
    // That root accounts for the 53rd parity bit, beside four polynomials of degree 13.
    EXPECT_TRUE(
        HasRoots(kGf13, BitsHighFirst(Noise(512), 4096), BitsHighFirst(enc_reg(Noise(512)), 53), 0, 8));
    EXPECT_TRUE(HasRoots(kGf15, Cut(Noise(2080), 1, 16640),
                         Reversed(BitsHighFirst(CalBootRomEcc(Noise(2080)), 240)), 1, 32));

    ByteVector sector = Noise(528);
    make_ecc_512_4bit_v31(sector);
    // The parity is already in the sector, so none is passed separately: 520 bytes are 4160 bits,
    // and 52 parity bits follow to make 4212.
    EXPECT_TRUE(HasRoots(kGf13, Cut(sector, 1, 4212), {}, 1, 8));
}

TEST(Bch, MatchesKnownAnswers) {
    EXPECT_EQ(Vector(Ecc_13B_BCH(Filled(515))), Hex("C5 27 B4 B1 FF F9 D5 AA 7B F6 F9 83 43"));
    EXPECT_EQ(Vector(ECC_Skip_MX51_14BYTE(Text("abc", 524))),
              Hex("21 DC 4C C2 2D 76 E5 F1 0B F7 D7 CF FF E2"));
    EXPECT_EQ(Vector(ECC_Skip_iMX51_8BYTE(Text("abc", 520))), Hex("F7 4B C0 8C 33 33 FF AF"));
    EXPECT_EQ(Vector(enc_reg(Text("abc"))), Hex("86 94 10 26 25 40 C0"));

    ByteVector sector = Text("\x01", 528);
    // The parity ends halfway through byte 526. Its low nibble changes from 5 to E, while the high
    // nibble F and byte 527 must survive.
    sector[526] = 0xF5;
    sector[527] = 0x5A;
    make_ecc_512_4bit_v31(sector);
    EXPECT_EQ(BytesAt(sector, 520, 8), Hex("2E E9 E9 94 B3 1F FE 5A"));
}

// The figures the loaders' own documents give.
TEST(Bch, MatchesTheLoadersExamples) {
    EXPECT_EQ(Vector(ECC_Skip_MX51_14BYTE(Filled(524))), Filled(14));
    EXPECT_EQ(Vector(ECC_Skip_MX51_14BYTE(Filled(524, 0))), Hex("34 C6 10 DA 92 29 EC 4C 8F FE A0 EC FF 1D"));
    EXPECT_EQ(Vector(ECC_Skip_iMX51_8BYTE(Filled(520))), Filled(8));
    EXPECT_EQ(Vector(ECC_Skip_iMX51_8BYTE(Filled(520, 0))), Hex("FB 9B 27 E6 89 1E FF CF"));

    ByteVector sector = Filled(528, 0);
    make_ecc_512_4bit_v31(sector);
    EXPECT_EQ(sector, Filled(528, 0));
    // The last message bit alone, the coefficient of x^52, so the parity is the generator
    // polynomial without its top term.
    sector[519] = 0x80;
    make_ecc_512_4bit_v31(sector);
    EXPECT_EQ(BytesAt(sector, 520, 7), Hex("A2 C4 20 5C 1D 56 0D"));
}

// Every code here is linear: the parity of a sum is the sum of the parities.
TEST(Bch, ParitiesAreLinear) {
    const ByteVector a = Noise(2080);
    const ByteVector b = BytesAt(Noise(4096), 2000, 2080);
    const ByteVector sum = Added(a, b);
    EXPECT_EQ(Vector(CalBootRomEcc(sum)), Added(CalBootRomEcc(a), CalBootRomEcc(b)));
    const auto bch13 = [](ConstBytes data) { return Vector(Bch13Ecc(data.first(515))); };
    EXPECT_EQ(bch13(sum), Added(bch13(a), bch13(b)));
    // Bytes 520 to 527 go in as noise too. The parity overwrites all but the high nibble of byte
    // 526, which is kept and adds up like the rest.
    const auto v31 = [](ConstBytes data) {
        ByteVector sector = BytesAt(data, 0, 528);
        make_ecc_512_4bit_v31(sector);
        return BytesAt(sector, 520, 7);
    };
    EXPECT_EQ(v31(sum), Added(v31(a), v31(b)));
}

TEST(Bch, TheBootRomGeneratorAndItsExamples) {
    const auto bch = std::make_unique<BCH>();
    const std::span<const int> g = bch->Generator();
    ASSERT_EQ(g.size(), 241U);
    EXPECT_EQ(g.front(), 1);
    EXPECT_EQ(g.back(), 1);
    EXPECT_TRUE(std::ranges::all_of(g, [](int c) { return c == 0 || c == 1; }));
    for (int a = 0; a <= BCH::kZero; ++a) ASSERT_EQ(bch->add(a, a), BCH::kZero) << a;
    EXPECT_EQ(BCH::multiply(7, BCH::kZero), BCH::kZero);

    EXPECT_EQ(Vector(CalBootRomEcc(Filled(2080, 0))), Filled(30, 0));
    // x^240 mod g(x) is g(x) less its top term.
    ByteVector top = Filled(2080, 0);
    // Bits are taken low bit first from byte 0, so the top bit of the last byte is the message's
    // lowest coefficient.
    top[2079] = 0x80;
    const Symbols parity = BitsHighFirst(CalBootRomEcc(top), 240);
    EXPECT_EQ(parity, Symbols(g.begin(), g.end() - 1));
}

TEST(Bch, TheBootRomsPlainEncoderAgreesWithTheQuickOne) {
    const auto bch = std::make_unique<BCH>();
    EXPECT_EQ(BCH::multiply(32766, 1), 0);
    // Elements are given as powers of alpha, so multiplying adds exponents modulo 32767: 32766 + 1
    // comes to 0. kZero stands for the zero element, which has no exponent.
    EXPECT_EQ(BCH::multiply(BCH::kZero, 5), BCH::kZero);
    EXPECT_EQ(bch->add(77, 77), BCH::kZero);
    // 1 + alpha = alpha^15, which is the field polynomial x^15 + x + 1.
    EXPECT_EQ(bch->add(0, 1), 15);

    // 2080 bytes of message and 30 in the place of the parity, turned to run from the lowest
    // coefficient up. The parity places hold noise as well, so the results agree only if the
    // encoder disregards them.
    const Symbols bits = Reversed(Cut(Noise(2110), 1, BCH::kCodeBits));
    std::vector<int> message(bits.begin(), bits.end());
    std::array<int, BCH::kParityBits> parity{};
    bch->encode(std::span<int, BCH::kCodeBits>(message), parity);
    EXPECT_EQ(Symbols(parity.begin(), parity.end()), BitsHighFirst(CalBootRomEcc(Noise(2080)), 240));
}

}  // namespace
}  // namespace test
