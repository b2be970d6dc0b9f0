/*
 * Runs simulated programmers over layouts in which a partition chooses how bad blocks are treated:
 * data stays in place, skips forward, or is packed against the partition's end, the last with a
 * table of bad blocks on the chip. A test builds a job from partition rows and lists of bad blocks
 * per socket, runs it, then looks at the chips, the host's log or the image read back. A row is
 * first block, last block, data length and an optional attribute. Sockets count from 1, logged
 * partitions from 0. Later runs of one Programmer find the chips as earlier runs left them, so
 * their order matters.
 */
#include "tests/bbm/partition/TableSchemes.h"
#include "tests/support/SchemeJobs.h"

namespace test::tables {
namespace {

// Attributes that leave the budget to the style.
constexpr uint32_t kInPlace = 0xFFFF0000;
// The upper half of an attribute is the budget of bad blocks and the low bits are the style, so
// 0x00050082 means a budget of 5, style 2 and the flag 0x80. This one is style 1: data moves up
// past a bad block, so blocks 0 and 1 go to 0 and 2 when 1 is bad.
constexpr uint32_t kSkip = 0xFFFF0001;
// Style 2 fills a partition from its end downwards. With blocks 4 to 6, two blocks of data and 6
// bad, the data lands on 4 and 5.
constexpr uint32_t kMapSkip = 0xFFFF0002;
constexpr uint32_t kMapInPlace = 0xFFFF0003;
// A flag beside the style, to be combined with it by OR; it shows in the log as NO PADDING.
constexpr uint32_t kNoPadding = 0x80;

// Block 1 keeps its place on socket 1, where it is bad, and so is left out. The read of socket 1 leaves
// it out as well, rather than bring back the bad block's zeros, and socket 2 then verifies against
// the image it had.
TEST(MixedStyle, AReadLeavesOutABlockThatStaysOnABadOne) {
    const Job job = MixedJob(kLargePages, {{0, 3, 2, kInPlace}, {4, 15, 2, kSkip}}, {{1}, {}});
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run(EveryOperation())));
    EXPECT_TRUE(programmer.Chip(1).IsFactoryBad(1));
    EXPECT_TRUE(HoldsBlock(programmer, 1, 0, 0));
    // These bytes differ from the image, so a block that the read copied can be told from one it
    // left alone.
    const ByteVector before = UnlikeTheImage(job.image);
    programmer.host.image = before;
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kRead})));
    const ByteVector read = programmer.host.image.Contents();
    // The loop below compares up to the image's size, so a shorter read would make it run past the
    // end of the vector.
    ASSERT_GE(read.size(), job.image.size());
    // Each partition's first two blocks hold data. Block 1 stays on socket 1's bad block 1, so the read
    // leaves its bytes as they were, as it does those of the blocks that hold none.
    const size_t block_bytes = kLargePages.BlockBytes();
    for (size_t block = 0; block < job.image.size() / block_bytes; ++block) {
        const bool back = block == 0 || block == 4 || block == 5;
        const ByteVector& expected = back ? job.image : before;
        EXPECT_TRUE(std::equal(expected.begin() + block * block_bytes,
                               expected.begin() + (block + 1) * block_bytes,
                               read.begin() + block * block_bytes))
            << "block " << block;
    }
}

// Settings count partitions from 1, so "QMP Partition 2" is the row logged as #1. Its style 3 and
// budget 7 replace the attribute 0x00050081, and the 0x80 flag goes too: the expected line has no
// NO PADDING. Where neither gives a budget, it is what the data leaves free: blocks 0 to 3 with
// one block of data give 3, and block 7 alone gives 0.
TEST(MixedStyle, SettingsGoBeforeTheAttributeAndThatBeforeTheDefaults) {
    Job job = MixedJob(kLargePages, {{0, 3, 1},
                                     {4, 6, 2, 0x00050081},
                                     {7, 7, 1, kMapInPlace},
                                     {8, 10, 1, kInPlace},
                                     {11, 11, 0},
                                     {12, 15, 2, 0x00050082}});
    job.settings["QMP Partition 2 Style"] = 3;
    job.settings["QMP Partition 2 maxBB"] = 7;
    Programmer programmer(job);
    programmer.Initialize();
    for (const char* line : {
             "#0: start = 0x0, end = 0x3, length = 0x1, (datafile start = #0) style = 0x1, maxBB = #3 [IN "
             "BLOCK]\n",
             "#1: start = 0x4, end = 0x6, length = 0x2, (datafile start = #4) style = 0x3, maxBB = #7 ",
             "(datafile start = #7) style = 0x3, maxBB = #0 ",
             "(datafile start = #8) style = 0x0, maxBB = #2 ",
             "#5: start = 0xC, end = 0xF, length = 0x2, (datafile start = #12) NO PADDING style = 0x2, maxBB "
             "= #5 ",
             "BB Mark Location = #49, m_bbmarkmask = 0xFF00\n",
         })
        EXPECT_TRUE(programmer.host.Logged(line)) << line;
    // A row of length 0 is not logged but still uses up its number, which is why the last row is
    // #5.
    EXPECT_FALSE(programmer.host.Logged("Partition#4"));
}

