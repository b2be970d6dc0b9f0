#include "tests/bbm/skip/SkipSupport.h"
#include "tests/support/SchemeJobs.h"

namespace test::skip {
namespace {

constexpr uint32_t kPalm = 0x5D;

TEST(PalmMultiPartition, SkipsFromEachPartitionsOwnStart) {
    Programmer programmer(
        FullJob(kPalm, SmallPageDevice(2048, 40, 2048), {{2, 7}}, PalmSettings(2, 4, 8, 40)));
    programmer.Initialize();
    EXPECT_EQ(Deselected(programmer), (Blocks{6, 7, 36, 37, 38, 39}));
    SelectOnly(programmer, {5, 8, 40, 2013, 2014});
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{6, 8, 40, 2013}));
}

TEST(PalmMultiPartition, RefusesASocketThatBreaksABudgetOrOverrunsTheDevice) {
    Programmer programmer(FullJob(kPalm, SmallPageDevice(16, 5, 16),
                                  {{1, 4, 5, 9, 15}, {1, 2, 4}, {5, 8}, {9, 10, 11}},
                                  PalmSettings(2, 1, 5, 9)));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 3, 4}));
    EXPECT_TRUE(programmer.host.Logged("There are too many bad blocks#3 in bootcode partition on DUT2 \n"));
    EXPECT_TRUE(programmer.host.Logged("There are too many bad blocks#2 in tokens partition on DUT3 \n"));
    EXPECT_TRUE(programmer.host.Logged("Skt4: image block 13 needs block 16"));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, BlocksFrom(10, 5), 9));
}

// Four bad blocks where the device allows three: the first three would pass every partition's own
// check, so only the device's limit refuses the socket. Refusing the last socket left ends the job.
TEST(PalmMultiPartition, ASocketOverTheDevicesLimitIsRefusedBeforeThePartitionsAreCounted) {
    const Blocks over{3, 4, 8, 12};
    const auto job = [](const std::vector<Blocks>& bad) {
        return FullJob(kPalm, SmallPageDevice(16, 3, 16), bad, PalmSettings(2, 1, 5, 9));
    };
    {
        Programmer programmer(job({over, {}}));
        EXPECT_TRUE(OnlyFail(programmer.Run(), {1}));
        EXPECT_TRUE(programmer.host.Logged("To many bad blocks on Skt1, need:5 blocks"));
        EXPECT_EQ(programmer.Chip(1).programs, 0U);
        EXPECT_FALSE(programmer.Chip(2).IsErased(12));
    }
    for (const std::vector<Blocks>& bad : {std::vector<Blocks>{over}, {over, over, over, over}}) {
        Programmer programmer(job(bad));
        EXPECT_TRUE(Raised(programmer.Run(), 553, "unexpected number or position of bad blocks"));
        for (uint32_t socket = 1; socket <= bad.size(); ++socket)
            EXPECT_EQ(programmer.Chip(socket).programs, 0U);
    }
}

// With image block 13 out of the program list, socket 1's bad blocks in the OS image partition leave
// room for the rest. The read, which visits block 13 too, finds that it would lie past the device, where
// nothing was programmed, and leaves the image's block as it was.
TEST(PalmMultiPartition, AReadLeavesOutABlockThatTheProgramLeftOutAndThatLiesPastTheDevice) {
    Job job = FullJob(kPalm, SmallPageDevice(16, 5, 16), {{10, 11, 12}, {}}, PalmSettings(2, 1, 5, 9));
    job.host.deselected[BLOCK_SEL_PROG] = {13};
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run(EveryOperation())));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {9, 13, 14, 15}, 9));
    const ByteVector read = programmer.host.image.Contents();
    const uint64_t block_bytes = SmallPageDevice(16, 5, 16).BlockBytes();
    ASSERT_GE(read.size(), 14 * block_bytes);
    // The data of the three partitions, and block 13.
    for (const uint32_t block : {0, 1, 2, 5, 6, 7, 9, 10, 11, 12, 13}) {
        EXPECT_TRUE(std::equal(job.image.begin() + block * block_bytes,
                               job.image.begin() + (block + 1) * block_bytes,
                               read.begin() + block * block_bytes))
            << "block " << block;
    }
}

TEST(PalmMultiPartition, AcceptsTheLargestBudgetsEvenAboveTheDevices) {
    Programmer programmer(FullJob(kPalm, SmallPageDevice(16, 3, 11), {{1, 5}}, PalmSettings(5, 3, 5, 9)));
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{6, 9, 10}));
}

// Socket 3 is refused for its tokens partition; its bad blocks still count.
TEST(PalmMultiPartition, TheReservesStandForTheHighestBlockThatNoSocketListsAsBad) {
    const auto job = [](const std::vector<Blocks>& bad) {
        return ErasingSchemeBlocks(FullJob(kPalm, SmallPageDevice(16, 5, 16), bad, PalmSettings(2, 1, 5, 9)));
    };
    {
        Programmer programmer(job({{}, {15}, {5, 6}}));
        for (const uint32_t block : {3, 14, 15}) programmer.Chip(1).SetByte({block, 0}, 0, 0);
        EXPECT_TRUE(OnlyFail(programmer.Run({Operation::kErase}), {3}));
        EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{3, 15}));
    }
    // A read has nothing to bring back from a reserve, so it goes on where an erase cannot.
    for (const std::vector<Blocks>& bad : {std::vector<Blocks>{{14}, {15}}, {{}, {15}, {5, 6, 14}}}) {
        EXPECT_TRUE(Raised(Programmer(job(bad)).Run(), 553, "Please use another chip", 236));
        EXPECT_TRUE(OnlyFail(Programmer(job(bad)).Run({Operation::kRead}),
                             bad.size() == 3 ? std::vector<uint32_t>{3} : std::vector<uint32_t>{}));
    }
}

}  // namespace
}  // namespace test::skip
