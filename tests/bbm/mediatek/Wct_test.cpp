#include "tests/bbm/mediatek/WctJobs.h"

namespace test::wct {
namespace {

struct ConfigCase {
    const char* name;
    Job (*make)();
    std::function<void(Job&)> change;
    const char* text;
};

void PrintTo(const ConfigCase& c, std::ostream* out) {
    *out << c.name;
}

Job V306Format1() {
    return Format1Job(kWctV306);
}

Job WctFormat1() {
    return Format1Job(kWct);
}

void SetRegion(Job& job, uint32_t word, uint32_t value) {
    PutWord(job, BlockOffset(job, 12) + 4 * word, value);
}

const ConfigCase kConfigCases[] = {
    {"NoPartitions", Format3Job, [](Job& j) { j.settings["Max Partitions"] = 0; },
     "Image Error: Number of Partitions set to 0."},
    {"SeventeenPartitions", Format3Job, [](Job& j) { j.settings["Max Partitions"] = 17; }, "at most 16 fit"},
    {"StartPastTheDevice", Format3Job, [](Job& j) { j.settings["MTK Partition 2 Start"] = 321; },
     "Partition Address exceeds device size."},
    {"CodePartitionWithoutStart", Format3Job, [](Job& j) { j.settings["MTK Partition 1 Start"] = kNoBlock; },
     "Code partition 1 has no start block"},
    {"CodePartitionPastTheDevice", Format3Job, [](Job& j) { j.settings["MTK Partition 2 Size"] = 312; },
     "runs past the device's 320 blocks"},
    {"MoreFileSystemBlocksThanRegionsHold", Format3Job,
     [](Job& j) { j.settings["FileSystem Physical number of Blocks"] = 255; }, "0 regions hold at most 0"},
    {"Fdm4WithFormat0", Format3Job, [](Job& j) { j.settings["Feature set"] = 4; },
     "format 0 maps no code block"},
    {"Fdm4Format1WithFileSystem", V306Format1, [](Job& j) { j.settings["FMD Version"] = 0x400; },
     "Format 1 file systems need FDM 5"},
    {"RegionPastTheDevice", V306Format1, [](Job& j) { SetRegion(j, 0, 60); },
     "region 0 ends at image block 75, past the device's 64 blocks"},
    {"RegionWithoutGroups", V306Format1, [](Job& j) { SetRegion(j, 1, 0); }, "has no groups (GroupNum 0)"},
    {"MoreDataBlocksThanEntries", V306Format1, [](Job& j) { SetRegion(j, 3, 11); },
     "has 11 data blocks but only 10 table entries"},
    {"MappingTableTooSmall", V306Format1, [](Job& j) { SetRegion(j, 7, 21); }, "must hold 22"},
    {"BImageNotLast", V306Format1, [](Job& j) { j.settings["MTK Partition 2 Attribute"] = 0x80; },
     "B-Image is not the last code image"},
    {"UImageWithoutBImage", V306Format1, [](Job& j) { j.settings["MTK Partition 4 Attribute"] = 0x01; },
     "U-Image is not the last code image"},
    {"UImageNotLast", WctFormat1, [](Job& j) { j.settings["MTK Partition 2 Attribute"] = 0x10; },
     "U-Image is not the last code image"},
    {"ExHeaderPastTheBlock", V306Format1, [](Job& j) { j.settings["Ex-Header Addr"] = 4 * 2048 - 127; },
     "must end within the 8192 main bytes"},
    {"MissingSetting", Format3Job, [](Job& j) { j.settings.erase("MTK Partition 2 Max Blks"); },
     "Missing parameter: MTK Partition 2 Max Blks"},
};

class WctConfig : public testing::TestWithParam<ConfigCase> {};

TEST_P(WctConfig, RefusesWhatTheLayoutCannotHold) {
    Job job = GetParam().make();
    GetParam().change(job);
    EXPECT_TRUE(Raised(Programmer(job).Run(), 553, GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Cases, WctConfig, testing::ValuesIn(kConfigCases),
                         [](const testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

// The chips must not be erased for a job whose image stops inside a code partition or before the
// file system: every such job would fail at the first block that the image lacks.
TEST(WctConfig, RefusesAnImageThatEndsBeforeTheLayoutBeforeErasing) {
    for (const auto& [image_blocks, first_missing] :
         {std::pair{3U, 3U}, {13U, 13U}, {15U, 16U}, {19U, 19U}}) {
        Job job = Format3Job();
        Geometry shape = job.device->Shape();
        shape.image_blocks = image_blocks;
        job.device = shape;
        const Outcome outcome = Programmer(job).Run();
        EXPECT_TRUE(Raised(outcome, 40, Format("Block %u, page 0 is asked for", first_missing)))
            << image_blocks;
        EXPECT_EQ(outcome.failed.at(1).step, "initialize") << image_blocks;
    }
}

TEST(WctConfig, AMissingSettingIsRaisedAtTheLineThatAsksForIt) {
    EXPECT_TRUE(EachMissingHasALineOfItsOwn(
        Format3Job(), {"FMD Version", "Feature set", "MTK Partition 2 Start", "MTK Partition 2 Max Blks"}));
}

TEST(WctConfig, TakesMoreThan255RegionsForTooMany) {
    constexpr Geometry kDevice{.blocks = 600, .pages_per_block = 2, .max_bad_blocks = 4};
    Job job = WctJob(kWctV306, kDevice, 1, true, {{1, 2}, {3, 512, 0x04}}, 516, {{}});
    job.settings["Ex-Header Block"] = 1;
    job.settings["Ex-Header Addr"] = 0;
    PutCodeTable(job, 0, {0, 1, 2});
    for (uint32_t r = 0; r < 256; ++r) PutFdm5Region(job, 3 + 2 * r, {0, 1, 1, 1, 18, {(100 + r) << 8, 0}});
    EXPECT_TRUE(Raised(Programmer(job).Run(), 553, "more than 255 regions"));
}

// Format 1 without a file system, FDM 4: image blocks 1 to 6 go by the skip rule from S0 = 1, and
// from partition 3's start (block 7) on the rule counts five blocks further, which stay free.
TEST(WctCode, Format1LeavesFiveBlocksFreeBeforePartition3) {
    constexpr Geometry kDevice{.blocks = 64, .pages_per_block = 4, .max_bad_blocks = 8};
    Job job = WctJob(kWctV306, kDevice, 1, false, {{1, 2}, {3, 2}, {5, 2}, {7, 3}, {10, 2}}, 12,
                     {{}, {2, 9}, {10, 11}, {5, 6, 7, 8, 9, 10}});
    job.settings["Ex-Header Block"] = 3 | 4 << 16;
    job.settings["Ex-Header Addr"] = 0;
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));

    // Physical blocks of image blocks 1 to 11.
    const std::array<Blocks, 4> maps{{
        {0, 1, 2, 3, 4, 5, 11, 12, 13, 14, 15},
        {0, 1, 3, 4, 5, 6, 13, 14, 15, 16, 17},
        {0, 1, 2, 3, 4, 5, 13, 14, 15, 16, 17},
        {0, 1, 2, 3, 4, 11, 17, 18, 19, 20, 21},
    }};
    for (uint32_t socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE(socket);
        const Blocks& map = maps[socket - 1];
        // Blocks 1, 3, 4 and 5 have pages of their own.
        EXPECT_TRUE(HoldsBlock(programmer, socket, map[1], 2));
        EXPECT_TRUE(HoldsBlock(programmer, socket, map[5], 6));
        EXPECT_TRUE(HoldsBlocks(programmer, socket, Blocks(map.begin() + 6, map.end()), 7));
        EXPECT_EQ(WrittenBlocks(programmer, socket), map);
    }
}

// Sockets that the image's tables or the bad blocks leave without a sound place.

struct SocketCase {
    const char* name;
    Job (*make)();
    std::function<void(Job&)> change;
    std::vector<uint32_t> failing;
    const char* line;
};

void PrintTo(const SocketCase& c, std::ostream* out) {
    *out << c.name;
}

void WithMostBadBlocks(Job& job, uint32_t most) {
    Geometry shape = job.device->Shape();
    shape.max_bad_blocks = most;
    job.device = shape;
}

void PutTableEntry(Job& job, uint32_t index, uint32_t value) {
    PutWord(job, 4 + 4 * index, value);
}

void PutRegionEntry(Job& job, uint32_t index, uint32_t value) {
    PutWord(job, BlockOffset(job, 12) + 48 + 4 * index, value);
}

const SocketCase kSocketCases[] = {
    // Partition 1 takes entries 2 and 3 on sockets 1 and 4, 3 and 4 on socket 2; socket 3 skips its bad
    // blocks 2 to 4 and 3 with them.
    // Partition 3 takes entries 11 and 12 on sockets 1 and 4, 12 and 13 on socket 2, 14 and 15 on 3.
    {"TableEntryPastTheDevice",
     V306Format1,
     [](Job& j) { PutTableEntry(j, 11, kNoBlock); },
     {1, 4},
     "needs block 64, which is past the end of the device"},
    {"TableEntryTwice",
     V306Format1,
     [](Job& j) { PutTableEntry(j, 5, 3); },
     {1, 2, 4},
     "which is in use already"},
    // Partition 0 ends on block 1, except on socket 2, where it ends on 2.
    {"LastBlockOfPartition0NotInTheTable",
     V306Format1,
     [](Job& j) { PutTableEntry(j, 1, 50); },
     {1, 3, 4},
     "Block 1 of partition 0 is not in the image's code-block table"},
    // Partition 4 starts 50 entries behind partition 3's first, of the 64 that a table may have.
    {"TableEndsTooSoon",
     V306Format1,
     [](Job& j) {
         j.settings["MTK Partition 3 Max Blks"] = 50;
         for (uint32_t i = 61; i < 64; ++i) PutTableEntry(j, i, i - 28);
     },
     {2, 3},
     "needs entry 64 of the code-block table, which has 64"},
    // Socket 2's bad block 41 is in group 1.
    {"NoSpareOfTheGroup",
     V306Format1,
     [](Job& j) { PutRegionEntry(j, 5, 45 << 8); },
     {2},
     "No spare block of group 1 in region 0"},
    {"ReplacementOutsideTheGroupWords",
     V306Format1,
     [](Job& j) {
         PutRegionEntry(j, 1, 41 << 8 | 9);
         PutRegionEntry(j, 5, 45 << 8 | 9);
     },
     {2},
     "is in group 9; the mapping table keeps 8"},
    // Socket 4's replacements move the reserve cursor of group 0 up to entry 8.
    {"NoMappingTableBlock",
     V306Format1,
     [](Job& j) { PutRegionEntry(j, 9, 49 << 8 | 1); },
     {4},
     "Found too many bad blocks on DUT4, Can not allocate FS remap block"},
    // Region 0 holds 244 blocks less its bad ones: 244 on socket 1, 243 on socket 2, 242 on 3 and 4.
    {"PlacementPastTheLastRegion",
     Format3Job,
     [](Job& j) { PutWord(j, BlockOffset(j, 21, 1) + 12, 243); },
     {2, 3, 4},
     "FS block 2 has placement 243, past the last region's 243"},
    // The last code block, image block 15, lies on 13 without bad blocks, on 14 and 15 with those of
    // sockets 2 and 3.
    {"CodeIntoTheFileSystem",
     Format3Job,
     [](Job& j) { j.settings["FielSystem Start Physical Block"] = 13; },
     {2, 3},
     "FS Image start after 13, on DUT2, currently 14"},
    {"TooManyBadBlocksInTheFileSystem",
     Format3Job,
     [](Job& j) {
         j.settings["FileSystem Physical number of Blocks"] = 257;
         WithMostBadBlocks(j, 250);
         Blocks bad(242);
         std::iota(bad.begin(), bad.end(), 46);
         bad.push_back(288);  // one behind the area, and yet counted
         j.sockets[1].bad_blocks = bad;
     },
     {2},
     "Found too many bad blocks in FS area: 243, on DUT2, max allowed is 241"},
};

class WctSockets : public testing::TestWithParam<SocketCase> {};

TEST_P(WctSockets, FailOnlyWhereTheyMustAndSayWhy) {
    Job job = GetParam().make();
    GetParam().change(job);
    Programmer programmer(job);
    EXPECT_TRUE(OnlyFail(programmer.Run(), GetParam().failing));
    EXPECT_TRUE(programmer.host.Logged(GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(Cases, WctSockets, testing::ValuesIn(kSocketCases),
                         [](const testing::TestParamInfo<SocketCase>& info) { return info.param.name; });

// The file system lies behind the blocks that the most bad blocks would cut off, and is programmed.
// Indices near the top of the number range must not come round to an entry near the start of a table.
TEST(WctSockets, AreRefusedForIndicesThatReachPastTheTable) {
    const std::vector<std::pair<void (*)(Job&), std::vector<const char*>>> cases{
        // Sockets 2 and 4 have bad data blocks, which find no reserve either.
        {[](Job& j) { PutWord(j, BlockOffset(j, 12) + 20, kNoBlock); },
         {"Found too many bad blocks on DUT1, Can not allocate FS remap block \n",
          "No spare block of group 1 in region 0, on DUT2 \n",
          "Found too many bad blocks on DUT3, Can not allocate FS remap block \n",
          "No spare block of group 0 in region 0, on DUT4 \n"}},
        {[](Job& j) { j.settings["MTK Partition 3 Max Blks"] = 0xFFFFFFFE; },
         {"Image block 9 needs entry 4294967295 of the code-block table, which has 64, on DUT1 \n",
          "Image block 9 needs entry 4294967295 of the code-block table, which has 64, on DUT2 \n",
          "Image block 9 needs entry 4294967295 of the code-block table, which has 64, on DUT3 \n",
          "Image block 9 needs entry 4294967295 of the code-block table, which has 64, on DUT4 \n"}},
    };
    for (const auto& [change, lines] : cases) {
        Job job = V306Format1();
        change(job);
        Programmer programmer(job);
        EXPECT_TRUE(Raised(programmer.Run(), 553, "unexpected number or position of bad blocks"));
        for (const char* line : lines) EXPECT_TRUE(programmer.host.Logged(line)) << line;
    }
}

TEST(WctFileSystem, ReachesPastTheBadBlockAllowance) {
    Job job = Format3Job();
    WithMostBadBlocks(job, 305);
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {33, 34, 35}, 16));
    EXPECT_FALSE(programmer.Chip(1).IsErased(32));
}

// A file system that ends on the device's last block, both where the image puts it (240 data blocks
// from image block 79 and the pattern block 319) and where the chips hold it (the one region from
// block 64). The code from S0 = 20 to image block 78 stays below the region; socket 4 has exactly as
// many bad blocks in the region as its room allows.
TEST(WctFileSystem, MayEndOnTheDevicesLastBlock) {
    constexpr Geometry kDevice{.blocks = 320, .pages_per_block = 4, .max_bad_blocks = 16};
    Job job = WctJob(kWctV306, kDevice, 3, false, {{20, 4}, {24, 3}, {27, 5}}, 320,
                     {{}, {64, 319}, {5, 100}, {300, 310, 318, 319}});
    std::vector<uint32_t> placement(240);
    std::iota(placement.begin(), placement.end(), 0);
    SetFdm4FileSystem(job, 79, 64, 256, BlockOffset(job, 1, 1), placement);
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));

    const Expect expect{programmer};
    const struct {
        uint32_t pattern;
        std::vector<uint32_t> bad;
        uint32_t bad_in_region;
    } sockets[]{{64, {}, 0}, {65, {64}, 2}, {64, {100}, 1}, {64, {300, 310}, 4}};
    for (uint32_t socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE(socket);
        const auto& s = sockets[socket - 1];
        Blocks fs;
        for (uint32_t block = s.pattern + 1; fs.size() < 240; ++block) {
            if (std::ranges::find(s.bad, block) == s.bad.end()) fs.push_back(block);
        }
        EXPECT_TRUE(HoldsBlocks(programmer, socket, fs, 79));
        EXPECT_TRUE(HoldsBlock(programmer, socket, s.pattern, 319, {0}));
        const uint32_t value = s.bad_in_region + 12;
        const ByteVector pattern =
            Patched(Patched(expect.Image(1, 0), 64, Le32s({value})), 320, Le32s({value}));
        EXPECT_EQ(programmer.Chip(socket).Page(s.pattern, 0), expect.WithPatternSpare(pattern, false, value));
    }
}

// Blocks that no rule places get nothing, though they are selected and end on the last block.
TEST(WctFileSystem, LeavesTheBlocksBehindAnFdm5FileSystemAlone) {
    Job job = Format1Job(kWctV306);
    job.image.resize(BlockOffset(job, 20));
    job.device = Geometry{.blocks = 64, .pages_per_block = 4, .max_bad_blocks = 8, .image_blocks = 20};
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    for (uint32_t socket = 1; socket <= 4; ++socket) {
        EXPECT_EQ(WrittenBlocks(programmer, socket).size(), 15U) << socket;
        EXPECT_TRUE(programmer.Chip(socket).IsErased(63));
    }
}

// Outside format 1 a mapping table changes only on a socket that moved a block of its region.
TEST(WctFileSystem, Fdm5OutsideFormat1RebuildsTheTableOnlyWhereABlockMoved) {
    constexpr Geometry kDevice{.blocks = 64, .pages_per_block = 4, .max_bad_blocks = 8};
    Job job = WctJob(kWctV306, kDevice, 3, true, {{1, 2}, {3, 2}, {5, 2}}, 17, {{}, {41}});
    job.settings.insert(
        {{"FielSystem Start Physical Block", 0}, {"FileSystem Physical number of Blocks", 256}});
    job.settings["FielSystem Start Block"] = 12;
    std::vector<uint32_t> table(20);
    std::iota(table.begin(), table.end(), 0);
    PutCodeTable(job, 0, table);
    PutWord(job, 0, 5);  // the file system's blocks
    PutFdm5Region(
        job, 12,
        {1, 2, 3, 4, 2080, {40 << 8, 41 << 8 | 1, 42 << 8, 43 << 8 | 1, 44 << 8, 45 << 8 | 1, 46 << 8}});
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));

    const Expect expect{programmer};
    EXPECT_TRUE(HoldsBlock(programmer, 1, 46, 13));
    EXPECT_EQ(programmer.Chip(2).Page(46, 0),
              expect.WithPatternSpare(Patched(expect.Image(13, 0), 2, Le16s({2})), false, std::nullopt));
    EXPECT_EQ(programmer.Chip(2).Page(46, 1),
              expect.WithPatternSpare(Patched(expect.Image(13, 1), 18, Le16s({3})), false, std::nullopt));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {40, 45, 42}, 14));
}

}  // namespace
}  // namespace test::wct