TEST(MixedStyle, RefusesLayoutsThatWouldLoseData) {
    // Ends 17 and 16 both lie beyond the last block, 15, but meet different checks. In the last
    // two rows the missing padding moves the next partition down in the image. Ten blocks with
    // four of data drop six, so block 7 would come from image block 1, which the first partition
    // holds already; with one block of data nine are dropped, and block 2 would come from before
    // the image's start.
    const std::vector<std::pair<std::vector<MixedPartition>, const char*>> cases{
        {{{0, 17, 1}}, "Partition End Address exceeds device size."},
        {{{0, 3, 5}}, "do not fit up to its end"},
        {{{8, 16, 2, kMapSkip}}, "at most 15"},
        {{{0, 7, 2, kMapSkip | kNoPadding}, {8, 15, 2}}, "must be last"},
        {{{0, 9, 1, kSkip | kNoPadding}, {2, 15, 2}}, "out of the image"},
        {{{0, 9, 4, kSkip | kNoPadding}, {7, 15, 2}}, "both hold image block 1"},
    };
    for (const auto& [partitions, text] : cases)
        EXPECT_TRUE(Raised(Programmer(MixedJob(kLargePages, partitions)).Run(), 553, text));
    // A chunk of the table covers 2048 blocks. The 6144 in the message is three chunks, two blocks
    // short of this device.
    constexpr Geometry kNarrowSpare{.blocks = 6146, .pages_per_block = 2, .spare_bytes = 32};
    EXPECT_TRUE(Raised(Programmer(MixedJob(kNarrowSpare, {{0, 1, 1, kMapInPlace}})).Run(), 553, "hold 6144"));
    // Found before anything is erased.
    Programmer unknown_style(MixedJob(kLargePages, {{0, 3, 1, 0xFFFF0004}}));
    EXPECT_TRUE(Raised(unknown_style.Run(), 553, "Partition 1 has style 0x4: \"QMP Partition 1 Style\""));
    EXPECT_TRUE(unknown_style.host.power_calls.empty());
}

// The operator sees every partition up to the one that is refused.
TEST(MixedStyle, ShowsEachPartitionBeforeTheNextIsChecked) {
    const std::vector<std::pair<std::vector<MixedPartition>, const char*>> cases{
        {{{0, 3, 1}, {4, 17, 1}}, "Partition End Address exceeds device size."},
        {{{0, 9, 1, kSkip | kNoPadding}, {2, 15, 2}}, "out of the image"},
    };
    for (const auto& [partitions, text] : cases) {
        Programmer programmer(MixedJob(kLargePages, partitions));
        EXPECT_TRUE(Raised(programmer.Run(), 553, text));
        // The text stops before the end's value because the first partition ends at 3 in one row
        // and at 9 in the other.
        EXPECT_TRUE(programmer.host.Logged("Partition#0: start = 0x0, end = 0x")) << text;
        EXPECT_FALSE(programmer.host.Logged("Partition#1")) << text;
    }
}

TEST(MixedStyle, ReportsASocketOverItsBudget) {
    // Three blocks of data in blocks 0 to 3 leave a budget of one. Socket 1 uses it up with block
    // 1, and socket 2 exceeds it with 1 and 3.
    Programmer programmer(MixedJob(kLargePages, {{0, 3, 3}, {4, 15, 2}}, {{1}, {1, 3}}));
    const Outcome outcome = programmer.Run();
    ASSERT_TRUE(OnlyFail(outcome, {2}));
    EXPECT_EQ(outcome.failed.at(2).report->op, AlgorithmTypes::BBDETECT);
    EXPECT_EQ(programmer.host.reports.size(), 1U);
    EXPECT_TRUE(
        programmer.host.Logged("too many bad blocks(2) in partition#0 on DUT2, only #1 BB allowed\n"));

    // The single chip now in place is over the budget, and the run ends in an error instead of a
    // failed socket.
    programmer.ReplaceChips({{1, {1, 3}}});
    EXPECT_TRUE(Raised(programmer.Run(), 553, "unexpected number or position"));
}

