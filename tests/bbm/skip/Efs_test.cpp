#include "tests/bbm/skip/SkipSupport.h"

namespace test::skip {
namespace {

constexpr uint32_t kMsm6100 = 0x09;
constexpr uint32_t kMsm6280 = 0x38;
constexpr uint32_t kSkipEfs = 0x2B;
constexpr std::array kAllThree{kMsm6100, kMsm6280, kSkipEfs};

TEST(Efs, TheDefaultsPutTheFileSystemAtBlock1023) {
    Programmer programmer(
        FullJob(kMsm6100, SmallPageDevice(1200, 130, 1024), {BlocksFrom(5, 123), BlocksFrom(5, 124)}));
    SelectOnly(programmer, {4, 5, 899, 900, 1022, 1023});
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
    EXPECT_TRUE(
        programmer.host.Logged("before the FS start on the device need:123 blocks of padding on DUT2 \n"));
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{4, 128, 1022, 1023}));
    EXPECT_TRUE(HoldsBlock(programmer, 1, 1023, 1023));
}

TEST(Efs, EachSchemeHasItsOwnRules) {
    struct Rules {
        uint32_t scheme;
        Blocks failing;
        const char* line;
    };
    const std::vector<Blocks> bad{{1, 2}, {5}, {1, 2, 5}, {6, 7, 8}};
    const std::vector<Rules> all_rules{
        {kMsm6100, {2, 3}, "Device FS Start block is bad on DUT 2."},
        {kMsm6280, {3, 4}, "Reserved block array too small, need:3 blocks on DUT4 \n"},
        {kSkipEfs, {3}, "need:2 blocks of padding on DUT3 \n"}};
    for (const Rules& rules : all_rules) {
        Programmer programmer(FullJob(rules.scheme, SmallPageDevice(16, 3, 7), bad, EfsSettings(3, 5, 5)));
        EXPECT_TRUE(OnlyFail(programmer.Run(), rules.failing));
        EXPECT_TRUE(programmer.host.Logged(rules.line));
        if (rules.scheme == kMsm6100) continue;
        EXPECT_TRUE(HoldsBlocks(programmer, 2, {6, 7}, 5));
    }
}

TEST(Efs, WithoutAGapTheFileSystemFollowsTheBootArea) {
    Programmer programmer(FullJob(kMsm6100, SmallPageDevice(16, 3, 6), {{1}}, EfsSettings(4, 2, 8)));
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(HoldsOnly(programmer, 1, {0, 2, 3, 4, 8, 9}));
}

TEST(Efs, OnlyBlankBlocksMayPassTheEndOfTheDevice) {
    for (const uint32_t scheme : kAllThree) {
        Job job = FullJob(scheme, kSmallPages, {{}, {12}}, EfsSettings(2, 4, 10));
        job.image.resize(10 * kSmallPages.BlockBytes());
        Programmer programmer(job);
        EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
        EXPECT_TRUE(HoldsBlocks(programmer, 1, BlocksFrom(10, 6), 4));
    }
    // 0xFFFFFFFF must not be taken for "no block", nor the next one for block 0.
    Programmer programmer(FullJob(kMsm6100, SmallPageDevice(16, 3, 5), {{}}, EfsSettings(2, 4, 0xFFFFFFFF)));
    EXPECT_FALSE(programmer.Run().Passed(1));
    EXPECT_TRUE(programmer.host.Logged("image block 4 holds data but lands past the end"));
}

// With two bad blocks the boot area ends on block 4, and image block 4 is a gap block without a place.
TEST(Efs, TheBootAreaIsErasedWhereverItLands) {
    Programmer programmer(FullJob(kSkipEfs, SmallPageDevice(16, 3, 7), {{1, 2}}, EfsSettings(3, 6, 6)));
    programmer.Chip(1).SetByte({4, 0}, 0, 0);
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(HoldsBlock(programmer, 1, 4, 2));
    EXPECT_EQ(Deselected(programmer, BLOCK_SEL_ERASE), Blocks{});
}

TEST(Efs, OnlyTheSkipSchemeErasesThePaddingAsItsGap) {
    for (const uint32_t scheme : kAllThree) {
        Programmer programmer(
            ErasingSchemeBlocks(FullJob(scheme, SmallPageDevice(16, 3, 6), {{1}}, EfsSettings(3, 6, 6))));
        for (const uint32_t block : {3, 4, 5, 6}) programmer.Chip(1).SetByte({block, 0}, 0, 0);
        ASSERT_TRUE(AllPass(programmer.Run({Operation::kErase})));
        EXPECT_EQ(WrittenBlocks(programmer, 1), (scheme == kSkipEfs ? Blocks{6} : Blocks{4, 5, 6}));
    }
}

}  // namespace
}  // namespace test::skip
