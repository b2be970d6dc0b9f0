#include "tests/bbm/bootarea/ReplacementJobs.h"

namespace test::replacement {
namespace {

TEST(FileSystemStyle, FollowsTheHostsByteOrderOn16BitDevices) {
    constexpr Geometry kDevice{.pages_per_block = 2, .bus_width = 16, .image_blocks = 1};
    for (const bool low_byte_first : {false, true}) {
        Job job = SchemeJob(kFileSystem, kDevice, 1, {{5, 2040}});
        job.board.low_byte_first = low_byte_first;
        Programmer programmer(job);
        ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram})));
        EXPECT_EQ(BytesAt(programmer.Chip(1).Page(0, 0), 8, 8),
                  Hex(low_byte_first ? "05 00 D8 07 F8 07 D9 07" : "00 05 07 D8 07 F8 07 D9"));
        EXPECT_TRUE(programmer.host.Logged("m_usRBAStartNo=2008, m_usRBABlkAmount=40"));
        EXPECT_TRUE(programmer.host.Logged("Max user data size = 8481792 bytes"));
    }
}

TEST(FileSystemStyle, RequiresOnlyBlock0ButAReplacementForEveryEntry) {
    Job job = SchemeJob(kFileSystem, kSmallPages, 13, {{1, 2, 3}, {0}, {1, 2, 13}});
    job.settings["Required good block area: Number of blocks"] = 4;
    Programmer programmer(job);
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 3}));
    EXPECT_TRUE(programmer.host.Logged("Block 0 for map table is bad on DUT3."));
    EXPECT_EQ(programmer.host.reports.back().data, 0);
    EXPECT_TRUE(programmer.host.Logged("Skt3: the RBA has no replacement left for bad block 13"));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {13, 14, 15, 4}, 1));
}

TEST(FileSystemStyle, RefusesAMapLongerThanThePage) {
    Geometry device = kSmallPages;
    device.blocks = 300;
    device.max_bad_blocks = 140;
    device.image_blocks = 1;
    Programmer programmer(SchemeJob(kFileSystem, device, 1, {Consecutive(1, 126), Consecutive(1, 131)}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
}

TEST(FileSystemStyle, RejectsAreasAndImagesThatDoNotFit) {
    const auto run = [](uint32_t most_bad, uint32_t logical_blocks, uint32_t filled_blocks) {
        Geometry device = kSmallPages;
        device.max_bad_blocks = most_bad;
        device.image_blocks = logical_blocks;
        return Programmer(SchemeJob(kFileSystem, device, filled_blocks)).Run();
    };
    EXPECT_TRUE(Raised(run(3, 17, 1), 553, "Image blks exceed device blks"));
    EXPECT_TRUE(Raised(run(17, 16, 1), 553, "set \"BB: max allowed\" below 16"));
    EXPECT_TRUE(Raised(run(16, 16, 1), 553, "UBA start block is in RBA area."));
    EXPECT_TRUE(Raised(run(3, 16, 14), 41, "(29568 bytes provided, 27456 bytes max)"));
}

}  // namespace
}  // namespace test::replacement