// A budget larger than the reserve lets a socket through the count of bad blocks, so the placement
// of the data has to catch the shortage. Both budgets are 3 here, while the partitions have one
// spare block.
TEST(MixedStyle, ReportsDataPushedOutOfItsPartitionOrOntoOtherData) {
    // The first two budgets exceed the reserves, and the last partition starts in a reserve.
    Programmer programmer(MixedJob(kLargePages,
                                   {{0, 2, 2, 0x00030001}, {4, 6, 2, 0x00030002}, {8, 12, 2}, {11, 15, 2}},
                                   {{1, 6, 8}, {1, 2}, {4, 5}, {8, 9}}));
    // Socket 2 has one good block, 0, for two blocks of data, and socket 3 has one, 6. On socket 4
    // the data of blocks 8 and 9 moves to 10 and 11, and 11 belongs to the last partition's data.
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 3, 4}));
    // Socket 1 has one bad block in each of the first three partitions: data goes to 0 and 2, to 4
    // and 5 as 6 is bad, to 9 and 10, and stays at 11 and 12.
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 2, 4, 5, 9, 10, 11, 12}));
    for (const uint32_t socket : {2, 3, 4}) EXPECT_EQ(programmer.Chip(socket).programs, 0U);
}

// Packed against the end of a partition that starts at block 0, the lowest data block may land on
// block 0 exactly: socket 1 has just room, socket 2 one good block too few, and that holds whether or
// not the operator asks for the block that would share block 0 with it.
TEST(MixedStyle, DataSkippedDownOntoBlock0MustStillFindAGoodBlockThere) {
    for (const bool top_selected : {true, false}) {
        SCOPED_TRACE(top_selected);
        Programmer programmer(MixedJob(kLargePages, {{0, 3, 2, 0x00030002}}, {{2, 3}, {1, 2, 3}}));
        programmer.Initialize();
        // Image block 3 is the one placed first, at the top. Leaving it out must not free its
        // place for block 2, or socket 2 would pass.
        if (!top_selected) programmer.host.BlockSelSet(BLOCK_SEL_PROG, 3, false);
        EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
        EXPECT_TRUE(programmer.host.Logged("Skt2: bad blocks push block 2 out of partition#0"));
        EXPECT_EQ(programmer.Chip(2).programs, 0U);

        // With 2 and 3 bad, image block 3 goes to block 1 and image block 2 to block 0. Without
        // block 3 selected, block 1 stays unwritten.
        EXPECT_EQ(WrittenBlocks(programmer, 1), top_selected ? (Blocks{0, 1}) : (Blocks{0}));
        // The table has two bits for each block, lowest bits first, and zeros mark a bad one.
        // Blocks 0 and 1 good, 2 and 3 bad make 0x0F.
        EXPECT_EQ(programmer.Chip(1).Page(0, 0), MixedTablePage(ImagePage(programmer, 2, 0), "1tbB", "0F"));
        // Page 0 is excepted because it carries the table and was compared above.
        EXPECT_TRUE(HoldsBlock(programmer, 1, 0, 2, {0}));
        if (top_selected) {
            EXPECT_TRUE(HoldsBlock(programmer, 1, 1, 3, {0}));
        }
    }
}

TEST(MixedStyle, TheTableBlockIsWrittenInBlock0sTurn) {
    Programmer programmer(MixedJob(kLargePages, {{0, 7, 2}, {12, 15, 2, kMapSkip}}));
    // The fault stops socket 1 early. That block 15 alone has been written by then shows that it
    // took the turn of block 0.
    programmer.Chip(1).faults.fail_program = {1};
    EXPECT_FALSE(programmer.Run().Passed(1));
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{15}));
}

TEST(MixedStyle, NothingIsExchangedUnlessBothBlocksAreProgrammed) {
    // Runs one layout with one block left out and returns what socket 1 got. Data sits at `start`,
    // the block after it, 14 and 15.
    const auto written = [](uint32_t start, uint32_t deselected) {
        Programmer programmer(MixedJob(kLargePages, {{start, 7, 2}, {12, 15, 2, kMapSkip}}));
        programmer.Initialize();
        programmer.host.BlockSelSet(BLOCK_SEL_PROG, deselected, false);
        EXPECT_TRUE(AllPass(programmer.Run()));
        return WrittenBlocks(programmer, 1);
    };
    // Block 9 belongs to no partition, so nothing is really left out here. Block 0 has no data,
    // and so there is nothing to exchange with 15.
    EXPECT_EQ(written(1, 9), (Blocks{1, 2, 14, 15}));
    // With 0 left out, 15 must still be written as itself; an exchange would leave a gap in the
    // data.
    EXPECT_EQ(written(0, 0), (Blocks{1, 14, 15}));
    EXPECT_EQ(written(0, 15), (Blocks{0, 1, 14}));
}

TEST(MixedStyle, BlankCheckPassesOverBadBlocksThatStayInPlaceWhateverAnEarlierLoadHad) {
    for (const uint32_t style : {kSkip, kInPlace}) {
        // Socket 1's bad block 2 lies among the four data blocks and is not blank, so a check that
        // did not pass over it would fail.
        Programmer programmer(MixedJob(kLargePages, {{0, 7, 4, style}}, {{2}, {}}));
        EXPECT_TRUE(AllPass(programmer.Run({Operation::kBlankCheck})));
    }
}

