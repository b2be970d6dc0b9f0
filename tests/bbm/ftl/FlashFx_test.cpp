/*
 * Runs small jobs for the FlashFX and TI X-Loader schemes on simulated chips and compares the
 * result with known bytes. A test builds a job from a geometry, one list of bad blocks per socket
 * and named settings, runs it through a Programmer, then looks at map pages, moved blocks and host
 * log lines. Sockets count from 1, so the first list of bad blocks belongs to socket 1. Trouble on
 * single sockets shows in the outcome of the run, while a job that cannot run at all raises error
 * 553. Where ReplaceChips is used, the same job runs again on the chips it lists.
 */
#include "bbm/ftl/FlashFxScheme.h"
#include "tests/bbm/ftl/MapJobs.h"

namespace test::maps {
namespace {

// Works on its own copy of the job, so a shared base job stays as it was. A name that the job
// already has gets the new value, which is how a test overrides a setting made by TiJob.
Job With(Job job, const sim::Settings& settings) {
    for (const auto& [name, value] : settings) job.settings[name] = value;
    return job;
}

Geometry Resized(Geometry geometry, uint32_t blocks, uint32_t image_blocks) {
    geometry.blocks = blocks;
    geometry.image_blocks = image_blocks;
    return geometry;
}

Geometry WithPages(Geometry geometry, uint32_t main_bytes, uint32_t spare_bytes) {
    geometry.main_bytes = main_bytes;
    geometry.spare_bytes = spare_bytes;
    return geometry;
}

// The block-map page

TEST(FlashFx30, HeaderOfALargeDevice) {
    // Words in the header are little-endian: D0 07 is 0x07D0, or 2000. The eight bytes from offset
    // 8 come again at offset 16, and the two runs differ only in their last byte, 00 against 08.
    Programmer programmer(SchemeJob(kFfx30, {.image_blocks = 49}, 1));
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram})));
    EXPECT_EQ(BytesAt(programmer.Chip(1).Page(2046, 0), 8, 24),
              Hex("D0 07 00 80 11 80 00 00 D0 07 00 80 11 80 00 08 FF FF 30 80 30 80 FF FF"));
    EXPECT_TRUE(programmer.host.Logged("Max user data size = 135168 bytes"));
}

TEST(FlashFx30, BlockSizeField) {
    // 96 KB: the bit that does not fit the field still counts for the parity.
    for (const auto& [pages, field] :
         {std::pair{32U, "00 40"}, {64, "0F 80"}, {128, "10 00"}, {192, "00 00"}}) {
        // Pages hold 512 bytes, so the four cases are blocks of 16, 32, 64 and 96 KB. Read as
        // words, the fields are 0x4000, 0x800F, 0x0010 and 0. The first three have an odd number
        // of set bits (1, 5 and 1); the last has none, because its dropped bit was counted.
        Geometry geometry = Resized(kFfxSmall, 128, 3);
        geometry.pages_per_block = pages;
        Programmer programmer(SchemeJob(kFfx30, geometry, 0));
        ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram}))) << pages;
        EXPECT_EQ(BytesAt(programmer.Chip(1).Page(126, 0), 12, 2), Hex(field)) << pages;
    }
}

TEST(FlashFx30, ParityBitOfEitherSense) {
    Programmer programmer(FfxJob(kFfx30, kFfxSmall));
    programmer.Load();
    uint16_t value = 0x8001;
    // Below bit 15 the value has one set bit. Sense 1 wants an odd total, so bit 15 is cleared
    // although it was set before; sense 0 wants an even total, so it is set again. Position 16
    // lies outside the 16-bit value and throws.
    FlashFxScheme::InsertParityBit(value, 1, 15);
    EXPECT_EQ(value, 0x0001);
    FlashFxScheme::InsertParityBit(value, 0, 15);
    EXPECT_EQ(value, 0x8001);
    EXPECT_THROW(FlashFxScheme::InsertParityBit(value, 1, 16), sim::HostError);
}

