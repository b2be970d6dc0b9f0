// The file-translation format's pieces, its errors and the sockets it refuses. The standard jobs of
// MtkFileTransImage.h are checked byte by byte in the job table.
#include "bbm/mediatek/MtkFileTransMaps.h"
#include "bbm/mediatek/MtkFileTransPages.h"
#include "tests/bbm/mediatek/MtkFileTransImage.h"

namespace test::mtk_filetrans {
namespace {

// Host memory needs a loaded module.
class MtkFileTransPieces : public testing::Test {
protected:
    MtkFileTransPieces() { m_programmer.Load(); }

    Programmer m_programmer{SchemeJob(1, kSmallPages, 1)};
};

std::vector<BadBlkTable> BadList(const Blocks& blocks) {
    std::vector<BadBlkTable> list;
    for (const uint32_t block : blocks) list.push_back({block});
    return list;
}

mtk::FileTransLayout TwoRegions(uint32_t fs_blocks) {
    mtk::FileTransLayout layout;
    layout.fs_valid = true;
    layout.fs_start = 16;
    layout.regions = 2;
    layout.fs_blocks = fs_blocks;
    return layout;
}

TEST_F(MtkFileTransPieces, PlacementValuesChooseTheRegionAndTheWalkCountsWithinIt) {
    struct Case {
        const char* what;
        Blocks bad;
        std::vector<uint32_t> placement;
        Blocks fs;  // or empty for a fault
        Blocks pattern;
    };
    const std::vector<Case> cases{
        {"0, 0, 250 without bad blocks", {}, {0, 0, 250}, {17, 18, 273}, {16, 272}},
        {"a bad first block moves the pattern block", {16, 274}, {0, 250, 251}, {18, 273, 275}, {17, 272}},
        // Region 0 holds 244 - 2 blocks, so value 242 goes to region 1.
        {"bad blocks shrink a region", {20, 30}, {241, 242}, {17, 273}, {16, 272}},
        {"a value that decreases keeps counting", {}, {300, 0}, {273, 18}, {16, 272}},
        {"no FS blocks", {}, {}, {}, {16, 272}},
        // Cap = 244 - 1 + 244 - 0 = 487.
        {"a value at the last capacity", {20}, {487}, {}, {16, 272}},
        {"a region without a good block", BlocksFrom(272, 256), {0}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlockMaps maps(528);
        const auto bad = BadList(c.bad);
        const mtk::FileTransLayout layout = TwoRegions(c.placement.size());
        const auto fault = mtk::MapFileSystem(maps, 1, bad, layout, c.placement);
        EXPECT_EQ(fault.has_value(), c.fs.empty() && !c.placement.empty());
        for (uint32_t i = 0; i < c.fs.size(); ++i) EXPECT_EQ(maps.Get(1, 16 + i), c.fs[i]);
        for (uint32_t r = 0; r < c.pattern.size(); ++r)
            EXPECT_EQ(maps.Get(1, 16 + c.placement.size() + r), c.pattern[r]);
    }
}

TEST_F(MtkFileTransPieces, AFileSystemBlockMustNotLeaveItsRegion) {
    // 12 bad blocks leave 243 good ones behind the pattern block of region 0.
    BlockMaps maps(528);
    const auto bad = BadList(BlocksFrom(100, 12));
    mtk::FileTransLayout layout = TwoRegions(244);
    const std::vector<uint32_t> placement(244, 0);
    EXPECT_EQ(mtk::MapFileSystem(maps, 0, bad, layout, placement),
              "file-system block 243 does not fit into region 0");
    EXPECT_EQ(maps.Get(0, 16 + 242), 271U);
}

TEST(MtkFileTransPages, MapPagesEndWithTheTableAndTheLastEntryNamesTheBlockBehind) {
    const mtk::SocketMap map = [](uint32_t logical) { return logical < 600 ? 1000 + logical : kNoBlock; };
    struct Case {
        uint32_t size;
        uint32_t page;
        bool is_map_page;
        uint32_t entries;
        uint32_t first_logical;
    };
    // A partition from block 40, with 512 entries to a page.
    for (const Case c : {Case{512, 0, true, 512, 41}, Case{512, 1, true, 0, 0}, Case{512, 2, false, 0, 0},
                         Case{600, 1, true, 88, 553}, Case{0, 0, true, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.size << " entries, page " << c.page);
        const mtk::FileTransPartition partition{.start = 40, .size = c.size, .code_flag = 1, .map_flag = 1};
        ASSERT_EQ(mtk::IsMapPage(partition, c.page, 512), c.is_map_page);
        ByteVector main = Filled(2048, 0xA5);
        mtk::PutMapPage(main, partition, c.page, 512, map);
        for (uint32_t e = 0; e < c.entries; ++e) {
            const uint32_t logical = c.first_logical + e;
            ASSERT_EQ(BytesAt(main, 4 * e, 4), logical < 600 ? Le(1000 + logical) : Le(kNoBlock)) << e;
        }
        EXPECT_EQ(BytesAt(main, 4 * c.entries, 2048 - 4 * c.entries), Filled(2048 - 4 * c.entries, 0xA5));
    }
}

TEST(MtkFileTransPages, TheBootPageKeepsTheLowHalfOfEachBlock) {
    ByteVector main = Filled(512, 0xA5);
    mtk::PutBootPage(
        main, [](uint32_t logical) { return 0x12340 + logical; }, 3);
    for (uint32_t copy = 0; copy < 8; ++copy)
        EXPECT_EQ(BytesAt(main, 50 + 64 * copy, 12), Hex("41 23 42 23 00 00 00 00 00 00 00 00")) << copy;
    EXPECT_EQ(BytesAt(main, 0, 50), Filled(50, 0xA5));
    EXPECT_EQ(BytesAt(main, 62, 40), Filled(40, 0xA5));
}

TEST(MtkFileTransPages, WithoutCodePartitionsTheListHasNoEntriesAndCountsMinusOne) {
    mtk::FileTransLayout layout;
    layout.partitions[1].map_flag = 1;
    layout.partitions[2].map_flag = 2;
    const mtk::SocketMap map = [](uint32_t) { return 7U; };
    ByteVector main = Filled(512, 0xA5);
    mtk::PutListPage(main, layout, map, {.first = 1, .count_bytes = 2, .knows_resb = false});
    // Tags go to every slot, also behind the code partitions.
    EXPECT_EQ(BytesAt(main, 0, 40), Hex("A5 A5 A5 A5 A5 A5 A5 A5  00 00 00 00 45 4E 46 42 "
                                        "A5 A5 A5 A5 A5 A5 A5 A5  00 00 00 00 A5 A5 A5 A5 "
                                        "A5 A5 A5 A5 A5 A5 A5 A5"));
    EXPECT_EQ(BytesAt(main, 152, 12), Hex("00 00 00 00 A5 A5 A5 A5  FF FF A5 A5"));
    mtk::PutListPage(main, layout, map, {.first = 1, .count_bytes = 4, .knows_resb = true});
    EXPECT_EQ(BytesAt(main, 28, 4), Hex("52 45 53 42"));
    EXPECT_EQ(BytesAt(main, 160, 4), Hex("FF FF FF FF"));
}

// Errors of Initialize

struct ConfigCase {
    const char* what;
    void (*change)(Job& job, const ImagePlan& plan);
    const char* text;  // nothing when the job passes
};

void Set(Job& job, uint32_t partition, const char* field, uint32_t value) {
    job.settings["MTK Partition " + std::to_string(partition) + " " + field] = value;
}

TEST(MtkFileTrans, RaisesWhatTheLayoutCannotHold) {
    const std::vector<ConfigCase> cases{
        {"a start at the device's end", [](Job& job, const ImagePlan&) { Set(job, 6, "Start", 528); },
         nullptr},
        {"a start past it", [](Job& job, const ImagePlan&) { Set(job, 6, "Start", 529); },
         "Partition Address exceeds device size."},
        {"a code partition without a start",
         [](Job& job, const ImagePlan&) { Set(job, 2, "Start", 0xFFFFFFFF); },
         "MTK Partition 2 lies in front of the file system"},
        {"a code partition past the device", [](Job& job, const ImagePlan&) { Set(job, 3, "Size", 521); },
         "MTK Partition 3 ends at block 529"},
        {"regions past the device", [](Job& job, const ImagePlan&) { Set(job, 4, "Size", 768); },
         "MTK Partition 4 has 3 regions"},
        {"more FS blocks than room", [](Job& job, const ImagePlan&) { Set(job, 4, "MFlag", 489); },
         "its 2 regions have room for 488"},
        {"a placement beyond all regions",
         [](Job& job, const ImagePlan& plan) { PutPlacementValue(job, plan, 4, 488); },
         "sends file-system block 4 to 488"},
        // The host reads erased bytes behind the image.
        {"an image without its table",
         [](Job& job, const ImagePlan& plan) { job.image.resize(TableBlock(plan) * 4 * 2112); },
         "sends file-system block 0 to 4294967295"},
        {"an image that ends in front of a pattern block",
         [](Job& job, const ImagePlan&) {
             Geometry device = job.device->Shape();
             device.image_blocks = 22;
             job.device = device;
         },
         "The image has 22 blocks; its file system needs 23"},
        // Once the chips were erased, then a page past the image stopped the job.
        {"the file system marked as code",
         [](Job& job, const ImagePlan&) { job.settings["MTK Partition 4 CodeFlag"] = 1; },
         "without a partition of CodeFlag 0 the code fills"},
        {"a missing setting",
         [](Job& job, const ImagePlan&) { job.settings.erase("MTK Partition 16 MFlag"); },
         "Missing parameter: MTK Partition 16 MFlag"},
        {"a large page with a small spare area",
         [](Job& job, const ImagePlan&) {
             job.device =
                 Geometry{.blocks = 528, .pages_per_block = 4, .spare_bytes = 32, .image_blocks = 24};
         },
         "spare area of 64 bytes"},
    };
    const ImagePlan plan = FirstLayoutPlan(kFileTrans);
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.what);
        Job job = FileTransJob(plan);
        c.change(job, plan);
        const Outcome outcome = Programmer(job).Run();
        EXPECT_TRUE(c.text == nullptr ? AllPass(outcome) : Raised(outcome, 553, c.text));
        if (c.text != nullptr) {
            EXPECT_EQ(outcome.failed.at(1).step, "initialize");
        }
    }
}

// Sockets

TEST(MtkFileTrans, AMissingSettingIsRaisedAtTheLineThatAsksForIt) {
    EXPECT_TRUE(EachMissingHasALineOfItsOwn(FileTransJob(FirstLayoutPlan(kFileTrans)),
                                            {"MTK Partition 16 Start", "MTK Partition 16 MFlag"}));
}

TEST(MtkFileTrans, RefusesASocketWhoseCodeReachesTheFileSystemOrWhoseRegionsAreFull) {
    ImagePlan plan = FirstLayoutPlan(kFileTrans);
    plan.placement = {0, 1, 2, 250, 480};
    Programmer programmer(FileTransJob(plan, {{}, {1, 2, 3}, BlocksFrom(100, 8), BlocksFrom(100, 7)}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 3}));
    EXPECT_TRUE(
        programmer.host.Logged("Skt2: code block 13 needs block 16, in the file-system area from block 16"));
    EXPECT_TRUE(programmer.host.Logged(
        "Skt3: file-system block 4 is placed at 480, but the regions have room for 480"));
    EXPECT_TRUE(HoldsBlocks(programmer, 4, {273, 274}, 19));
}

TEST(MtkFileTrans, RefusesASocketWithTooManyBadBlocksInTheFsArea) {
    // 480 FS blocks leave room for 8 bad ones.
    ImagePlan plan = FirstLayoutPlan(kFileTrans);
    plan.partitions[3].flag = 480;
    plan.placement = BlocksFrom(0, 480);
    Programmer programmer(FileTransJob(plan, {{}, BlocksFrom(300, 9), BlocksFrom(300, 8)}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
    EXPECT_TRUE(
        programmer.host.Logged("Found too many bad blocks in FS area: 9, on DUT2, max allowed is 8 \n"));
}

TEST(MtkFileTrans, TheFsAreaIsProgrammedEvenWhereBadBlocksCouldHaveTakenItsPlace) {
    ImagePlan plan = FirstLayoutPlan(kFileTrans);
    plan.device.max_bad_blocks = 520;
    Programmer programmer(FileTransJob(plan, {{}, {2, 17}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {18, 19, 20, 273, 274}, 16));
    EXPECT_TRUE(HoldsBlock(programmer, 2, 272, 22, {0}));
}

// On the debug console: the gap behind the code even when it is empty, and on each socket the counts
// of all regions before their pattern blocks.
TEST(MtkFileTrans, DebugLinesFollowTheStepsOfTheLayout) {
    ImagePlan plan = FirstLayoutPlan(kFileTrans);
    plan.partitions[2].size = 8;
    Programmer programmer(FileTransJob(plan, {{}, {300}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    const std::string& console = programmer.os.console;
    EXPECT_NE(console.find("nBlk = 16, m_FS_Start = 16\n"), std::string::npos);
    EXPECT_NE(console.find("m_BadBlksInRegion[2][0] = 0\nm_BadBlksInRegion[2][1] = 1\n"
                           "Make Pattern blk 21 ==> 16\nMake Pattern blk 22 ==> 272\n"),
              std::string::npos);
}

TEST(MtkFileTrans, WithoutAPartitionOfCodeFlag0TheWholeDeviceIsCode) {
    ImagePlan plan = FirstLayoutPlan(kFileTrans);
    plan.device = {.blocks = 40, .pages_per_block = 4, .max_bad_blocks = 4};
    plan.partitions = {{0, 4, 1, 0}, {4, 4, 1, 1}, {8, 24, 1, 1}};
    for (uint32_t n = 4; n <= 16; ++n) plan.partitions.push_back({0xFFFFFFFF, 0, 1, 0});
    plan.placement.clear();
    plan.regions = 0;
    plan.fs_start = 36;
    Programmer programmer(FileTransJob(plan, {{}, {3, 20}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    // No map pages, and a list without entries.
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {1, 2, 4}, 1));
    EXPECT_TRUE(HoldsBlock(programmer, 2, 5, 4, {3}));
    EXPECT_TRUE(HoldsBlock(programmer, 2, 9, 8));
    EXPECT_TRUE(HoldsBlock(programmer, 2, 36, 34));
    EXPECT_EQ(programmer.Chip(2).Page(5, 3), BuiltPage(programmer, 4, 3,
                                                       {{8, Filled(4, 0)},
                                                        {12, Hex("45 4E 46 42")},
                                                        {24, Filled(4, 0)},
                                                        {28, Hex("45 4E 46 42")},
                                                        {40, Filled(4, 0)},
                                                        {56, Filled(4, 0)},
                                                        {72, Filled(4, 0)},
                                                        {88, Filled(4, 0)},
                                                        {104, Filled(4, 0)},
                                                        {120, Filled(4, 0)},
                                                        {136, Filled(4, 0)},
                                                        {152, Filled(4, 0)},
                                                        {160, Hex("FF FF")}},
                                                       Spare::kVersion1));
}

}  // namespace
}  // namespace test::mtk_filetrans
