// What single schemes add to skipping inside partitions.
#include <numeric>

#include "tests/bbm/partition/PartitionJobs.h"

namespace test::partition_jobs {
namespace {

constexpr uint32_t kBlockBytes = 4 * 528;
constexpr Geometry kRoomy{
    .blocks = 64, .pages_per_block = 2, .main_bytes = 512, .spare_bytes = 16, .max_bad_blocks = 24};

Job With(Job job, const sim::Settings& settings) {
    for (const auto& [name, value] : settings) job.settings[name] = value;
    return job;
}

Outcome Try(const Job& job) {
    return Programmer(job).Run();
}

Blocks BlocksFrom(uint32_t first, uint32_t count) {
    Blocks blocks(count);
    std::iota(blocks.begin(), blocks.end(), first);
    return blocks;
}

TEST(DataOffset, MustBeWholeBlocksAndLeaveTheDataInReach) {
    const auto offset = [](uint32_t scheme, uint32_t bytes) {
        return Try(With(WithLayout(scheme, kSmallPages, {{8, 15, 6}}), {{"QMP Data Offset", bytes}}));
    };
    EXPECT_TRUE(Raised(offset(0x73, kBlockBytes + 1), 553, "beginning at a block offset.", 229));
    EXPECT_TRUE(Raised(offset(0xB6, kBlockBytes / 2), 553, "beginning at a block offset.", 220));
    EXPECT_TRUE(Raised(offset(0x73, 3 * kBlockBytes), 553, "allows at most 2"));
}

TEST(DataOffset, CountsWordsOnA16BitBus) {
    Programmer programmer(
        With(WithLayout(0x73, With16Bits(kSmallPages), {{0, 3, 2}}), {{"QMP Data Offset", kBlockBytes}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {0, 1}, 2));
}

TEST(DataOffset, AHugeCountEndsAtTheFirstMissingSetting) {
    EXPECT_TRUE(
        Raised(Try(With(WithLayout(0x73, kSmallPages, {{0, 3, 2}}), {{"QMP Max Partitions", kNoBlock}})), 553,
               "Missing parameter: QMP Partition 1 Start"));
}

TEST(DataOffset, AReserveKeptSelectedByAnUnusedPartitionStaysInsideItsOwn) {
    for (const uint32_t scheme : {0x73, 0xB6}) {
        const Layout layout{{0, 0, 1}, {1, 4, 2}, {5, 9, 2}, {kNoBlock, kNoBlock, 6}};
        Programmer programmer(
            With(WithLayout(scheme, kSmallPages, layout, {{2}}), {{"QMP Data Offset", kBlockBytes}}));
        ASSERT_TRUE(AllPass(programmer.Run()));
        EXPECT_EQ(SelectedBlocks(programmer), BlocksFrom(1, 7));
        EXPECT_TRUE(HoldsBlocks(programmer, 1, {0, 1, 3, 4}, 1));
        EXPECT_TRUE(HoldsBlocks(programmer, 1, {5, 6}, 6));
    }
}

TEST(L300, TestsBlock7OnceForEachLaterPartition) {
    EXPECT_TRUE(AllPass(Try(WithLayout(0xB6, kSmallPages, {{0, 7, 8}}, {{3, 7}}))));

    {
        Programmer programmer(
            WithLayout(0xB6, kSmallPages, {{0, 7, 8}, {8, 11, 1}, {12, 15, 1}}, {{3}, {7}}));
        EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
        EXPECT_EQ(std::ranges::count(programmer.host.log, "Block#7 is bad on DUT2 \n"), 2);
    }

    // The line comes before the partition's assertions stop the power-up, on the first socket mapped.
    Programmer unmappable(WithLayout(0xB6, kSmallPages, {{0, 7, 8}, {8, 16, 1}}, {{}, {}, {}, {7}}));
    EXPECT_TRUE(Raised(unmappable.Run(), 32, "assert failed: endPart<m_dev_blocks", 512));
    EXPECT_TRUE(unmappable.host.Logged("Block#7 is bad on DUT4 \n"));
}

TEST(PartitionMlc, ABlankPageIsLeftOutButStillVerified) {
    Job job = WithLayout(0x99, kSmallPages, {{0, 3, 2}}, {{}, {}});
    std::ranges::fill(PageIn(job.image, kSmallPages, 1, 2), kErased);
    job.sockets[1].faults.flipped_bits = {{1, 2, 100, 0}};
    Programmer programmer(job);
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
    EXPECT_NE(programmer.os.console.find("Page Skip on Blk = 1, Page = 2\n"), std::string::npos);
}

TEST(HarmanV2, NeedsACountFromTheFifthPartitionOnAndReadsWithheldPagesBack) {
    const Job job = WithLayout(0xDD, kSmallPages, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 9, 1}});
    {
        // The count is read before the selection changes.
        Programmer missing(job);
        EXPECT_TRUE(Raised(missing.Run(), 553, "Missing parameter: QMP Partition 5 validpagecnt", 286));
        EXPECT_EQ(SelectedBlocks(missing), BlocksFrom(0, 16));
    }