TEST(FlashFx30, ReportsOnlyTheSocketsThatTheReserveCannotServe) {
    // Socket 2 has a good pair only in the two lowest reserved blocks.
    Programmer programmer(FfxJob(kFfx30, kFfxSmall, {{1, 2, 3, 4, 5}, {252, 254}, {1, 2, 3, 4}}));
    // The reserve has six blocks and the map takes two, which leaves four. Socket 1 has five bad
    // blocks and fails; socket 3 has four and just fits, with blocks 1 to 4 going to 253, 252, 251
    // and 250 in that order.
    EXPECT_TRUE(OnlyFail(programmer.Run(), {1, 2}));
    EXPECT_TRUE(programmer.host.Logged("Reserved block array too small, need:5 blocks on DUT4 \n"));
    EXPECT_TRUE(programmer.host.Logged("RBA area bad blocks - Skt:2 Index:3"));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {0, 253, 252, 251, 250, 5}));

    programmer.ReplaceChips({{1, {2}}, {2, {}}});
    ASSERT_TRUE(AllPass(programmer.Run()));
    // Entries run from block 255 down: two map blocks, then 253 in place of block 2, then 252
    // still free.
    EXPECT_TRUE(HasEntries(programmer, 1, 254, {kMap, kMap, kFor | 2, kFree}));
    EXPECT_TRUE(HasEntries(programmer, 2, 254, {kMap, kMap, kFree, kFree}));

    programmer.ReplaceChips({{1, {252, 254}}});
    // With this chip alone in the run, the same bad blocks that failed socket 2 above raise an
    // error for the whole run.
    EXPECT_TRUE(Raised(programmer.Run(), 553, "unexpected number or position of bad blocks"));
}

TEST(FlashFx30, SixteenBitMarkNeedsWords0And2) {
    Programmer programmer(FfxJob(kFfx30, With16Bits(kFfxLarge)));
    // Byte 2049 is in word 0 of the spare area and byte 2053 in word 2. Block 1 has only the first
    // mark and stays in use; block 2 has both, counts as bad and moves to 253.
    for (const uint32_t block : {1, 2}) programmer.Chip(1).SetByte({block, 1}, 2048 + 1, 0);
    programmer.Chip(1).SetByte({2, 1}, 2048 + 5, 0);
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {0, 1, 253, 3}));
}

TEST(FlashFx41, SettingsMoveOrDropTheSpareBytes) {
    const auto spare = [](const sim::Settings& settings) {
        Programmer programmer(With(FfxJob(kFfx41, kFfxSmall), settings));
        EXPECT_TRUE(AllPass(programmer.Run()));
        return BytesAt(programmer.Chip(1).Page(254, 0), 512, 16);
    };
    // A code is three bytes long, here FC FF C3. Offsets 13 and 0 both fit a spare area of 16
    // bytes, and 13 is the last that does.
    EXPECT_EQ(spare({{"ECC1 store from", 13}, {"ECC2 store from", 0}}),
              Hex("FC FF C3 FF FF FF FF FF FF FF FF FF FF FC FF C3"));
    // A code at 14 would end at byte 17, so the setting is not followed and the codes stand at 8
    // and 12. The status position puts 0F in byte 2.
    EXPECT_EQ(spare({{"ECC1 store from", 14}, {"Block Status Position", 0x10002}}),
              Hex("FF FF 0F FF FF FF FF FF FC FF C3 FF FC FF C3 FF"));
    EXPECT_EQ(spare({{"Hardware ECC", 1}}), Filled(16));
}

TEST(FlashFx41Omap, VerifiesSpareAreasOnlyBelowTheCount) {
    const auto run = [](const sim::Settings& settings) {
        Job job = With(FfxJob(kFfx41Omap, kFfxLarge, {{}, {}}), settings);
        // The two flipped bits differ only in their block, 3 against 4, so the default count must
        // end between them. The value 0xFFFFFFFF does not act as a very large count: with it even
        // the flip in block 3 goes unnoticed.
        job.sockets[0].faults.flipped_bits = {{3, 1, 2048 + 20, 0}};
        job.sockets[1].faults.flipped_bits = {{4, 1, 2048 + 20, 0}};
        return Programmer(job).Run();
    };
    EXPECT_TRUE(OnlyFail(run({}), {1}));
    EXPECT_TRUE(AllPass(run({{"OMAP ECC Block Cnt", 0xFFFFFFFF}})));
}

