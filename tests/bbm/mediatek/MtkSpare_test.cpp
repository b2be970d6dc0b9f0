#include "bbm/mediatek/MtkSpare.h"

#include "tests/support/Support.h"

namespace test {
namespace {

struct Page {
    ByteVector main;
    ByteVector spare;

    mtk::PageView View(bool large) { return {main, spare, large}; }
};

Page Blank(size_t main_bytes, size_t spare_bytes) {
    return {ByteVector(main_bytes, 0), Filled(spare_bytes)};
}

TEST(MtkSpare, Version1OnALargePageCodesFourSectorsAndSumsTheSpareArea) {
    Page page = Blank(2048, 64);
    page.main[0] = 0x01;  // sector 0 codes as FF 0F 00 00
    mtk::SetSpareAreaValues(page.View(true), false, 0);
    // 22 words FFFF, 0FFF, seven words 0, FFFF: 23 * FFFF + 0FFF = 0FE8 modulo 2^16.
    EXPECT_EQ(page.spare, Hex("FF FF FF FF FF FF FF FF  FF FF FF FF FF FF FF FF "
                              "FF FF FF FF FF FF FF FF  FF FF FF FF FF FF FF FF "
                              "FF FF FF FF FF FF FF FF  FF FF FF FF FF 0F 00 00 "
                              "00 00 00 00 00 00 00 00  00 00 00 00 FF FF E8 0F"));
}

TEST(MtkSpare, Version1PatternPagesCarryTheValueAndNoSum) {
    Page large = Blank(2048, 64);
    large.main[1024] = 0x80;  // the third sector is not coded on a pattern page
    mtk::SetSpareAreaValues(large.View(true), true, 0x12345678);
    EXPECT_EQ(BytesAt(large.spare, 0, 32), Hex("FF FF FF FF 78 56 34 12  00 00 00 00 FF FF FF FF "
                                               "FF FF FF FF FF FF FF FF  00 00 00 00 FF FF FF FF"));
    EXPECT_EQ(BytesAt(large.spare, 32, 32), Filled(32));

    Page small = Blank(512, 16);
    small.main[511] = 0x80;
    mtk::SetSpareAreaValues(small.View(false), true, 13);
    EXPECT_EQ(small.spare, Hex("00 00 FF 0F FF FF FF FF  FF FF FF FF 0D 00 00 00"));
}

TEST(MtkSpare, Version1CodesOnlyTheFirstSectorOfAnyOtherPage) {
    // A 16-bit device's 2,048-byte main area is 1,024 words: not a large page.
    Page page = Blank(4096, 128);
    page.main[512] = 0xFF;
    mtk::SetSpareAreaValues(page.View(false), false, 0);
    // Words 0 to 3 FFFF, 4 and 5 zero, 6 to 62 FFFF: 61 * FFFF = FFC3.
    EXPECT_EQ(BytesAt(page.spare, 0, 16), Hex("FF FF FF FF FF FF FF FF  00 00 00 00 FF FF FF FF"));
    EXPECT_EQ(BytesAt(page.spare, 126, 2), Hex("C3 FF"));

    Page small = Blank(512, 16);
    mtk::SetSpareAreaValues(small.View(false), false, 0);
    EXPECT_EQ(small.spare, Hex("FF FF FF FF FF FF FF FF  00 00 00 00 FF FF FB FF"));
}

TEST(MtkSpare, Version2KeepsTheImageBytesOfEveryChunkOutsideItsCodes) {
    Page page = Blank(2048, 64);
    for (size_t i = 0; i < page.spare.size(); ++i) page.spare[i] = static_cast<uint8_t>(i);
    const ByteVector before = page.spare;
    mtk::SetSpareAreaValues_Ver2(page.View(true), false, 99);
    for (size_t chunk = 0; chunk < 4; ++chunk) {
        EXPECT_EQ(BytesAt(page.spare, 16 * chunk, 8), BytesAt(before, 16 * chunk, 8));
        EXPECT_EQ(BytesAt(page.spare, 16 * chunk + 8, 6), Hex("7F F7 FF 7F F7 FF"));
        EXPECT_EQ(BytesAt(page.spare, 16 * chunk + 14, 2), BytesAt(before, 16 * chunk + 14, 2));
    }
}

TEST(MtkSpare, Version2PatternPagesProtectTheFirstEightBytesOfTwoChunks) {
    Page page = Blank(2048, 64);
    page.main[0] = 0x01;  // LP0..LP14 and CP0, CP2, CP4 of the first half are 1: ~even = 0 ... 0
    mtk::SetSpareAreaValues_Ver2(page.View(true), true, 0);
    EXPECT_EQ(BytesAt(page.spare, 0, 16), Hex("FF FF FF FF FF FF FF FF  00 07 FF 7F F7 FF 7F 7F"));
    EXPECT_EQ(BytesAt(page.spare, 16, 16), Hex("FF FF FF FF FF FF FF FF  7F F7 FF 7F F7 FF 7F 7F"));
    EXPECT_EQ(BytesAt(page.spare, 32, 32), Filled(32));
}

TEST(MtkSpare, SwapEndianReversesTheBytes) {
    static_assert(mtk::SwapEndian(uint32_t{0x11223344}) == 0x44332211);
    static_assert(mtk::SwapEndian(uint16_t{0xA1B2}) == 0xB2A1);
}

}  // namespace
}  // namespace test
