/*
 * Checks scheme 0xB7, which replaces blocks in pairs and writes the resulting table into the
 * programmed data. The tests go from the settings it accepts, through sockets that run out of free
 * pairs, to the bytes at the end of the table. Settings are given as start block, length, a
 * further block number and the number of free blocks, in that order.
 */
#include "tests/bbm/partition/TableSchemes.h"

namespace test::tables {
namespace {

// The image is one block long unless a test changes the returned geometry.
constexpr Geometry Device(uint32_t blocks, uint32_t pages_per_block = 2, uint32_t main_bytes = 4096) {
    return {.blocks = blocks,
            .pages_per_block = pages_per_block,
            .main_bytes = main_bytes,
            .spare_bytes = 128,
            .image_blocks = 1};
}

TEST(PairTable, TheDefaultsFit4096Blocks) {
    Programmer programmer(SchemeJob(0xB7, Device(4096, 128), 0));
    EXPECT_TRUE(AllPass(programmer.Run({})));
    EXPECT_TRUE(programmer.host.Logged(
        "Partition 1 nStart Block = 0x40, Length = 0xec0, Free Block Num = 0xD0, Data Start block = 0x70\n"));
}

TEST(PairTable, RefusesSettingsAndDevicesThatDoNotFit) {
    // Pairs make the start, the free blocks and the device's block count even. Some limits follow
    // from the row itself: on 128 blocks a start of 2 leaves a length of at most 126, and 16 free
    // blocks leave 112.
    const std::vector<std::tuple<Geometry, PairTableSettings, const char*>> cases{
        {Device(128), {3, 100, 10, 16}, "Start Block is 3; it must be even"},
        {Device(128), {2, 100, 10, 15}, "Numer is 15; it must be even"},
        {Device(129), {2, 100, 10, 16}, "count is 129; it must be even"},
        {Device(128), {2, 100, 10, 130}, "Numer is 130; at most 128"},
        {Device(128), {106, 2, 10, 16}, "is 114; at most 112"},
        {Device(128), {2, 127, 10, 16}, "Number is 127; at most 126"},
        {Device(128), {0, 0, 10, 16}, "at least 1"},
        {Device(128), {2, 100, 66, 16}, "list is 128; at most 127"},
        {Device(110), {2, 10, 10, 16}, "list is 110; at most 109"},
        {Device(128, 2, 2048), {2, 100, 10, 16}, "2048 + 128"},
        {Device(4096, 128), {2, 100, 10, 514}, "Numer is 514; at most 512"},
    };
    for (const auto& [device, settings, text] : cases)
        EXPECT_TRUE(Raised(Programmer(PairTableJob(device, settings)).Run(), 553, text));
}

TEST(PairTable, ReportsASocketWhosePartitionOrDataRunsOffTheDevice) {
    // Two free pairs. Socket 2 still has room for the short partition, but not for the data behind it.
    for (const uint32_t length : {122, 20}) {
        // Socket 1's three bad blocks spoil two pairs, 50/51 and 60/61, as many as there are free.
        // Socket 2's spoil a third, 126/127.
        Programmer programmer(PairTableJob(Device(128), {2, length, 10, 4}, {{50, 51, 61}, {50, 61, 127}}));
        EXPECT_TRUE(OnlyFail(programmer.Run({}), {2}));
        EXPECT_TRUE(programmer.host.Logged("Not enough blocks in partition 1 on DUT2 \n"));
        EXPECT_EQ(programmer.host.reports.size(), 1U);
    }
}

TEST(PairTable, TheLastSheetListsTheFreePairsAndEndsTheTable) {
    Geometry device = Device(3800, 120);
    device.image_blocks = 8;
    Programmer programmer(PairTableJob(device, {0, 3784, 8, 16}, {{201, 3790}}));
    // Leaving out blocks 0 to 6 keeps the run to the block that holds the end of the table.
    for (uint32_t block = 0; block < 7; ++block) programmer.host.BlockSelSet(BLOCK_SEL_PROG, block, false);
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram})));

    // Block 7 begins with sheet 180.
    const ByteVector page = programmer.Chip(1).Page(7, 110);
    // Bad block 201 takes its pair, 200, out of use, and the pairs behind it move up by one: the
    // last, 3782, is now 3784. A field has four bytes.
    EXPECT_EQ(BytesAt(page, 1208, 32), PairFields({3770, 3772, 3774, 3776, 3778, 3780, 3782, 3784}));
    // The first field counts the free pairs that follow. Of the eight from 3784 to 3798, one is in
    // use and 3790 is bad, which leaves six.
    EXPECT_EQ(BytesAt(page, 2256, 28), PairFields({6, 3786, 3788, 3792, 3794, 3796, 3798}));
    // Behind the list the page must still have the image's bytes.
    EXPECT_EQ(BytesAt(page, 2284, 1000), BytesAt(ImagePage(programmer, 7, 110), 2284, 1000));
    EXPECT_EQ(page, WithBchParity(page, BlocksFrom(0, 8)));
    EXPECT_EQ(BytesAt(programmer.Chip(1).Page(7, 111), 16, 32), BytesAt(page, 1208, 32));
    // The pages up to 111 are excepted, so this covers the data behind the table.
    EXPECT_TRUE(HoldsBlock(programmer, 1, 7, 7, BlocksFrom(0, 112)));
}

}  // namespace
}  // namespace test::tables