TEST(FlashFx, WarnsOfAnEccOffsetAndKeepsTheDefault) {
    for (const auto& [scheme, line] : {std::pair{kFfx41Omap, "OMAP ECC result store from #2 byte"},
                                       {kFfx33Bcm, "ECC result store from #32 byte"}}) {
        Programmer programmer(With(FfxJob(scheme, kFfxLarge), {{"ECC store from", 52}}));
        // Initialize alone is enough, since the offset is checked and the default logged before
        // any operation starts.
        programmer.Initialize();
        EXPECT_TRUE(programmer.host.Logged("The value 52 of [ECC store from] is invalid, max #51 allowed"));
        EXPECT_TRUE(programmer.host.Logged(line));
    }
}

TEST(FlashFxMarvel, StaysInsideTheReserve) {
    Programmer programmer(
        FfxJob(kFfxMarvel, kFfxLarge, {{1, 2, 3, 254}, {250, 252, 254}, {1, 250, 254}, {1, 251}}));
    // Block 254 is bad on socket 1, so its map moves to 253 and 252, and 251 and 250 are too few
    // for three bad blocks. Socket 2 has no two good neighbours that could take the map.
    EXPECT_TRUE(OnlyFail(programmer.Run(), {1, 2}));
    // Block 250 finds no replacement and needs none. Block 251 is never reached, and stays free.
    EXPECT_TRUE(HasEntries(programmer, 3, 252, {kBad, kBad, kMap, kMap, kFor | 1, kBad, kFree}));
    EXPECT_TRUE(HasEntries(programmer, 4, 254, {kMap, kMap, kFor | 1, kFree, kFree}));
}

// TI X-Loader

TEST(TiXLoaderFfx, DefaultsOnALargeDevice) {
    Job job = SchemeJob(kTiLoader, {.image_blocks = 208}, 0, {{170}});
    // Block 170 is entered as 5 because the map counts from the start of the file system, here
    // block 165. The blocks expected to be deselected below, 52 and 109 to 164, lie in front of
    // it.
    job.settings["Skip Free Pages"] = 1;
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram})));
    EXPECT_EQ(programmer.Chip(1).Page(2046, 0),
              BlockMapPage({}, "2F 07 00 80 00 80 00 00 2F 07 00 80 00 80 00 08 FF FF 2C 00 2C 00",
                           {kMap, kMap, 0x80000005}));
    for (uint32_t block = 0; block < 170; ++block) {
        EXPECT_EQ(programmer.host.BlockSelGet(BLOCK_SEL_PROG, block),
                  block != 52 && (block < 109 || block > 164))
            << block;
    }
}

TEST(TiXLoaderFfx, ReportsBadBlocksBeyondThePadding) {
    Programmer programmer(TiJob(kFfxSmall, {{1, 3}, {5, 6}, {3, 4}, {3}}));
    // There is one block of padding behind each image. Blocks 5 and 6 of socket 2 lie behind the
    // code of image 2, in 3 and 4, yet both count against it. Socket 4 has one bad block, so its
    // image 2 moves up by one to 4 and 5.
    EXPECT_TRUE(OnlyFail(programmer.Run(), {1, 2, 3}));
    for (const char* line : {"Image 1 on the device need:2 blocks of padding on DUT1 \n",
                             "Image 2 on the device need:2 blocks of padding on DUT2 \n",
                             "Image 2 on the device need:2 blocks of padding on DUT3 \n"})
        EXPECT_TRUE(programmer.host.Logged(line)) << line;
    EXPECT_TRUE(HoldsBlocks(programmer, 4, {4, 5}, 3));
}

TEST(TiXLoaderFfx, TakesNothingFromWhatThePageCallsUserArea) {
    Geometry geometry = kFfxSmall;
    // Ten blocks would reach down to 246, but the page declares only 251 to 255 reserved. After
    // the map, 253 to 251 are left: enough for blocks 7 to 9 of socket 3, one too few for the four
    // bad blocks of socket 1. Socket 2 would need 250 to make a pair.
    geometry.max_bad_blocks = 10;
    Programmer programmer(TiJob(geometry, {{7, 8, 9, 20}, {252, 254}, {7, 8, 9, 246}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {1, 2}));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {6, 253, 252, 251}, 6));
}

