// What the schemes with numbered partition settings have in common, and where they differ in it.
#include "tests/bbm/partition/PartitionJobs.h"

namespace test::partition_jobs {
namespace {

// What sets one scheme apart from the others in the shared tests: its id, the source file and
// lines that its errors name, and a few words of its messages.
struct Variant {
    uint32_t id;
    const char* file;
    const char* setting;  // of the second partition
    // The errors for a missing Start, End and Length come from here in steps of line_step: 0x73
    // has them at 242, 245 and 248.
    uint32_t start_line;
    uint32_t line_step;
    uint32_t end_line;
    // 0 means that the check of the bus width is not tested for this scheme.
    uint32_t width_line;
    uint32_t assert_line;
    // Used unless a row gives its own word, as those for 0x1A and 0xD9 do.
    const char* socket_word = "DUT";
};

// GoogleTest finds this by name and prints the file when a test fails, in place of the struct's
// raw bytes.
void PrintTo(const Variant& variant, std::ostream* out) {
    *out << variant.file;
}

// 0x73 and 0xB6 count their settings from 0, so their second partition is number 1. 0x74 and 0x81
// name the same file and differ in the line for the bus width.
constexpr Variant kVariants[]{
    {0x1A, "BBMgr_QualcommMPF.", "QMP Partition 2", 244, 1, 251, 377, 572, "SKT "},
    {0x42, "BBMgr_Skip_Partition.", "SMP Partition 2", 277, 1, 300, 447, 607},
    {0x69, "BBMgr_Marvell.", "QMP Partition 2", 234, 1, 241, 320, 479},
    {0x73, "BBMgr_QualcommMPF_21.", "QMP Partition 1", 242, 3, 253, 392, 591},
    {0x74, "BBMgr_GenericMPF.", "QMP Partition 2", 176, 1, 183, 249, 410},
    {0x78, "BBMgr_Skip_Partition_OMAP_boot.", "SMP Partition 2", 231, 1, 254, 0, 424},
    {0x81, "BBMgr_GenericMPF.", "QMP Partition 2", 176, 1, 183, 114, 410},
    {0x88, "BBMgr_InfinionMPF.", "IMP Partition 2", 189, 3, 200, 294, 453},
    {0x95, "BBMgr_Skip_Partition_NO_OMAP_boot.", "SMP Partition 2", 227, 1, 250, 0, 407},
    {0x99, "BBMgr_SkipMPF_MLC.", "QMP Partition 2", 276, 1, 283, 411, 542},
    {0xB6, "BBMgr_NC_L300_04.", "QMP Partition 1", 233, 3, 244, 321, 512},
    {0xBE, "BBMgr_HarmanMPF.", "QMP Partition 2", 305, 1, 312, 440, 571},
    {0xD7, "BBMgr_Skip_Partition_V21.", "SMP Partition 2", 303, 1, 326, 473, 644},
    {0xD9, "BBMgr_Skip_MPF_OMAP.", "QMP Partition 2", 308, 1, 315, 450, 632, "SKT "},
    {0xDD, "BBMgr_HarmanMPF_V2.", "QMP Partition 2", 262, 1, 269, 415, 639},
};

class EveryVariant : public testing::TestWithParam<Variant> {
protected:
    // The first partition, blocks 0 to 2 with two of data, stays out of the way, so an error is
    // due to the second.
    static Job SecondPartitionAt(const PartitionSettings& second, const std::vector<Blocks>& bad = {{}}) {
        return WithLayout(GetParam().id, kLargePages, {{0, 2, 2}, second}, bad);
    }