    Programmer programmer(With(job, {{"QMP Partition 5 validpagecnt", 0}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    programmer.Chip(1).SetByte({4, 3}, 0, 0x5A);
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kRead})));
    EXPECT_EQ(BytesAt(ImagePage(programmer, 4, 3), 0, 2), Hex("5A FF"));
}

// Found at power-up, before anything is erased.
TEST(HarmanV2, DataBeyondTheImageIsAnErrorOfItsOwn) {
    Geometry geometry = kSmallPages;
    geometry.image_blocks = 2;
    const Outcome outcome = Try(WithLayout(0xDD, geometry, {{0, 5, 3}}));
    EXPECT_TRUE(Raised(outcome, 553, "Image block 2 lies in a partition, but the image has only 2 blocks"));
    EXPECT_EQ(outcome.failed.at(1).step, "power-up");
}

TEST(BootCopies, AllowOneBadBlockAndNeedABlockOfWorkSpace) {
    Job job = WithLayout(0x78, kSmallPages, {{0, 4, 1}}, {{2}, {2, 4}});
    EXPECT_TRUE(OnlyFail(Try(job), {2}));
    job.board.work_space_blocks = 0;
    EXPECT_TRUE(Raised(Try(job), 545));
}

TEST(BootCopies, ComeFromTheImageThatWasReadLast) {
    Programmer programmer(WithLayout(0x78, kSmallPages, {{0, 2, 1}}));
    programmer.Chip(1).SetByte({0, 1}, 0, 0x5A);
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kRead})));
    programmer.ReplaceChips({{1, {}}});
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_EQ(BytesAt(programmer.Chip(1).Page(1, 1), 0, 2), Hex("5A FF"));
}

Job PairsJob(const Layout& layout, uint32_t first, uint32_t last, const std::vector<Blocks>& bad = {{}}) {
    return With(WithLayout(0xD7, kRoomy, layout, bad),
                {{"SWP: Special Range Start Block", first}, {"SWP: Special Range End Block", last}});
}

TEST(PairedRange, GivesUpPairsWhole) {
    Programmer programmer(PairsJob({{0, 63, 21}}, 10, 19, {{13}, {12, 13, 22}, {12, 13, 14}, {11}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {9, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22}, 9));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {20, 21, 23}, 18));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {10, 11, 16, 17}, 10));
    EXPECT_TRUE(HoldsBlocks(programmer, 4, {9, 12, 13}, 9));
}

TEST(PairedRange, MustBeEvenAndCountsOnlyInsideOnePartition) {
    EXPECT_TRUE(Raised(Try(PairsJob({{0, 63, 21}}, 10, 12)), 553, "must have even number of blocks!", 202));

    Programmer programmer(PairsJob({{0, 7, 6}, {8, 15, 4}}, 2, 11, {{3, 9}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 2, 4, 5, 6, 8, 10, 11, 12}));
}

TEST(PairedRange, IsBlocks509To3708ByDefault) {
    Geometry geometry = kRoomy;
    geometry.blocks = 3709;
    Job job = WithLayout(0xD7, geometry, {{508, 3708, 2}}, {{510}});
    job.image = PatternImage(geometry, 510);
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {508, 511}, 508));
}

