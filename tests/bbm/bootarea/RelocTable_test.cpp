/*
 * Tests the schemes that move bad blocks to a pool of reserved blocks and list the moves in a
 * table in the last page of block 0. An entry is four bytes, the bad block and then its
 * replacement, low byte first, with FF FF where there is none. Jobs come from RelocJob, or from
 * SchemeJob where the pool setting must be absent, and With changes their settings before a
 * Programmer runs them. The checks then compare the table, where the data blocks ended up, and
 * which sockets or jobs were refused.
 */
#include "tests/bbm/bootarea/ReplacementJobs.h"

namespace test::replacement {
namespace {

constexpr const char* kPoolSize = "MON: Number of Reserved blocks";
// One past the first replacement handed out: with 1000 and a pool of 16, the pool is 984 to 999
// and is used from 999 down.
constexpr const char* kNextBlock = "MON: Next Block of Reserved Area";
constexpr const char* kForceFf = "MON: Force filling FF to reserved bad block tables";
constexpr const char* kDirection = "Reserved block direction";
constexpr const char* kStart = "RBA area: Start block";

constexpr Geometry kDevice{.blocks = 16, .pages_per_block = 2, .max_bad_blocks = 4};

Job With(Job job, const sim::Settings& settings) {
    for (const auto& [name, value] : settings) job.settings[name] = value;
    return job;
}

// Changes the caller's job in place. The at() checks only where a block starts, so the whole block
// must lie inside the image.
void BlankBlocks(Job& job, const Blocks& blocks) {
    const uint64_t bytes = job.device->Shape().BlockBytes();
    for (const uint32_t block : blocks) std::fill_n(&job.image.at(block * bytes), bytes, kErased);
}

TEST(RelocTable, NamesTheReplacementsThatTheSettingsAskFor) {
    struct Case {
        uint32_t scheme;
        uint32_t pool;
        sim::Settings settings;
        Blocks bad;
        const char* entries;
    };
    // In the first case the pool is 2032 to 2047 and 2047 is bad, so block 5 goes to 2046 (FE 07),
    // block 9 to 2045, and 2047 gets FF FF. In the second, 984 and 1500 are at or above the pool's
    // start and get no replacement. With kBootRom and start 1000, direction 2 counts up, past bad
    // block 1000 to 1001, and direction 1 counts down from 1019.
    const std::vector<Case> cases{
        {kMonahans, 16, {}, {5, 9, 2047}, "05 00 FE 07  09 00 FD 07  FF 07 FF FF"},
        {kMonahans, 16, {{kNextBlock, 1000}}, {983, 984, 1500}, "D7 03 E7 03  D8 03 FF FF  DC 05 FF FF"},
        {kMonahans, 510, {}, {5}, "05 00 FF 07"},
        {kBootRom,
         20,
         {{kDirection, 2}, {kStart, 1000}},
         {3, 4, 1000},
         "03 00 E9 03  04 00 EA 03  E8 03 FF FF"},
        {kBootRom, 20, {{kDirection, 1}, {kStart, 1000}}, {3}, "03 00 FB 03"},
        {kBootRom, 20, {{kDirection, 0}}, {3}, "03 00 D8 07"},  // 2 percent below the top
        {kBootRom, 20, {{kStart, 2040}}, {3}, "03 00 FF 07"},
        {kBootRom, 20, {{kStart, 0xFFFFFFFF}}, {3}, "03 00 FF 07"},
    };
    for (const Case& c : cases) {
        const Geometry device{.pages_per_block = 2, .image_blocks = 1};
        Programmer programmer(With(RelocJob(c.scheme, device, c.pool, {c.bad}), c.settings));
        ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram}))) << c.entries;
        EXPECT_EQ(BytesAt(programmer.Chip(1).Page(0, 1), 4, 4 * c.bad.size()), Hex(c.entries));
        // The blocks taken out of programming are the top ones of the device, as many as the pool
        // has, even in the cases where the settings put the pool near block 1000.
        EXPECT_TRUE(programmer.host.BlockSelGet(BLOCK_SEL_PROG, 2047 - c.pool));
        EXPECT_FALSE(programmer.host.BlockSelGet(BLOCK_SEL_PROG, 2048 - c.pool));
    }
}

