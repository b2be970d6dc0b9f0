/*
 * Runs the Hiffs scheme on simulated chips whose top blocks are a reserve: two map blocks at its
 * lower end, and replacements taken from its upper end downwards. The tests check which sockets
 * fail when image data, the map and replacements want the same block, and that the blank check,
 * erase and read follow the moved blocks. The last two cover the largest reserve and the sizes
 * that are refused.
 */
#include "tests/support/Support.h"

namespace test {
namespace {

// With kSmallPages, blocks 11 to 15 are reserved.
constexpr uint32_t kHiffs = 0xD6;

TEST(Hiffs, ImageDataInTheReserveFailsTheSocketsThatNeedItsBlock) {
    for (const auto& fpga : {sim::FpgaModel::Standard(), sim::FpgaModel::Accelerated()}) {
        // Block 13 is free, bad, a map block and a replacement.
        Job job = SchemeJob(kHiffs, kSmallPages, 14, {{4}, {13}, {11}, {4, 5, 6}});
        job.board.fpga = fpga;
        Programmer programmer(job);
        // On socket 4 blocks 4, 5 and 6 go to 15, 14 and 13, so image block 13 has lost its place.
        // On socket 3 bad block 11 moves the map to 12 and 13.
        EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 3, 4}));
        EXPECT_EQ(programmer.host.reports.size(), 3U);
        EXPECT_TRUE(programmer.host.Logged("Skt2: image block 13 holds data"));
        EXPECT_TRUE(programmer.Chip(2).programmed_while_bad.empty());
        EXPECT_TRUE(HoldsBlock(programmer, 1, 11, 11, {0}));
        EXPECT_TRUE(HoldsBlock(programmer, 1, 13, 13));
        EXPECT_TRUE(HoldsBlock(programmer, 1, 15, 4));
    }
}

TEST(Hiffs, ABadReservedBlockPassesTheBlankCheckAndAWrittenReplacementDoesNot) {
    Programmer programmer(SchemeJob(kHiffs, kSmallPages, 11, {{14}, {4}}));
    // Block 15 replaces block 4 on this chip, so one cleared bit in it must fail the check.
    programmer.Chip(2).SetByte({15, 2}, 9, 0);
    EXPECT_TRUE(OnlyFail(programmer.Run({Operation::kBlankCheck}), {2}));
}

TEST(Hiffs, AnEraseByLogicalBlocksSparesABadReservedBlock) {
    Job job = SchemeJob(kHiffs, kSmallPages, 11, {{14}, {4}});
    job.device->parms.AlgFlags |= ALGF_ERASE_SCHEME_BLOCKS;
    Programmer programmer(job);
    // Block 14 is bad on socket 1 but good on socket 2, so the same logical block is spared on one
    // chip only.
    programmer.Chip(2).SetByte({14, 2}, 9, 0);
    EXPECT_TRUE(AllPass(programmer.Run()));
    EXPECT_FALSE(programmer.Chip(1).IsErased(14));
}

TEST(Hiffs, WhatWasReadVerifies) {
    Programmer programmer(SchemeJob(kHiffs, kSmallPages, 11, {{4, 11}}));
    EXPECT_TRUE(AllPass(programmer.Run({Operation::kProgram, Operation::kRead, Operation::kVerify})));
}

TEST(Hiffs, AShortImageMovesOnlyTheLogicalMapBlocks) {
    Geometry device = kSmallPages;
    device.image_blocks = 8;
    Programmer programmer(SchemeJob(kHiffs, device, 3));
    // Eight image blocks less a reserve of five puts the logical map at 3 and 4; on the chip it
    // lands in 11 and 12.
    for (const uint32_t block : {3, 4}) programmer.host.BlockSelSet(BLOCK_SEL_PROG, block, false);
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(programmer.host.Logged("The two sectors(#4, #3) of sector table are reserved"));
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 2, 11, 12}));
}

TEST(Hiffs, TheLargestReserveKeepsItsLastTwoSlots) {
    Geometry device = kSmallPages;
    device.blocks = 390;
    device.pages_per_block = 2;
    device.max_bad_blocks = 120;
    // The reserve is 120 + 2 blocks and starts at 390 - 122 = 268, the first map block. Bad block
    // 258 is 0x0102, stored as 02 01.
    Programmer programmer(SchemeJob(kHiffs, device, 1, {{258}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_EQ(BytesAt(programmer.Chip(1).Page(268, 0), 492, 16),
              Hex("FF FF FF 00 02 01 00 00 00 00 00 00 00 00 00 00"));
}

TEST(Hiffs, RefusesAReserveThatDoesNotFit) {
    for (const auto& [most_bad, text] : {std::pair{121, "Too many bad block allowed"}, {15, "at least 17"}}) {
        Geometry device = kSmallPages;
        device.blocks = 200;
        device.image_blocks = 16;
        device.max_bad_blocks = most_bad;
        EXPECT_TRUE(Raised(Programmer(SchemeJob(kHiffs, device, 1)).Run(), 553, text));
    }
}

}  // namespace
}  // namespace test
