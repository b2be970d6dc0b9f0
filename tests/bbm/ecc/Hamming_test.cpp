/*
 * Checks the Hamming encoders by describing each one's output as a list of parity names and
 * working those parities out bit by bit. An LP name is a parity over bytes chosen by one bit of
 * their index, a CP name over bit places chosen in the same way, and P is the parity of
 * everything. ParityNamed evaluates one name, Spelled packs a whole layout into bytes, and the
 * encoder must give the same bytes for random data. The other tests hold the underlying sums to
 * their definition at many lengths and pin single answers that settle byte order, inversion and
 * constant bits.
 */
#include "bbm/ecc/Hamming.h"

#include <functional>
#include <random>
#include <sstream>

#include "tests/support/Support.h"

namespace test {
namespace {

template <size_t Size>
ByteVector Vector(const ecc::Code<Size>& code) {
    return {code.begin(), code.end()};
}

// Lets codes returned as integers be compared with a layout of bytes: 0x1AA in two bytes becomes
// 01 AA. Bits above the given number of bytes are dropped unnoticed.
ByteVector HighFirst(uint32_t value, uint32_t bytes) {
    ByteVector out;
    while (bytes-- > 0) out.push_back(value >> 8 * bytes);
    return out;
}

// The bytes must fit between `at` and the end, since the copy does not extend the data.
ByteVector ZerosWith(size_t size, size_t at, std::string_view bytes) {
    ByteVector data(size, 0);
    std::ranges::copy(bytes, data.begin() + at);
    return data;
}

// One parity straight from its definition. `index_xor` reorders the bytes.
bool ParityNamed(const std::string& name, ConstBytes data, uint32_t index_xor) {
    // Constant bits of a layout, which do not depend on the data.
    if (name == "0" || name == "1") return name == "1";
    // The number after the two letters, so LP13 gives 13. P has no number and must not reach stoi.
    const uint32_t n = name == "P" ? 0 : std::stoi(name.substr(2));
    bool parity = false;
    for (uint32_t position = 0; position < 8 * data.size(); ++position) {
        const uint32_t place = name[0] == 'L' ? position / 8 ^ index_xor : position % 8;
        // n / 2 picks a bit of the index and n % 2 the value it must have. LP13 covers bytes whose
        // index has bit 6 set, and CP4 covers bit places 0 to 3, where bit 2 is clear.
        const bool covered = name == "P" || (place >> n / 2 & 1) == n % 2;
        parity ^= covered && (data[position / 8] >> position % 8 & 1) != 0;
    }
    return parity;
}

// Names from the most significant bit of the first byte on. A ~ complements one, "~*" all that follow.
ByteVector Spelled(const char* layout, ConstBytes data, uint32_t index_xor) {
    std::istringstream names(layout);
    ByteVector code;
    bool complement = false;
    uint32_t bits = 0;
    for (std::string name; names >> name;) {
        // A switch and not a bit of the code, so it is passed over before the bit count goes up.
        if (name == "~*") {
            complement = true;
            continue;
        }
        const bool tilde = name[0] == '~';
        if (tilde) name.erase(0, 1);
        if (bits++ % 8 == 0) code.push_back(0);
        // The constants 0 and 1 are one character long, as is P, which is a real parity and has to
        // be complemented with the others.
        const bool constant = name.size() == 1 && name != "P";
        // Each name enters at the bottom and pushes the earlier ones up, so the first of eight
        // ends in bit 7. A layout must name a multiple of eight bits, or its last byte would come
        // out shifted down.
        code.back() =
            code.back() << 1 | (ParityNamed(name, data, index_xor) ^ tilde ^ (complement && !constant));
    }
    return code;
}

// One encoder with the input size it is tried on and the layout its output must match.
struct Variant {
    const char* name;
    uint32_t bytes;
    std::function<ByteVector(ConstBytes)> code;
    const char* layout;
    // XORed into each byte index before the LP parities are chosen: 1 exchanges the bytes of each
    // pair, 3 reverses each group of four, and 0 leaves them in order.
    uint32_t index_xor = 0;
};

// Every macro ends in a space because adjacent literals are joined as they stand; without it, the
// last name would run into the next and be read as one.
#define LOW_LINES "LP7 LP6 LP5 LP4 LP3 LP2 LP1 LP0 "
#define HIGH_LINES "LP15 LP14 LP13 LP12 LP11 LP10 LP9 LP8 "
#define COLUMNS "CP5 CP4 CP3 CP2 CP1 CP0 "
#define LOW_EVEN "LP8 LP6 LP4 LP2 LP0 CP4 CP2 CP0 "
#define LOW_ODD "LP9 LP7 LP5 LP3 LP1 CP5 CP3 CP1 "

TEST(Hamming, EveryVariantStoresTheParitiesWhereItsLayoutSays) {
    using namespace ecc;
    // The layouts are the specification here. Compute256 is also run on 512 bytes with no LP16 or
    // LP17 in its layout, so bytes 256 apart must fall into the same parities.
    const std::vector<Variant> variants{
        {"EccGen3", 512, [](ConstBytes d) { return Vector(EccGen3(d, false)); },
         LOW_LINES HIGH_LINES COLUMNS "LP17 LP16"},
        {"EccGen_S", 512, [](ConstBytes d) { return Vector(EccGen_S(d)); },
         "~* " LOW_LINES HIGH_LINES COLUMNS "LP17 LP16"},
        {"make_ecc_512", 512, [](ConstBytes d) { return Vector(make_ecc_512(d)); },
         LOW_LINES HIGH_LINES COLUMNS "LP17 LP16", 3},
        {"make_ecc_512byte", 512, [](ConstBytes d) { return HighFirst(make_ecc_512byte(d), 4); },
         "~* 0 0 0 0 0 0 0 0 LP1 LP0 " COLUMNS "LP17 LP16 " HIGH_LINES "LP7 LP6 LP5 LP4 LP3 LP2"},
        {"GetECC_PIA", 512, [](ConstBytes d) { return Vector(GetECC_PIA(d)); },
         "~* " LOW_LINES HIGH_LINES COLUMNS "LP17 LP16 1 P 1 P 0 0 0 0"},
        {"GetECC_ADI", 512, [](ConstBytes d) { return Vector(GetECC_ADI(d)); },
         "~* LP13 LP12 LP11 LP10 LP9 LP8 LP7 LP6 CP3 CP2 CP1 CP0 LP17 LP16 LP15 LP14 LP5 LP4 LP3 LP2 LP1 LP0 "
         "CP5 CP4"},
        {"DclEccGenerate", 512, [](ConstBytes d) { return HighFirst(DclEccGenerate(d), 4); },
         "~* 1 P 1 P 1 P 1 P LP17 LP16 " HIGH_LINES LOW_LINES COLUMNS},
        {"NANDCalcSwEcc", 512, [](ConstBytes d) { return HighFirst(NANDCalcSwEcc(d), 3); },
         "LP16 LP14 LP12 LP10 " LOW_EVEN "LP17 LP15 LP13 LP11 " LOW_ODD},
        {"ECC_Hamming_3BYTE", 512, [](ConstBytes d) { return Vector(ECC_Hamming_3BYTE(d, 1)); },
         LOW_EVEN LOW_ODD "LP17 LP15 LP13 LP11 LP16 LP14 LP12 LP10"},
        {"ECC_Hamming_3BYTE wide", 512, [](ConstBytes d) { return Vector(ECC_Hamming_3BYTE(d, 2)); },
         LOW_EVEN LOW_ODD "LP17 LP15 LP13 LP11 LP16 LP14 LP12 LP10", 1},
        {"GetECCVal", 512, [](ConstBytes d) { return Vector(GetECCVal(d)); },
         LOW_EVEN "0 0 0 0 LP16 LP14 LP12 LP10 " LOW_ODD "0 0 0 0 LP17 LP15 LP13 LP11"},
        {"GenerateECCandCRC_512", 512,
         [](ConstBytes d) { return HighFirst(GenerateECCandCRC_512(d).ecc, 4); },
         "0 0 0 0 LP16 LP14 LP12 LP10 " LOW_EVEN "0 0 0 0 LP17 LP15 LP13 LP11 " LOW_ODD},
        {"Compute256", 256, [](ConstBytes d) { return Vector(Compute256(d)); },
         "~* " HIGH_LINES LOW_LINES COLUMNS "1 1"},
        {"Compute256 of a sector", 512, [](ConstBytes d) { return Vector(Compute256(d)); },
         "~* " HIGH_LINES LOW_LINES COLUMNS "1 1"},
        {"make_ecc_256_ECC2", 256, [](ConstBytes d) { return Vector(make_ecc_256_ECC2(d)); },
         "~* 0 LP14 LP12 LP10 " LOW_EVEN "0 LP15 LP13 LP11 " LOW_ODD},
        {"WspEcc256", 256, [](ConstBytes d) { return Vector(WspEcc256(d)); },
         LOW_ODD "0 0 0 0 0 LP15 LP13 LP11 " LOW_EVEN "0 0 0 0 0 LP14 LP12 LP10"},
        {"make_ecc_3byte", 3, [](ConstBytes d) { return HighFirst(make_ecc_3byte(d), 2); },
         "~* 0 0 0 0 0 0 LP1 LP0 " COLUMNS "LP3 LP2"},
        {"make_ecc_8_ECC2", 8, [](ConstBytes d) { return Vector(make_ecc_8_ECC2(d)); },
         "~* 0 P LP4 LP2 LP0 CP4 CP2 CP0 0 1 LP5 LP3 LP1 CP5 CP3 CP1"},
        {"tools_calculate_ecc", 128, [](ConstBytes d) { return HighFirst(tools_calculate_ecc(d), 3); },
         "0 0 " COLUMNS "0 0 LP13 LP12 LP11 LP10 LP9 LP8 " LOW_LINES},
        {"tools_calculate_ecc of a word", 4,
         [](ConstBytes d) { return HighFirst(tools_calculate_ecc(d), 3); },
         "0 0 " COLUMNS "0 0 0 0 0 0 0 0 0 0 0 0 LP3 LP2 LP1 LP0"},
    };
    // A fixed seed, so a failure comes back with the same data on the next run.
    std::mt19937 random(1);
    for (const Variant& variant : variants) {
        for (int round = 0; round < 12; ++round) {
            ByteVector data(variant.bytes);
            for (uint8_t& byte : data) byte = random();
            ASSERT_EQ(variant.code(data), Spelled(variant.layout, data, variant.index_xor)) << variant.name;
        }
    }
}

TEST(Hamming, OneFlippedBitChangesTheParitiesThatLocateIt) {
    ByteVector data = BytesAt(PatternImage(kSmallPages, 1), 0, 512);
    const ecc::HammingParities before(data);
    for (uint32_t position = 0; position < 4096; ++position) {
        data[position / 8] ^= 1 << position % 8;
        const ecc::HammingParities after(data);
        // The odd parities cover places whose index bit is set, so those that change spell the
        // position itself, and the even ones spell its complement in 12 bits. For byte 1, bit 2,
        // the position is 10 and the changes are 0x00A and 0xFF5.
        ASSERT_EQ(before.Odd() ^ after.Odd(), position);
        ASSERT_EQ(before.Even() ^ after.Even(), position ^ 0xFFF);
        // Puts the bit back, so the next round again differs from `before` in a single place.
        data[position / 8] ^= 1 << position % 8;
    }
}

// The sums run in groups of 512 bytes, chunks of 64 and a padded rest; every length must come out
// as the definition has it, index bits beyond the ninth included.
TEST(Hamming, PositionsHoldForEveryLength) {
    std::mt19937 random(3);
    for (const size_t size : {1, 3, 63, 64, 65, 256, 511, 512, 513, 528, 576, 600, 1024, 1100, 2112}) {
        ByteVector data(size);
        for (uint8_t& byte : data) byte = random();
        uint32_t odd_bytes = 0;  // the XOR of the indices of the bytes of odd parity
        uint32_t bits = 0;       // the XOR of the set bits' places in their bytes
        bool total = false;
        for (uint32_t position = 0; position < 8 * size; ++position) {
            if ((data[position / 8] >> position % 8 & 1) == 0) continue;
            // A byte's index goes in once for each of its set bits and cancels if their number is
            // even. Byte 5 with value 3 adds 5 ^ 5 = 0 here and 0 ^ 1 = 1 to the bit places.
            odd_bytes ^= position / 8;
            bits ^= position % 8;
            total = !total;
        }
        const ecc::HammingParities p(data);
        EXPECT_EQ(p.OddBytes(), odd_bytes) << size;
        // The low three bits of the odd parities belong to the place within the byte; the byte
        // index starts above them.
        EXPECT_EQ(p.Odd() & 7, bits) << size;
        EXPECT_EQ(p.Total(), total) << size;
    }
}

TEST(Hamming, MatchesKnownAnswers) {
    using namespace ecc;
    const ByteVector first = ZerosWith(512, 0, "\x01");
    const ByteVector second = ZerosWith(512, 1, "\x01");
    const ByteVector last = ZerosWith(512, 511, "\x80");
    const ByteVector abc = ZerosWith(512, 0, "abc");
    const ByteVector abc256 = ZerosWith(256, 0, "abc");

    // Byte 511 has every index bit set, so each LP pair reads 10 and gives AA AA. Bit 3 is binary
    // 011, so the CP pairs read 01 10 10, and with LP17 and LP16 as 10 the last byte is 6A.
    EXPECT_EQ(Vector(EccGen3(ZerosWith(512, 511, "\x08"), false)), Hex("AA AA 6A"));
    EXPECT_EQ(Vector(LLCalculateECC512(Filled(512))), Hex("FF FF FF"));
    // The first byte counts as index 3 here, as bytes are taken in reverse within each word. LP3
    // and LP1 are therefore set instead of LP2 and LP0, which makes the low byte 5A where plain
    // order gives 55.
    EXPECT_EQ(Vector(make_ecc_512(first)), Hex("5A 55 55"));
    EXPECT_EQ(make_ecc_256word(abc), 0x30FFFFU);
    EXPECT_EQ(make_ecc_3byte(Hex("42 62 74")), 0x1AAU);
    EXPECT_EQ(DclEccGenerate(last), 0xAA555555U);
    // Even parities fill the upper 12 bits and odd ones the lower 12. Position 0 touches only even
    // parities, and the very last bit only odd ones.
    EXPECT_EQ(NANDCalcSwEcc(first), 0xFFF000U);
    EXPECT_EQ(Vector(GetECCVal(last)), Hex("00 00 FF 0F"));
    EXPECT_EQ(GenerateECCandCRC_512(Filled(512, 0)).crc, 0x68);
    EXPECT_EQ(tools_calculate_ecc(Hex("12 34 56 78")), 0x1A0006U);
    EXPECT_EQ(Vector(Compute256(abc256)), Hex("FF FC C3"));
    EXPECT_EQ(Vector(WspEcc256(abc256)), Hex("0B 00 0B 00"));

    // A word size of 2 exchanges the bytes of each pair, so the second byte gives here what the
    // first gives with a word size of 1.
    EXPECT_EQ(Vector(ECC_Monahans_6BYTE(second, 2)), Hex("55 55 15 00 00 00"));
    EXPECT_EQ(Vector(ECC_Monahans_6BYTE(second, 1)), Hex("45 55 15 04 00 00"));
    EXPECT_EQ(Vector(ECC_Monahans_6BYTE(last, 2)), Hex("20 00 80 A2 AA 0A"));
    EXPECT_EQ(Vector(ECC_Monahans_2_3BByte(second)), Hex("AA AA AB FF FF FF"));
    // Byte 256 opens the second half, so only the last three code bytes react. The first three
    // keep the all-ones value of a half with no odd parity.
    EXPECT_EQ(Vector(ECC_Monahans_2_3BByte(ZerosWith(512, 256, "\x01"))), Hex("FF FF FF AA A9 AB"));
    EXPECT_EQ(NAND_m_Ecc1Calculate(abc256), 0xB00B);
    EXPECT_EQ(NAND_m_Ecc1Calculate(ZerosWith(256, 0, "\x01")), 0xB000);
    EXPECT_EQ(NAND_m_Ecc1Calculate(ZerosWith(256, 255, "\x80")), 0x07FF);
    EXPECT_EQ(mphalnand_ECCCalculate(ZerosWith(528, 0, "\x01")), 13);
    // The byte index is stored above a four-bit column code: 527 * 16 + 3 = 8435, where 3 is the
    // code of bit 7. The first bit gives 0 * 16 + 13 in the same way.
    EXPECT_EQ(mphalnand_ECCCalculate(ZerosWith(528, 527, "\x80")), 8435);
}

// The figures the loaders' own documents give, for single bits and for erased and zeroed sectors.
TEST(Hamming, MatchesTheLoadersExamples) {
    using namespace ecc;
    const ByteVector zeros = Filled(512, 0);
    const ByteVector erased = Filled(512);
    const ByteVector first = ZerosWith(512, 0, "\x01");
    const ByteVector second = ZerosWith(512, 1, "\x01");
    const ByteVector last = ZerosWith(512, 511, "\x80");

    EXPECT_EQ(Vector(EccGen3(first, false)), Hex("55 55 55"));
    EXPECT_EQ(Vector(EccGen3(erased, false)), Hex("00 00 00"));
    // With the flag set, the code of an erased sector is itself all ones; without it, the same
    // sector gives zeros.
    EXPECT_EQ(Vector(EccGen3(erased, true)), Hex("FF FF FF"));
    EXPECT_EQ(Vector(EccGen_S(zeros)), Hex("FF FF FF"));

    // Each parity covers an even number of bits, so all zeros and all ones both give zero
    // parities, which are stored complemented.
    for (const ByteVector& plain : {zeros, erased}) EXPECT_EQ(make_ecc_512byte(plain), 0xFFFFFFU);
    EXPECT_EQ(make_ecc_512byte(first), 0xAAAAAAU);
    EXPECT_EQ(make_ecc_512byte(last), 0x555555U);
    EXPECT_EQ(make_ecc_256word(second), 0x6AAAAAU);
    // Ten parities, complemented; the six bits above them are constant zeros.
    EXPECT_EQ(make_ecc_3byte(Filled(3, 0)), 0x3FFU);
    EXPECT_EQ(make_ecc_3byte(Filled(3)), 0x3FFU);
    EXPECT_EQ(make_ecc_3byte(Hex("61 62 63")), 0x0C3U);

    // The final nibble is constant zero and is not complemented. In the nibble before it, the
    // total parity alternates with constant ones, so a single set bit turns F into A.
    EXPECT_EQ(Vector(GetECC_PIA(zeros)), Hex("FF FF FF F0"));
    EXPECT_EQ(Vector(GetECC_PIA(first)), Hex("AA AA AA A0"));
    EXPECT_EQ(Vector(GetECC_ADI(zeros)), Hex("FF FF FF"));
    EXPECT_EQ(DclEccGenerate(zeros), 0xFFFFFFFFU);
    EXPECT_EQ(DclEccGenerate(first), 0xAAAAAAAAU);
    EXPECT_EQ(NANDCalcSwEcc(last), 0x000FFFU);
    EXPECT_EQ(NANDCalcSwEcc(zeros), 0U);
    EXPECT_EQ(NANDCalcSwEcc(erased), 0U);

    for (const ByteVector& plain : {zeros, erased}) {
        for (const uint32_t word_bytes : {1, 2})
            EXPECT_EQ(Vector(ECC_Monahans_6BYTE(plain, word_bytes)), Hex("00 00 00 00 00 00"));
    }
    EXPECT_EQ(Vector(ECC_Monahans_6BYTE(first, 2)), Hex("45 55 15 04 00 00"));
    EXPECT_EQ(Vector(ECC_Monahans_6BYTE(first, 1)), Hex("55 55 15 00 00 00"));

    EXPECT_EQ(Vector(Compute256(ZerosWith(256, 0, "\x01"))), Hex("AA AA AB"));
    EXPECT_EQ(Vector(Compute256(ZerosWith(256, 255, "\x80"))), Hex("55 55 57"));
    EXPECT_EQ(NAND_m_Ecc1Calculate(Filled(256, 0)), 0);
    EXPECT_EQ(NAND_m_Ecc1Calculate(Filled(256)), 0);

    EXPECT_EQ(Vector(GetECCVal(zeros)), Hex("00 00 00 00"));
    // The two 7s come from constant zeros at the head of each group of parities, which the
    // complement leaves alone.
    EXPECT_EQ(Vector(make_ecc_256_ECC2(Filled(256, 0))), Hex("7F F7 FF"));
    EXPECT_EQ(Vector(make_ecc_256_ECC2(Filled(256))), Hex("7F F7 FF"));
    EXPECT_EQ(Vector(make_ecc_8_ECC2(Filled(8, 0))), Hex("7F 7F"));
    EXPECT_EQ(Vector(make_ecc_8_ECC2(Filled(8))), Hex("7F 7F"));
    EXPECT_EQ(Vector(WspEcc256(Filled(256))), Hex("00 00 00 00"));
}

TEST(Hamming, TheAtmelCodeIsCompute256OfEachHalfWithItsPairsExchanged) {
    using namespace ecc;
    ByteVector counting(256);
    for (size_t i = 0; i < counting.size(); ++i) counting[i] = i;
    Byte256Swap(counting);
    EXPECT_EQ(ByteVector(counting.begin(), counting.begin() + 4), Hex("01 00 03 02"));
    EXPECT_EQ(ByteVector(counting.end() - 2, counting.end()), Hex("FF FE"));

    std::mt19937 random(7);
    ByteVector unit(512);
    for (uint8_t& byte : unit) byte = random();
    const Code<6> code = ECC_Monahans_2_3BByte(unit);
    for (size_t half = 0; half < 2; ++half) {
        // A copy, because the exchange works in place and `unit` is needed unchanged for the
        // second half.
        ByteVector swapped(unit.begin() + 256 * half, unit.begin() + 256 * (half + 1));
        Byte256Swap(swapped);
        EXPECT_EQ(Vector(Compute256(swapped)),
                  ByteVector(code.begin() + 3 * half, code.begin() + 3 * half + 3));
    }
}

TEST(Hamming, ParityCodeGivesTheBitsAndTheirSum) {
    // Bits come lowest first, followed by their XOR: 0x61 has bits 0, 5 and 6 set, three in all,
    // so the ninth entry is 1.
    EXPECT_EQ(ecc::parity_code(0x61), (std::array<uint32_t, 9>{1, 0, 0, 0, 0, 1, 1, 0, 1}));
    EXPECT_EQ(ecc::parity_code(0xFF), (std::array<uint32_t, 9>{1, 1, 1, 1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(ecc::parity_code(0x00), (std::array<uint32_t, 9>{}));
}

TEST(Hamming, IceraColumnParitiesTellEveryBitApart) {
    // For a single byte the index part is zero and just the column code remains. All eight values
    // differ, and each has at least two bits set.
    const Blocks expected{0b1101, 0b0111, 0b1100, 0b1010, 0b0110, 0b1001, 0b0101, 0b0011};
    for (uint32_t bit = 0; bit < 8; ++bit)
        EXPECT_EQ(ecc::mphalnand_ECCCalculate(Filled(1, 1 << bit)), expected[bit]) << bit;
}

}  // namespace
}  // namespace test