TEST(RelocTable, RejectsWhatTheTableCannotHold) {
    const auto run = [](uint32_t scheme, const Geometry& device, const sim::Settings& settings) {
        // Starts from SchemeJob because RelocJob would fill in the pool size, which two of the
        // cases need to be missing. No operation is asked for, so the checks made before the work
        // starts must raise the error.
        return Programmer(With(SchemeJob(scheme, device, 1), settings)).Run({});
    };
    constexpr Geometry kMany{.pages_per_block = 2};
    constexpr Geometry kHugePages{
        .blocks = 16, .pages_per_block = 2, .main_bytes = 4096, .max_bad_blocks = 4};
    const sim::Settings boot_rom{{"RBA area: Number of blocks", 2}};
    EXPECT_TRUE(Raised(run(kMonahans, kSmallPages, {{kPoolSize, 2}}), 553, "Only Large page devices"));
    EXPECT_TRUE(Raised(run(kMonahans, kDevice, {}), 553, "Missed Special Feature 'MON: Number of Reserved"));
    EXPECT_TRUE(Raised(run(kBootRom, kDevice, {}), 553, "Missed Special Feature 'RBA area: Number of"));
    EXPECT_TRUE(Raised(run(kMonahans, kDevice, {{kPoolSize, 17}}), 553, "blocks' is over range!"));
    EXPECT_TRUE(AllPass(run(kMonahans, kDevice, {{kPoolSize, 16}})));
    EXPECT_TRUE(Raised(run(kMonahans, kMany, {{kPoolSize, 511}}), 553, "No Enough space for the BB table"));
    // 23 pages left erased and the table page make 24, and this device has 2 pages per block.
    EXPECT_TRUE(Raised(run(kMonahans, kDevice, {{kPoolSize, 2}, {kForceFf, 1}}), 553, "at least 24"));
    EXPECT_TRUE(Raised(run(kAtmelEcc, kHugePages, {{kPoolSize, 2}, {"Spare area", 1}}), 553, "4096"));
    EXPECT_TRUE(AllPass(run(kAtmelEcc, kHugePages, {{kPoolSize, 2}})));
    EXPECT_TRUE(Raised(run(kBootRom, kHugePages, boot_rom), 553, "needs 2048"));
    // Entries hold block numbers in two bytes, and FF FF is taken as the sign for no replacement.
    EXPECT_TRUE(Raised(run(kBootRom, {.blocks = 65536, .pages_per_block = 2}, boot_rom), 553, "65535"));
}

TEST(RelocTable, KeepsTheImagesSpareAreaWhenNoCodeIsAskedFor) {
    for (const uint32_t scheme : {kMonahans, kAtmelEcc, kInternalEcc, kInternalEccV2}) {
        Programmer programmer(With(RelocJob(scheme, kDevice, 14, {{}}), {{"Spare area", 0}}));
        ASSERT_TRUE(AllPass(programmer.Run()));
        // RelocJob numbers the spare bytes of this page from 2 on, so codes written over them
        // would show up here.
        EXPECT_EQ(BytesAt(programmer.Chip(1).Page(0, 1), 2048, 64),
                  BytesAt(ImagePage(programmer, 0, 1), 2048, 64));
    }
}

TEST(RelocTable, LeavesThe23PagesBelowTheTableErasedOnRequest) {
    constexpr Geometry kLongBlocks{
        .blocks = 3, .pages_per_block = 26, .main_bytes = 1024, .max_bad_blocks = 1};
    for (const uint32_t setting : {1, 2}) {
        Programmer programmer(With(RelocJob(kMonahans, kLongBlocks, 1, {{}}), {{kForceFf, setting}}));
        ASSERT_TRUE(AllPass(programmer.Run()));
        // The table is in page 25, so the 23 pages below it are 2 to 24; pages 0 and 1 keep their
        // data. Setting 2 does not count as a request.
        for (uint32_t page = 0; page < 26; ++page)
            EXPECT_EQ(IsBlank(programmer.Chip(1).Page(0, page)), setting == 1 && page >= 2 && page <= 24)
                << page;
        EXPECT_TRUE(HoldsBlock(programmer, 1, 1, 1));
    }
}

TEST(RelocTable, SpareAreasAreNotVerifiedWhereTheChipWritesThem) {
    struct Case {
        uint32_t scheme;
        sim::Settings settings;
        std::vector<uint32_t> failing;
        bool table_has_room_for_chip;
    };
    const std::vector<Case> cases{
        {kInternalEcc, {}, {}, true},
        {kInternalEccV2, {}, {1}, false},
        {kInternalEccV2, {{"OMAP ECC Block Cnt", 3}}, {1, 2, 3}, false},
        {kInternalEccV2, {{"OMAP ECC Block Cnt", 0}}, {}, true},
        {kInternalEccV2, {{"OMAP ECC Block Cnt", 0xFFFFFFFF}}, {}, true},
    };
    for (const Case& c : cases) {
        Job job = With(RelocJob(c.scheme, kDevice, 12, {{}, {}, {}, {}}), c.settings);
        job.settings["Spare area"] = 1;
        // Socket n has a flipped bit in the spare area of block n - 1, so the failing sockets tell
        // which blocks had that area verified: a count of 3 covers blocks 0 to 2 and fails sockets
        // 1 to 3.
        for (uint32_t block = 0; block < 4; ++block)
            job.sockets[block].faults.flipped_bits = {{block, 0, 2060, 0}};
        Programmer programmer(job);
        EXPECT_TRUE(OnlyFail(programmer.Run(), c.failing));
        // Chip 4 has its fault in block 3, so the table page in block 0 is read undisturbed.
        EXPECT_EQ(IsBlank(BytesAt(programmer.Chip(4).Page(0, 1), 2056, 8)), c.table_has_room_for_chip);
    }
}