TEST(PairedRange, ReportsASocketWhoseLostPairsPushDataOutOfThePartition) {
    Programmer programmer(PairsJob({{0, 9, 8}}, 2, 7, {{2, 3}, {2, 5}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
    EXPECT_TRUE(programmer.host.Logged("Not enough blocks in partition 0 on DUT2 \n"));
    EXPECT_TRUE(HoldsBlock(programmer, 1, 9, 7));
    programmer.ReplaceChips({{1, {2, 5}}});
    EXPECT_TRUE(Raised(programmer.Run(), 553, "see eventlog"));
}

Job PhoenixJob(uint32_t length, const std::vector<Blocks>& bad = {{}}) {
    return With(SchemeJob(0xCB, kRoomy, 64, bad), {{"Phoenix FileSystem Partition Length", length}});
}

TEST(Phoenix, ReportsSocketsWhoseDataWouldLeaveItsPartition) {
    for (const uint32_t reserve : {10, 20}) {
        Programmer programmer(PhoenixJob(
            56 - reserve, {BlocksFrom(4, reserve + 4), BlocksFrom(8, reserve + 1), BlocksFrom(3, 5)}));
        EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 3}));
        EXPECT_TRUE(programmer.host.Logged("Not enough blocks in partition 1 on skt 2 \n"));
        EXPECT_TRUE(programmer.host.Logged("Not enough blocks in partition 0 on skt 3 \n"));
        EXPECT_TRUE(HoldsBlock(programmer, 1, 63, 59 - reserve));

        programmer.ReplaceChips({{1, BlocksFrom(8, reserve + 1)}});
        const Outcome alone = programmer.Run();
        EXPECT_TRUE(reserve < 20 ? OnlyFail(alone, {1}) : Raised(alone, 553, "see eventlog"));
    }
}

TEST(Phoenix, RefusesALengthThatDoesNotFitAndWarnsOf16Bits) {
    EXPECT_TRUE(AllPass(Try(PhoenixJob(56))));
    EXPECT_TRUE(Raised(Try(PhoenixJob(57)), 553, "57 blocks of Phoenix FileSystem Partition Length"));
    EXPECT_TRUE(Raised(Try(SchemeJob(0xCB, {.blocks = 10, .pages_per_block = 2, .max_bad_blocks = 3}, 1)),
                       553, "3 allowed bad blocks"));

    Programmer programmer(SchemeJob(0xCB, With16Bits(kSmallPages), 16));
    EXPECT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(programmer.host.Logged("Only support remapping function under 16bit mode.\n"));
}

// Blocks of 128 KiB.
Job BroadcomJob(uint32_t blocks, const Layout& layout, const std::vector<Blocks>& bad = {{}}) {
    Job job = WithLayout(0x56, {.blocks = blocks}, layout, bad);
    job.operations = {Operation::kProgram};
    return job;
}

TEST(Broadcom, ReversesTheChunksOfEachDeviceSize) {
    for (const auto& [blocks, first] : {std::pair{1024U, 992U}, {2048, 2016}, {4096, 4064}, {8192, 4064}}) {
        Programmer programmer(BroadcomJob(blocks, {{0, 0, 1}, {31, 99, 1}}, {{}, {first + 31}}));
        ASSERT_TRUE(AllPass(programmer.Run()));
        EXPECT_TRUE(HoldsBlock(programmer, 1, first, 0));
        EXPECT_TRUE(HoldsBlock(programmer, 1, first + 31, 31));
        EXPECT_TRUE(HoldsBlock(programmer, 2, first - 32, 31));
    }
}

TEST(Broadcom, CountsBadBlocksInItsOwnNumberingButNeedsPhysicalBlock0) {
    Programmer programmer(BroadcomJob(1024, {{0, 1, 1}}, {{1, 2, 992}, {992, 993}, {0}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 3}));
    EXPECT_TRUE(programmer.host.Logged("Not enough blocks in partition 0 on DUT2 \n"));
    EXPECT_TRUE(programmer.host.Logged("Block 0 is bad on Skt3"));
}

TEST(Broadcom, RefusesWhatTheRemappingDoesNotReach) {
    EXPECT_TRUE(Raised(Try(BroadcomJob(512, {{0, 9, 1}})), 553, "exactly 128 MiB"));
    EXPECT_TRUE(Raised(Try(BroadcomJob(1536, {{0, 9, 1}})), 553, "exactly 128 MiB"));
    EXPECT_TRUE(Raised(Try(BroadcomJob(3072, {{0, 9, 1}})), 553, "block 0 is remapped to 4064"));
    EXPECT_TRUE(Raised(Try(BroadcomJob(8192, {{4096, 4099, 1}})), 553, "start below 4096"));
    EXPECT_TRUE(Raised(Try(WithLayout(0x56, {.pages_per_block = 3}, {{0, 9, 1}})), 553, "power of two"));
    EXPECT_TRUE(Raised(Try(BroadcomJob(1024, {{0, 1025, 1}})), 553, "exceeds device size.", 234));
    EXPECT_TRUE(Raised(Try(BroadcomJob(1024, {{0, 1024, 1}})), 32, "endPart<m_dev_blocks", 492));
}

}  // namespace
}  // namespace test::partition_jobs