TEST(MixedStyle, ReadsItsTableBack) {
    for (const Geometry& device : {kLargePages, With16Bits(kLargePages)}) {
        for (const uint32_t style : {kMapSkip, kMapInPlace}) {
            Programmer programmer(MixedJob(device, {{0, 7, 2}, {12, 15, 2, style}}, {{}, {1, 12, 15}}));
            ASSERT_TRUE(AllPass(programmer.Run()));
            // With the factory marks gone, the list logged for socket 2 can come from the table
            // alone.
            WipeFactoryMarks(programmer, 2);
            EXPECT_TRUE(AllPass(ReadBack(programmer)));
            EXPECT_TRUE(programmer.host.Logged("Skt1 bad blocks= < 0>"));
            EXPECT_TRUE(programmer.host.Logged("Skt2 bad blocks= < 3> 1, 12, 15,"));

            // The new chip has not been programmed and has no table. A run without operations is
            // enough to raise the error.
            programmer.ReplaceChips({{2, {3}}});
            EXPECT_TRUE(Raised(programmer.Run({}), 553, "BadBlockMemUpdate"));
            // Block 3 can be known from the new chip's own marks only, since no table was written
            // to it.
            EXPECT_TRUE(AllPass(ReadBack(programmer, 2)));
            EXPECT_TRUE(programmer.host.Logged("Skt2 bad blocks= < 1> 3,"));
        }
    }
}

TEST(MixedStyle, ReadBackNeedsEveryPageAndChunkFromSomeCopy) {
    constexpr Geometry kTwoTablePages{.blocks = 8200, .pages_per_block = 2};
    // Both blocks of the partition carry the table, which gives the two copies that the flipped
    // bits below play against each other.
    Job job = MixedJob(kTwoTablePages, {{0, 1, 2, kMapInPlace}}, {{5, 2050, 8199}}, 2);
    job.operations = {Operation::kProgram};
    job.settings["Check BB Marker In DataFile"] = 0;
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    WipeFactoryMarks(programmer, 1);
    // The second chunk starts at byte 528 with block 2048. Two bits a block put 2050 in bits 4 and
    // 5 of its first byte, and clearing them gives CF.
    EXPECT_EQ(BytesAt(programmer.Chip(1).Page(0, 0), 528, 2), Hex("CF FF"));
    // Four chunks cover 8192 blocks, so page 1 begins with block 8192. Block 8199 is entry 7, the
    // top two bits of the second byte, hence 3F.
    EXPECT_EQ(BytesAt(programmer.Chip(1).Page(0, 1), 0, 2), Hex("FF 3F"));

    // Page 0 survives in the second copy only and page 1 in the first, where a chunk beyond the device is
    // hit.
    auto& flipped = programmer.Chip(1).faults.flipped_bits;
    // An entry is block, page, byte and bit. Byte 600 of page 1 lies in the chunk for blocks from
    // 10240 on, which the device does not have, so that hit does not spoil the page.
    flipped = {{0, 0, 600, 0}, {1, 1, 514, 0}, {0, 1, 600, 0}};
    EXPECT_TRUE(AllPass(ReadBack(programmer)));
    EXPECT_TRUE(programmer.host.Logged("Skt1 bad blocks= < 3> 5, 2050, 8199,"));

    // Now both copies of page 0 are hit, in chunk 1 and in chunk 3. The read does not piece a page
    // together from good chunks of two copies, so it fails.
    flipped.push_back({1, 0, 3 * 528, 0});
    EXPECT_TRUE(Raised(ReadBack(programmer), 553, "BadBlockMemUpdate"));
}

TEST(MixedStyle, ATableThatJustFillsItsPageIsFollowedByAnAllGoodOne) {
    // A page of 512 + 16 bytes is one chunk, and 2048 blocks at two bits each fill its 512 bytes
    // exactly.
    constexpr Geometry kDevice{.blocks = 2048, .pages_per_block = 3, .main_bytes = 512, .spare_bytes = 16};
    Programmer programmer(MixedJob(With16Bits(kDevice), {{0, 0, 1, kMapInPlace}}, {{7}}, 1));
    ASSERT_TRUE(AllPass(programmer.Run()));
    // The second table page marks no block bad, not even block 7. The bytes of a pair are swapped
    // back because the chip has a 16-bit bus.
    EXPECT_EQ(PairsSwapped(programmer.Chip(1).Page(0, 1)), MixedTablePage(Filled(528), "1tbB", ""));
    EXPECT_TRUE(HoldsBlock(programmer, 1, 0, 0, {0, 1}));
}

}  // namespace
}  // namespace test::tables
