#include "bbm/ecc/ReedSolomon.h"
#include "tests/bbm/partition/TableSchemes.h"

namespace test::tables {
namespace {

Job UbootJob(const Geometry& device, PartitionSettings partition, const std::vector<Blocks>& bad = {{}}) {
    Job job = SchemeJob(0xB8, device, 16, bad);
    SetQmpPartitions(job, {partition});
    return job;
}

TEST(Uboot, ReportsABadBlockAmongTheLastFourOnce) {
    Programmer programmer(UbootJob(kLargePages, {0, 7, 2}, {{11}, {12, 13}, {15}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 3}));
    EXPECT_TRUE(programmer.host.Logged("Device failed due to bad block in table area: skt:2 blkNum:12"));
    ASSERT_EQ(programmer.host.reports.size(), 2U);
    for (const sim::Report& report : programmer.host.reports) {
        EXPECT_EQ(report.op, AlgorithmTypes::BBDETECT);
        EXPECT_EQ(report.data, 0);
    }
}

TEST(Uboot, ReportsDataPushedOntoATableBlock) {
    Programmer programmer(UbootJob(kLargePages, {8, 15, 5}, {{9}, {9, 10}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {8, 10, 11, 12, 13}, 8));
}

TEST(Uboot, TheTableMustFitOnePageOfWholeChunks) {
    Programmer(UbootJob({.blocks = 8192, .pages_per_block = 2}, {0, 0, 1})).Initialize();
    EXPECT_TRUE(Raised(Programmer(UbootJob({.blocks = 8196, .pages_per_block = 2}, {0, 0, 1})).Run(), 553,
                       "tables larger than 1 page.", 120));
    EXPECT_TRUE(Raised(
        Programmer(UbootJob({.blocks = 1, .pages_per_block = 2, .max_bad_blocks = 0}, {0, 0, 1})).Run(), 553,
        "need 2"));
    EXPECT_TRUE(Raised(
        Programmer(
            UbootJob({.blocks = 8, .pages_per_block = 2, .spare_bytes = 32, .max_bad_blocks = 1}, {0, 0, 1}))
            .Run(),
        553, "2048 + 32"));
}

TEST(Uboot, LaterEntriesMoveWithTheirChunk) {
    Programmer programmer(UbootJob({.blocks = 4200, .pages_per_block = 2}, {0, 0, 1}, {{2049, 4098}}));
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram})));
    const ByteVector page = programmer.Chip(1).Page(4199, 0);
    for (const auto& [at, entries] : {std::pair(528, 0xF3), {1056, 0xCF}}) {
        ByteVector chunk = Filled(528);
        chunk[0] = entries;
        Put(chunk, 519, ecc::NfcRs9Ecc(chunk));
        EXPECT_EQ(BytesAt(page, at, 528), chunk);
    }
}

TEST(Uboot, ReadsBackAsBadOnlyBlocksWithEveryMarkByteSet) {
    for (const Geometry& device :
         {kLargePages, With16Bits(kLargePages), kSmallPages, With16Bits(kSmallPages)}) {
        Job job = UbootJob(device, {0, 7, 3}, {{}, {1, 9}});
        job.settings["Check BB Marker In DataFile"] = 0;
        Programmer programmer(job);
        ASSERT_TRUE(AllPass(programmer.Run()));

        // Block 4 gets all the mark bytes, and each of the next three all but one.
        const Blocks marks = device.main_bytes == 512 ? Blocks{512, 517} : Blocks{512, 517, 2048};
        for (uint32_t n = 0; n <= marks.size(); ++n) {
            if (n > 0) programmer.Chip(1).SetPage({4 + n, 0}, Filled(device.PageBytes(), 0));
            for (const uint32_t byte : marks)
                programmer.Chip(1).SetByte({4 + n, 0}, byte, n > 0 && byte == marks[n - 1] ? 0xFF : 0xFE);
        }
        EXPECT_TRUE(AllPass(ReadBack(programmer)));
        EXPECT_TRUE(programmer.host.Logged("Skt1 bad blocks= < 1> 4,"));
        EXPECT_TRUE(programmer.host.Logged("Skt2 bad blocks= < 2> 1, 9,"));
    }
}

}  // namespace
}  // namespace test::tables