// The pool is 7 to 9, and the image is blank in 9 and 11.
TEST(RelocTable, APoolInsideTheImageTakesOnlyBlankBlocks) {
    for (const auto& fpga : {sim::FpgaModel::Standard(), sim::FpgaModel::Accelerated()}) {
        // Socket 1 moves block 2 to 9, and its bad block 11 is blank in the image. Socket 2 also
        // needs 8 for block 3, which holds data. Socket 3's block 12 lies above the pool, gets no
        // replacement and holds data.
        Job job = With(RelocJob(kMonahans, kDevice, 3, {{2, 11}, {2, 3}, {12}, {}}), {{kNextBlock, 10}});
        BlankBlocks(job, {9, 11});
        job.board.fpga = fpga;
        Programmer programmer(job);
        EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 3}));
        EXPECT_TRUE(programmer.host.Logged("Skt2: image block 8 holds data"));
        EXPECT_TRUE(programmer.host.Logged("Skt3: image block 12 holds data"));
        EXPECT_EQ(programmer.host.reports.size(), 2U);
        EXPECT_TRUE(HoldsBlocks(programmer, 1, {1, 9, 3, 4, 5, 6, 7, 8}, 1));
        // Block 9 takes the data of block 2 and must not also be programmed with its own blank
        // image block.
        EXPECT_TRUE(programmer.Chip(1).programmed_twice.empty());
        EXPECT_TRUE(HoldsBlocks(programmer, 4, Consecutive(1, 12), 1));
    }
}

TEST(RelocTable, ARefusedSocketDoesNotEndTheJob) {
    // Socket 1 has its block 3 moved to 15. Socket 2 has three bad blocks for a pool of two, and
    // socket 3 has a bad block 0, where the table belongs.
    Job job = RelocJob(kBootRom, kDevice, 2, {{3}, {1, 2, 3}, {0, 1}});
    Programmer programmer(With(job, {{kDirection, 0}, {kStart, 15}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 3}));
    EXPECT_TRUE(programmer.host.Logged("Found too many bad blocks: 3, on DUT2, max allowed is 2 \n"));
    EXPECT_TRUE(HoldsBlock(programmer, 1, 15, 3));

    programmer.ReplaceChips({{1, {1, 2, 3}}});
    // With the refused chip as the only one, no socket is left to go on with, and the whole job
    // ends with an error.
    EXPECT_TRUE(Raised(programmer.Run(), 553, "unexpected number or position of bad blocks"));
}

// A pool that reaches past either end of the device is refused before anything is erased.
TEST(RelocTable, NoReplacementIsBlock0OrPastTheDevice) {
    const auto run = [](uint32_t next, const Blocks& bad) {
        Job job = With(RelocJob(kMonahans, kDevice, 3, {{}, bad}), {{kNextBlock, next}});
        BlankBlocks(job, {0});
        Programmer programmer(job);
        const Outcome outcome = programmer.Run();
        // Power must have been applied exactly when the job was not refused as a whole.
        EXPECT_EQ(programmer.host.power_calls.empty(), outcome.error.has_value()) << next;
        return outcome;
    };
    for (const uint32_t next : {17U, 2U}) {
        EXPECT_TRUE(Raised(run(next, {5}), 553, "it must be from 3 to the device's 16 blocks")) << next;
        EXPECT_TRUE(Raised(run(next, {13}), 553, "'MON: Next Block of Reserved Area' is")) << next;
    }
    EXPECT_TRUE(AllPass(run(16, {5})));
    // The pool is blocks 0 to 2, so three bad blocks would use it down to block 0. Only the socket
    // that needs it fails.
    EXPECT_TRUE(OnlyFail(run(3, {5, 6, 7}), {2}));
}

TEST(RelocTable, ReadsRelocatedBlocksBackIntoTheirPlace) {
    const Job job = RelocJob(kMonahans, kDevice, 12, {{2}});
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    programmer.host.image.clear();
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kRead, Operation::kVerify})));
    // Behind the first four bytes comes the entry for block 2, replaced by block 15 (0F 00).
    EXPECT_EQ(BytesAt(ImagePage(programmer, 0, 1), 0, 8), Hex("4E 52 01 00 02 00 0F 00"));
    const size_t block = kDevice.BlockBytes();
    // Blocks 1 to 3 are compared, with block 2 read from 15. Block 0 is left out because its last
    // page now holds the table instead of the job's data.
    EXPECT_EQ(BytesAt(programmer.host.image.Contents(), block, 3 * block),
              BytesAt(job.image, block, 3 * block));
}

}  // namespace
}  // namespace test::replacement