// Padding stands for block 0. An erase of the scheme's blocks visits it too, and must not reach the
// bad block that image 1's second block skips.
TEST(TiXLoaderFfx, PaddingStandsForBlock0) {
    Job job = TiJob(kFfxSmall, {{1}});
    job.device->parms.AlgFlags |= ALGF_ERASE_SCHEME_BLOCKS;
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {0, 2}));
    EXPECT_FALSE(programmer.Chip(1).IsErased(1));
}

TEST(TiXLoaderFfx, ReportsBlocksPushedIntoImage1) {
    Programmer programmer(
        With(TiJob(kFfxSmall, {{1}, {2}}), {{"TI Parition: 1st Image Start Block", 2},
                                            {"TI Partition: 2nd Image Start Block", 4},
                                            {"TI Partition: 1st Image Code Size (blocks)", 1}}));
    // Image 1 now starts at block 2. Bad block 1 on socket 1 pushes the block before the image
    // onto 2, so the socket fails; on socket 2 the image itself moves from 2 to 3.
    EXPECT_TRUE(OnlyFail(programmer.Run(), {1}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 1, 3}));
}

// FlashFX 3.3

TEST(FlashFx33, MapOfALargeDevice) {
    Programmer programmer(
        With(SchemeJob(kFfx33, {.image_blocks = 3}, 0, {{}, {100, 2047}}), {{"Serial Number", 0x12345678}}));
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram})));
    EXPECT_EQ(BytesAt(programmer.Chip(1).Page(2046, 0), 8, 52),
              Hex("78 56 34 12 0C 00 00 00 40 00 0B 00 32 00 00 00 CE 07 00 00 32 00 00 00 01 00 00 00 "
                  "FF 07 00 00 00 00 00 00 5A C1 5C 39 FF 07 00 10 FE 07 00 10 FF FF FF FF"));
    // Entries start at offset 48 and run down from block 2047. A bad reserved block is entered
    // under its own number, a map block as 0x10000000 plus its number (2046 is 0x7FE), and 2044
    // carries the block it replaces, 100.
    EXPECT_TRUE(HasEntries(programmer, 2, 2045, {2047, 0x100007FE, 0x100007FD, 100, kFree}, 48));
    EXPECT_TRUE(programmer.host.Logged("while this chips has #2048 blocks, Please note the block#1th"));
}