    static void ExpectError(const Job& job, uint32_t code, const std::string& text, uint32_t line) {
        const Outcome outcome = Programmer(job).Run();
        // Without an error the next line would have nothing to dereference, so the helper returns
        // here. The test that called it goes on.
        ASSERT_TRUE(Raised(outcome, code, text, line));
        EXPECT_NE(outcome.error->file.find(GetParam().file), std::string::npos) << outcome.error->file;
    }
};

TEST_P(EveryVariant, RaisesItsErrorsAtItsOwnLines) {
    const Variant& variant = GetParam();
    uint32_t line = variant.start_line;
    for (const std::string field : {" Start", " End", " Length"}) {
        Job job = SecondPartitionAt({8, 11, 2});
        // One setting is removed from an otherwise valid job, made anew each time, so that the
        // other two do not raise their own errors first.
        job.settings.erase(variant.setting + field);
        ExpectError(job, 553, "Missing parameter: " + (variant.setting + field), line);
        line += variant.line_step;
    }
    // On 16 blocks, numbered 0 to 15, an end of 17 meets the check of the device size, while 16
    // gets past it and is stopped by the assertion below, with code 32.
    ExpectError(SecondPartitionAt({8, 17, 2}), 553, "Partition End Address exceeds device size.",
                variant.end_line);
    ExpectError(SecondPartitionAt({8, 16, 2}), 32, "assert failed: endPart<m_dev_blocks",
                variant.assert_line);

    // This must stay the last check, as it leaves the test early for schemes without a line.
    if (variant.width_line == 0) return;
    Job job = SecondPartitionAt({8, 11, 2});
    job.device->parms.DataWidth = 32;
    EXPECT_TRUE(Raised(Programmer(job).Run(), 553, "niether 16 nor 8!?", variant.width_line));
}

TEST_P(EveryVariant, RefusesMoreDataThanAPartitionHolds) {
    EXPECT_TRUE(
        Raised(Programmer(SecondPartitionAt({8, 11, 5})).Run(), 553, "do not fit up to its end, block 11"));
}

TEST_P(EveryVariant, ReportsOnlyTheSocketThatExceedsAReserveAndForgetsItWithTheNextSet) {
    // Two blocks of data in blocks 8 to 11 leave a reserve of two. Socket 1 uses it up with 8 and
    // 9, and its bad block 12 lies outside and does not count. Socket 2 has three bad blocks
    // inside.
    Programmer programmer(SecondPartitionAt({8, 11, 2}, {{8, 9, 12}, {8, 10, 11}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
    EXPECT_TRUE(programmer.host.Logged(std::string("Not enough blocks in partition 1 on ") +
                                       GetParam().socket_word + "2 \n"));
    EXPECT_EQ(programmer.host.reports.size(), 1U);
    // Image blocks 8 and 9 have moved to 10 and 11.
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {10, 11}, 8));
    // The failed socket gets no data at all, not even that of the first partition, which would
    // have fitted.
    EXPECT_EQ(WrittenBlocks(programmer, 2), Blocks{});

    // Socket 2 passes with a new chip, so its failure is not carried over, and the data on socket
    // 1 is placed by the new list: 8 stays and 9 moves to 10.
    programmer.ReplaceChips({{1, {9}}, {2, {}}});
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {8, 10}, 8));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {8, 9}, 8));
}

// Test names must be unique and may hold no dots, which rules out the file names. The id appears
// in decimal, so 0x1A is 26.
INSTANTIATE_TEST_SUITE_P(Partitions, EveryVariant, testing::ValuesIn(kVariants),
                         [](const auto& variant) { return std::to_string(variant.param.id); });

TEST(PartitionModel, AStartInsideAReserveFailsOnlySocketsOnWhichDataCollides) {
    for (const uint32_t scheme : {0x1A, 0x69, 0x73, 0x74, 0x88, 0x99, 0xB6, 0xBE, 0xD9, 0xDB, 0xDD}) {
        SCOPED_TRACE(scheme);
        // The second partition's reserve reaches up to 9, over the third's data at 5 and 6. With 2
        // bad, its data takes 1, 3 and 4 and just fits; with 2 and 3 bad it takes 1, 4 and 5 and
        // collides.
        Job job = WithLayout(scheme, kSmallPages, {{0, 0, 1}, {1, 9, 3}, {5, 12, 2}}, {{2}, {2, 3}});
        Programmer programmer(job);
        EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
        EXPECT_TRUE(programmer.host.Logged("Skt2: image block 5 needs block 5"));
        EXPECT_TRUE(HoldsBlocks(programmer, 1, {1, 3, 4}, 1));
        EXPECT_TRUE(HoldsBlocks(programmer, 1, {5, 6}, 5));
    }
}

TEST(PartitionModel, OnlyTheHostsAnswerToACollisionStopsThePowerUp) {
    // On the one socket the first partition's data takes 1, 4 and 5, and 5 is where the second
    // starts.
    const Layout layout{{1, 6, 3}, {5, 12, 2}};
    EXPECT_TRUE(
        Raised(Programmer(WithLayout(0x1A, kSmallPages, layout, {{2, 3}})).Run(), 553, "see eventlog"));
    // Here blocks 1 and 4 are too few for three blocks of data. That is a shortage, not a
    // collision, and fails the socket without an error.
    EXPECT_TRUE(OnlyFail(Programmer(WithLayout(0x1A, kSmallPages, {{1, 4, 3}}, {{2, 3}})).Run(), {1}));
}

TEST(PartitionModel, AReserveListedLaterDoesNotMoveAnotherPartitionsData) {
    for (const uint32_t scheme : {0x73, 0x74}) {
        // The second row's reserve spans blocks 3 to 9 and so covers the first row's data. Its bad
        // block 1 moves its own data to 0, 2 and 3, but must not touch blocks 6 to 8.
        Programmer programmer(WithLayout(scheme, kSmallPages, {{6, 12, 3}, {0, 9, 3}}, {{1}}));
        ASSERT_TRUE(AllPass(programmer.Run()));
        EXPECT_TRUE(HoldsBlocks(programmer, 1, {6, 7, 8}, 6));
    }
}

