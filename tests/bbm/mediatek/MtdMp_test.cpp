#include "tests/bbm/mediatek/WspMtdMpJobs.h"

namespace test::wsp {
namespace {

constexpr uint32_t b = kMtdBlockBytes;

TEST(MtdMp, PostsTheUsedPartitionsAndKeepsTheHostsSelection) {
    Programmer programmer(
        MtdMpJob(kMtdDevice, 12, {{0, 0, 3 * b}, {1, std::nullopt, 2 * b}, {5, 30 * b, 5 * b}}, {{}, {3}}));
    programmer.host.BlockSelSet(BLOCK_SEL_PROG, 6, false);
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(programmer.host.Logged("Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#3\n"));
    EXPECT_TRUE(programmer.host.Logged("Partition #5: PhyStartBlock#30, DataStartBlock#5, DataBlocks#5\n"));
    EXPECT_FALSE(programmer.host.Logged("Partition #1:"));
    // Image blocks 5 to 9 go to 30 to 34, but 6 was not selected; 10 and 11 belong to no partition.
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 2, 30, 32, 33, 34}));
    EXPECT_EQ(WrittenBlocks(programmer, 2), (Blocks{0, 1, 2, 31, 33, 34, 35}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {33, 34, 35}, 7));
    for (const uint32_t block : {3, 4, 6, 10, 11})
        EXPECT_FALSE(programmer.host.BlockSelGet(BLOCK_SEL_PROG, block)) << "block " << block;
    // The host takes a changed selection only once it is told to.
    EXPECT_EQ(programmer.host.selection_applies, 1U);
}

// A socket's bad blocks can push a partition past the device.
TEST(MtdMp, RefusesASocketOnWhichAPartitionRunsPastTheDevice) {
    Programmer programmer(MtdMpJob(kMtdDevice, 6, {{0, 60 * b, 3 * b}}, {{}, {10}, {10, 11}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {3}));
    EXPECT_TRUE(
        programmer.host.Logged("Skt3: image block 2 needs block 64, which is past the end of the device"));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {61, 62, 63}));
}

// Overlapping partitions put two image blocks on one block of every socket.
TEST(MtdMp, RefusesEverySocketWhenPartitionsOverlap) {
    Programmer programmer(MtdMpJob(kMtdDevice, 6, {{0, 0, 4 * b}, {1, 2 * b, 2 * b}}, {{}, {20}}));
    EXPECT_TRUE(Raised(programmer.Run(), 553, "unexpected number or position of bad blocks"));
    for (const uint32_t number : {1, 2}) {
        EXPECT_TRUE(programmer.host.Logged(
            Format("Skt%u: image block 4 needs block 2, which is in use already", number)));
    }
}

TEST(MtdMp, RefusesAPartitionThatNoDeviceCouldHold) {
    Programmer programmer(MtdMpJob(kMtdDevice, 3, {{0, 62 * b, 3 * b}}));
    EXPECT_TRUE(
        Raised(programmer.Run(), 553,
               "Partition 0 starts at block 62: its image block 2 would go to block 64, past the device's "
               "64 blocks"));
}

}  // namespace
}  // namespace test::wsp