TEST(FlashFx33, MapThatFillsAPageTakesTheNextToo) {
    Geometry geometry = kFfxSmall;
    geometry.pages_per_block = 4;
    // The map has two entries more than the reserve has blocks: 48 + 4 * (114 + 2) = 512, exactly
    // one page. Block 143 is entry 255 - 143 = 112, at offset 496.
    Programmer programmer(With(FfxJob(kFfx33, geometry, {{143}}), {{"BB: max allowed", 114}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(HasEntries(programmer, 1, 254, {kFree, 143, kFree, kFree, kFree}, 492));
    EXPECT_TRUE(IsBlank(programmer.Chip(1).Page(254, 1)));
    // Pages 0 and 1 are left out of the comparison, as the map takes both even though the second
    // is blank. The pages after them hold image block 10.
    EXPECT_TRUE(HoldsBlock(programmer, 1, 254, 10, {0, 1}));
}

TEST(FlashFx33, LongMapContinuesInTheNextPage) {
    Programmer programmer(With(FfxJob(kFfx33, kFfxSmall, {{137}}), {{"BB: max allowed", 120}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    // Block 137 is entry 118, at 48 + 4 * 118 = 520, which is offset 8 of the second page.
    EXPECT_EQ(BytesAt(programmer.Chip(1).Page(254, 1), 4, 12), LittleEndian({kFree, 137, kFree}));
}

TEST(FlashFx33, ReportsSocketsWithoutHeaderBlocksOrReplacements) {
    Programmer programmer(
        With(SchemeJob(kFfx33, kSmallPages, 16, {{13, 14, 15}, {1, 2, 3}, {10, 11, 12}, {1, 2}}),
             {{"BB: max allowed", 4}}));
    // Blocks 12 to 15 are the reserve. Socket 1 has a single good block there for two headers. On
    // socket 2 the headers take 15 and 14, blocks 1 and 2 take 13 and 12, and the third
    // replacement falls on block 11, which has image data of its own.
    EXPECT_TRUE(OnlyFail(programmer.Run(), {1, 2, 3}));
    EXPECT_TRUE(programmer.host.Logged("FAILED to found m_HeaderPhyBlockNext at dut3"));
    EXPECT_TRUE(programmer.host.Logged("Skt2: image block 11 needs block 11, which is in use already"));
    EXPECT_TRUE(programmer.host.Logged("Skt3: no reserved block is left to replace block 11"));
    EXPECT_TRUE(HoldsBlocks(programmer, 4, {0, 13, 12, 3}));

    programmer.ReplaceChips({{1, {12, 13, 14}}, {4, {}}});
    EXPECT_TRUE(OnlyFail(programmer.Run(), {1}));
    EXPECT_TRUE(programmer.host.Logged("FAILED to found m_HeaderPhyBlock at dut3"));
    EXPECT_TRUE(HasEntries(programmer, 4, 14, {0x1000000F, 0x1000000E, kFree, kFree}, 48));
}

TEST(FlashFx33Bcm, OtherPageSizesFailAtTheFirstMapPage) {
    Programmer programmer(FfxJob(kFfx33Bcm, WithPages(kFfxLarge, 4096, 128)));
    const Outcome outcome = programmer.Run();
    EXPECT_TRUE(Raised(outcome, 553, "Page size note supported yet!\n"));
    // The page size is refused in the program step, not while the job is set up.
    EXPECT_EQ(outcome.failed.at(1).step, "program");
}

TEST(FlashFx, RefusesJobsThatTheLayoutCannotHold) {
    const auto ti = [](const char* name, uint32_t value) { return With(TiJob(kFfxSmall), {{name, value}}); };
    // Blocks of 64 KiB main data: the map's length must stay below 65,536 bytes, so 16,371 entries.
    Geometry wide_blocks = kFfxLarge;
    wide_blocks.blocks = 16400;
    wide_blocks.pages_per_block = 32;
    // The text is a part of the message that names the broken limit. For the small FlashFX 3.3
    // device the map has 1024 bytes in two pages: (1024 - 48) / 4 = 244 entries, less two, gives
    // 242.
    const std::vector<std::pair<Job, const char*>> cases{
        {FfxJob(kFfx30, Resized(kFfxSmall, 256, 257)), "Image blks exceed device blks"},
        {FfxJob(kFfx30, Resized(kFfxSmall, 256, 5)), "at least the 6 of the reserve"},
        {FfxJob(kFfx30, Resized(kFfxSmall, 127, 12)), "The reserve is 2 of 127 blocks"},
        {FfxJob(kFfx30, Resized(kFfxSmall, 5163, 200)), "a reserve of 3 to 120"},
        {FfxJob(kFfxMarvel, kFfxSmall), "the check codes need 46"},
        {ti("TI Partition: 2nd Image Start Block", 0), "Image 1 followed by 2 then File System"},
        {ti("TI Partition: 2nd Image Code Size (blocks)", 4), "Image 2 has 4 blocks; 3 fit"},
        {ti("TI Partition: FS Image Start Block", 11), "allow 10 at most"},
        {ti("BB: max allowed", 1), "The reserve is 1 of"},
        {TiJob(Resized(kFfxSmall, 91, 0)), "The file system has 85 blocks"},
        {FfxJob(kFfx33, Resized(kFfxSmall, 256, 1)), "The image has 1 blocks"},
        {FfxJob(kFfx33, Resized(kFfxSmall, 256, 257)), "The image has 257 blocks"},
        {With(FfxJob(kFfx33, kFfxSmall), {{"BB: max allowed", 243}}), "hold 242 at most"},
        {With(FfxJob(kFfx33, kFfxLarge), {{"BB: max allowed", 255}}), "hold 254 at most"},
        {With(FfxJob(kFfx33, wide_blocks), {{"BB: max allowed", 16370}}), "hold 16369 at most"},
        {With(FfxJob(kFfx33Bcm, kFfxLarge), {{"ECC store from", 51}}), "needs a spare area of 65 bytes"},
    };
    for (const auto& [job, text] : cases) EXPECT_TRUE(Raised(Programmer(job).Run(), 553, text)) << text;
}

}  // namespace
}  // namespace test::maps
