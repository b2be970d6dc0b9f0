// What FDM 4.5 adds to the file-translation format: the second layout's placement and checks, and the
// choice of spare area. The standard jobs of MtkFileTransImage.h are checked byte by byte in the job
// table.
#include "tests/bbm/mediatek/MtkFileTransImage.h"

namespace test::mtk_filetrans {
namespace {

void Set(Job& job, uint32_t partition, const char* field, uint32_t value) {
    job.settings["MTK Partition " + std::to_string(partition) + " " + field] = value;
}

TEST(MtkFdm45, RaisesWhatTheSecondLayoutCannotHold) {
    struct Case {
        const char* what;
        void (*change)(Job& job);
        const char* text;
    };
    const std::vector<Case> cases{
        // Partition 5 holds code, but follows partitions placed by Max blocks without CodeFlag 1.
        {"code behind the placed run", [](Job& job) { Set(job, 5, "CodeFlag", 2); },
         "MTK Partition 5 holds code with CodeFlag 2"},
        {"three pages to a block",
         [](Job& job) {
             Geometry device = job.device->Shape();
             device.pages_per_block = 2;
             job.device = device;
         },
         "Feature set 0 needs 3 pages in a block"},
        {"no Version", [](Job& job) { job.settings.erase("Version"); }, "Missing parameter: Version"},
        {"a Max blocks beyond the device", [](Job& job) { Set(job, 4, "Max blocks", 529); },
         "MTK Partition 4 Max blocks is 529"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job job = FileTransJob(SecondLayoutPlan());
        c.change(job);
        EXPECT_TRUE(Raised(Programmer(job).Run(), 553, c.text));
    }
}

TEST(MtkFdm45, TheGapInFrontOfTheFirstPlacedPartitionIsNotProgrammed) {
    // Partition 3 ends at 6, and partition 4 starts right behind it on the device: where block 6 would go.
    ImagePlan plan = SecondLayoutPlan();
    plan.partitions[2].size = 2;
    Programmer programmer(FileTransJob(plan, {{}, {3}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {6, 7, 8}, 7));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {7, 8, 9}, 7));
    EXPECT_EQ(WrittenBlocks(programmer, 2),
              (Blocks{0, 1, 2, 4, 5, 6, 7, 8, 9, 11, 12, 16, 17, 18, 19, 272, 273, 274}));
}

// The first layout places nothing by Max blocks, so the same gap is image data like any other.
TEST(MtkFdm45, TheFirstLayoutProgramsTheGapToo) {
    ImagePlan plan = SecondLayoutPlan();
    plan.partitions[2].size = 2;
    Job job = FileTransJob(plan, {{}, {3}});
    job.settings["Feature set"] = 1;
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(HoldsBlock(programmer, 1, 6, 6));
    EXPECT_TRUE(HoldsBlock(programmer, 2, 7, 6));
}

TEST(MtkFdm45, APartitionThatOutgrowsItsRoomFailsOnlyWhereItMeetsTheNext) {
    // Partition 4 has the room of blocks 7 to 10 and three blocks of data; partition 5 starts at 11.
    Programmer programmer(FileTransJob(SecondLayoutPlan(), {{}, {8}, {8, 9}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {3}));
    EXPECT_TRUE(programmer.host.Logged("Skt3: image block 11 needs block 11, which is in use already"));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {7, 9, 10}, 7));
    EXPECT_TRUE(HoldsBlock(programmer, 2, 11, 11, {0}));
    EXPECT_TRUE(HoldsBlock(programmer, 2, 12, 12));
}

TEST(MtkFdm45, OnlyVersion2ChoosesTheSecondSpareArea) {
    // The boot page of a socket without bad blocks.
    std::vector<Patch> boot;
    for (uint32_t copy = 0; copy < 8; ++copy)
        boot.push_back({50 + 64 * copy, Hex("01 00 02 00 03 00 00 00 00 00 00 00")});
    for (const uint32_t version : {0U, 2U, 3U}) {
        SCOPED_TRACE(version);
        Programmer programmer(FileTransJob(FirstLayoutPlan(kFdm45, 8, version)));
        ASSERT_TRUE(AllPass(programmer.Run()));
        EXPECT_EQ(programmer.Chip(1).Page(0, 0),
                  BuiltPage(programmer, 0, 0, boot, version == 2 ? Spare::kVersion2 : Spare::kVersion1));
    }
}

}  // namespace
}  // namespace test::mtk_filetrans
