/*
 * Tests two modes of a scheme that keeps block 0 for a table of bad blocks and places the image in
 * the good blocks after it. The tests check how many bad blocks leave room for the image, which
 * blocks are selected, and the table's bytes. The table lists block 0 along with the bad blocks,
 * so its count is one higher than the number of bad blocks.
 */
#include "tests/bbm/skip/SkipSupport.h"

namespace test::skip {
namespace {

constexpr uint32_t kMode4 = 0x35;
constexpr uint32_t kMode5 = 0x48;

TEST(Techsonic, AFullImageLeavesRoomForOneBadBlockLessThanAllowed) {
    for (const uint32_t scheme : {kMode4, kMode5}) {
        Programmer programmer(FullJob(scheme, kSmallPages, {{1, 2}, {1, 2, 3}, {1, 2, 3, 4}, {1, 14, 15}}));
        EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 3, 4}));
        // Blocks 0 to 3 are taken, so image block 0 goes to block 4 and image block 12 would need
        // 4 + 12 = 16, one past the device. With two bad blocks it just fits, in block 15.
        EXPECT_TRUE(programmer.host.Logged("Skt2: image block 12 needs block 16"));
        EXPECT_EQ(programmer.host.reports.size(), 3U);
        EXPECT_TRUE(HoldsBlocks(programmer, 1, BlocksFrom(3, 13)));
        EXPECT_EQ(BytesAt(programmer.Chip(1).Page(0, 3), 16, 1), Hex("03"));
    }
}

TEST(Techsonic, ABlockThatIsNotProgrammedNeedsNoRoom) {
    Programmer programmer(FullJob(kMode4, kSmallPages, {{1, 2, 3}}));
    programmer.host.BlockSelSet(BLOCK_SEL_PROG, 12, false);
    EXPECT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, BlocksFrom(4, 12)));
}

TEST(Techsonic, OnlyMode5SelectsItsTableBlock) {
    for (const uint32_t scheme : {kMode4, kMode5}) {
        Programmer programmer(FullJob(scheme, SmallPageDevice(16, 3, 4), {{}}, {{"Skip Free Pages", 1}}));
        // Block 4 is the first number after the four image blocks. It is the only one taken out
        // here, so an empty list at the end means that the scheme has put it back.
        programmer.host.BlockSelSet(BLOCK_SEL_PROG, 4, false);
        programmer.host.BlockSelSet(BLOCK_SEL_ERASE, 4, false);
        ASSERT_TRUE(AllPass(programmer.Run()));
        EXPECT_EQ(programmer.Chip(1).IsErased(0), scheme == kMode4);
        EXPECT_EQ(Deselected(programmer, BLOCK_SEL_ERASE).empty(), scheme == kMode5);
    }
}

TEST(Techsonic, ReadingLeavesTheTableOut) {
    Job job = FullJob(kMode5, kSmallPages, {{2}});
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    // Emptied so that the data compared below can only come from the chip.
    programmer.host.image.clear();
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kRead, Operation::kVerify})));
    std::fill(job.image.begin() + 13 * kSmallPages.BlockBytes(), job.image.end(), kErased);
    EXPECT_TRUE(programmer.host.image == job.image);
}

TEST(Techsonic, TheListMustFitTheMainArea) {
    for (const uint32_t scheme : {kMode4, kMode5}) {
        Programmer programmer(
            FullJob(scheme, SmallPageDevice(300, 280, 1), {BlocksFrom(2, 246), BlocksFrom(2, 247)}));
        EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
        // Block 0 and 246 bad blocks make 247 entries of two bytes, 494 in all. Mode 4 starts them
        // at byte 17 and ends at 510; mode 5 starts at 18 and ends at 511. One more entry would
        // run past the 512 main bytes. The last entry is block 247, 0xF7.
        EXPECT_EQ(BytesAt(programmer.Chip(1).Page(0, 0), scheme == kMode4 ? 509 : 510, 3), Hex("F7 00 FF"));
    }
}

TEST(Techsonic, OnlyMode4sCountWraps) {
    for (const uint32_t scheme : {kMode4, kMode5}) {
        Programmer programmer(FullJob(scheme, LargePageDevice(300, 280, 1), {BlocksFrom(2, 256)}));
        ASSERT_TRUE(AllPass(programmer.Run()));
        // The count is 257, or 0x0101. Mode 4 stores it in one byte, which leaves 01, while mode 5
        // uses two. The entries for blocks 0 and 2 follow.
        EXPECT_EQ(BytesAt(programmer.Chip(1).Page(0, 0), 16, 5),
                  Hex(scheme == kMode4 ? "01 00 00 02 00" : "01 01 00 00 02"));
    }
}

}  // namespace
}  // namespace test::skip
