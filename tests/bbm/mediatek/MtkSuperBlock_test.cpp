// The super-block space page that the FDM 4.5 and the WCT schemes share, byte by byte.
#include "bbm/mediatek/MtkSuperBlock.h"
#include "tests/support/Support.h"

namespace test::mtk_super_block {
namespace {

TEST(MtkSuperBlock, TheSpacePageHasItsSlotsAroundTheImagesAndASumBehindTheZeros) {
    mtk::SpacePage space{.count = 3};
    space.slots[0] = mtk::SlotOf(0x10, 0x12, 0);
    space.slots[10] = mtk::SlotOf(0x20, 0x21, 4);
    space.images[1] = mtk::BlockPair{0x30, 0x31};
    ByteVector main = Filled(512, 0xA5);
    mtk::PutSpacePage(main, space);

    EXPECT_EQ(BytesAt(main, 0, 20), Hex("A5 A5 A5 A5 03 00 00 00 10 00 00 00 12 00 00 00 12 00 00 00"));
    EXPECT_EQ(BytesAt(main, 20, 108), Filled(108, 0));
    EXPECT_EQ(BytesAt(main, 128, 16), Hex("FF FF FF FF FF FF FF FF 30 00 00 00 31 00 00 00"));
    EXPECT_EQ(BytesAt(main, 144, 12), Hex("20 00 00 00 21 00 00 00 23 00 00 00"));
    EXPECT_EQ(BytesAt(main, 156, 112), Filled(112, 0));
    // 0xA5A5A5A5 + 3 + 0x10 + 2 * 0x12 + 2 * 0xFFFFFFFF + 0x30 + 0x31 + 0x20 + 0x21 + 0x23
    EXPECT_EQ(BytesAt(main, 268, 4), Hex("9F A6 A5 A5"));
    EXPECT_EQ(BytesAt(main, 272, 240), Filled(240, 0xA5));
}

TEST(MtkSuperBlock, TheHeaderHasNoTerminator) {
    ByteVector main = Filled(64, 0xA5);
    mtk::PutSuperBlockHeader(main);
    const std::string_view header = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
    EXPECT_EQ(BytesAt(main, 0, 31), ByteVector(header.begin(), header.end()));
    EXPECT_EQ(BytesAt(main, 31, 33), Filled(33, 0xA5));
}

}  // namespace
}  // namespace test::mtk_super_block