TEST(PartitionModel, RefusesLayoutsThatWouldLoseData) {
    // The huge values test for overflow: 12 + 0xFFFFFFFF wraps around to 11 in 32 bits and would
    // look like a valid end. Some schemes ask just that a start lies behind the data before it, so
    // four blocks from 0 allow 4 or above; 0x42 wants it behind the whole partition, above 5 for
    // blocks 0 to 5.
    const struct {
        uint32_t scheme;
        Layout layout;
        const char* text;
        // Stays 0 in the rows that do not name a line.
        uint32_t line = 0;
    } cases[]{
        {0x1A, {}, "Partition 1 is unused"},
        {0x1A, {{0, 3, 2}, {kNoBlock, kNoBlock, 0}, {8, 9, 1}}, "Partition 3 follows an unused one"},
        {0x1A, {{0, 5, 4}, {3, 9, 1}}, "start at 4 or above"},
        {0x74, {{17, 3, 0}}, "Partition Start Address is invalid value.", 202},
        {0x74, {{0x80000000, 3, 0}}, "Partition Start Address is invalid value.", 202},
        {0x74, {{12, 15, 5}}, "Partition Length is invalid value.", 204},
        {0x74, {{12, 15, 0xFFFFFFFF}}, "Partition Length is invalid value.", 204},
        {0x73, {}, "Image Error: Number of Partitions set to 0.", 212},
        {0xB6, {}, "Image Error: Number of Partitions set to 0.", 203},
        {0x42, {{0, 5, 2}, {5, 9, 2}}, "must start above block 5"},
        {0xD7, {{8, 9, 1}, {0, 5, 2}}, "must start above block 9"},
        {0x42, Layout(29), "is 29; at most 28"},
        {0x95, Layout(17), "is 17; at most 16"},
        {0x95, {{0, 1, 1}, {4, 9, 2}, {8, 12, 2}}, "outside blocks 4 to 9"},
        {0x95, {{0, 5, 4}, {3, 9, 2}}, "outside blocks 0 to 3"},
        {0x78, {}, "needs at least 1"},
        {0x78, {{5, 4, 0}}, "must not start above its end"},
        {0x78, {{4, 7, 1}, {0, 3, 2}}, "outside blocks 0 to 7"},
    };
    for (const auto& [scheme, layout, text, line] : cases)
        EXPECT_TRUE(Raised(Programmer(WithLayout(scheme, kSmallPages, layout)).Run(), 553, text, line))
            << text;
}

TEST(PartitionModel, ChangesTheHostsSelectionEachInItsOwnWay) {
    // 0x1A and 0x73 keep the data blocks the host had chosen, so 2 to 4 without 3, and drop the
    // rest. 0x69 leaves the selection alone, even for block 15 with its length of 0. 0x74 makes
    // its own and brings block 3 back. 0x95 drops the second partition's reserve, 5 and 6, but
    // keeps the first one's, 11 to 14.
    const struct {
        uint32_t scheme;
        Layout layout;
        Blocks selected;  // the host had left out block 3
        // The expected count is 16 for 0x1A, however many partitions are used, and 0 for 0x69 and
        // 0x74, though the latter does change the selection.
        uint32_t applies;
    } cases[]{
        {0x1A, {{2, 6, 3}, {9, 12, 2}}, {2, 4, 9, 10}, 16},
        {0x1A, SixteenEndingWith({15, 15, 0}), {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 16},
        {0x69, SixteenEndingWith({15, 15, 0}), {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0},
        {0x74, {{2, 6, 3}, {16, 15, 0}, {13, 15, 3}}, {2, 3, 4, 13, 14, 15}, 0},
        {0x73, {{9, 12, 2}, {2, 6, 3}}, {2, 4, 9, 10}, 1},
        {0x42, {{2, 6, 3}, {9, 12, 2}}, {2, 4, 9, 10}, 1},
        {0x42, {}, {}, 1},
        {0x78, {{2, 6, 9}, {9, 14, 2}}, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 15}, 1},
        {0x95, {{9, 14, 2}, {2, 6, 3}}, {0, 1, 2, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 1},
    };
    for (const auto& [scheme, layout, selected, applies] : cases) {
        SCOPED_TRACE(scheme);
        Programmer programmer(WithLayout(scheme, kSmallPages, layout));
        // This has to come before Initialize, so that the result shows whether the scheme respects
        // the host's choice or overrides it.
        programmer.host.BlockSelSet(BLOCK_SEL_PROG, 3, false);
        programmer.Initialize();
        EXPECT_EQ(SelectedBlocks(programmer), selected);
        EXPECT_EQ(programmer.host.selection_applies, applies);
    }
}

}  // namespace
}  // namespace test::partition_jobs
