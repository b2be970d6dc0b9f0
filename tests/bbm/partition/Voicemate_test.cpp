#include "tests/bbm/partition/TableSchemes.h"

namespace test::tables {
namespace {

constexpr const char* kLanguages = "Voicemate2 - language cnt";

TEST(Voicemate, ChecksItsSettingTheDeviceAndTheWorkSpace) {
    const auto outcome = [](uint32_t scheme, const std::function<void(Job&)>& change) {
        Job job = VoicemateJob(scheme, {0});
        change(job);
        return Programmer(job).Run({});
    };
    EXPECT_TRUE(Raised(outcome(0x41, [](Job& job) { job.settings.erase(kLanguages); }), 553, "Missing", 343));
    for (const uint32_t count : {3, 6}) {
        EXPECT_TRUE(Raised(outcome(0x41, [&](Job& job) { job.settings[kLanguages] = count; }), 553,
                           "Parameter out of range: Voicemate2 - language cnt ", 345));
    }
    EXPECT_TRUE(Raised(outcome(0x41, [](Job& job) { job.settings[kLanguages] = 5; }), 553, "at least 2439"));
    EXPECT_TRUE(
        Raised(outcome(0x33, [](Job& job) { job.device->params.DevBlocks = 2036; }), 553, "at least 2037"));
    EXPECT_TRUE(
        Raised(outcome(0x33, [](Job& job) { job.device->params.ImageBlocks = 1389; }), 553, "at least 1390"));
    for (const auto& [scheme, blocks] : {std::pair(0x41U, 140U), {0x33U, 100U}}) {
        EXPECT_TRUE(
            Raised(outcome(scheme, [&](Job& job) { job.board.work_space_blocks = blocks - 1; }), 545));
        EXPECT_TRUE(AllPass(outcome(scheme, [&](Job& job) { job.board.work_space_blocks = blocks; })));
    }
}

TEST(Voicemate, AFifthLanguageAreaTakesTheLastSlots) {
    Geometry device = kVoicemateDevice;
    device.blocks = 2439;
    Job job = VoicemateJob(0x41, {2045}, {{2041}}, device);
    job.settings[kLanguages] = 5;
    Programmer programmer(job);
    programmer.host.BlockSelSet(BLOCK_SEL_PROG, 65, false);
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram})));
    EXPECT_EQ(
        BytesAt(programmer.Chip(1).Page(65, 0), 224, 28),
        BigEndian({2042 << 10, 2044 << 10, 2109 << 10, 2109 << 10, 2110 << 10, 2439 << 10, 0xFFFFFFFF}));
    EXPECT_TRUE(HoldsBlock(programmer, 1, 2046, 2045));
}

TEST(Voicemate, ReportsASocketThatWouldLoseDataAtTheEndOfARegion) {
    // Pushed onto its neighbour, landing on a bad block, and pushed off the tail.
    Programmer programmer(VoicemateJob(0x33, {64, 448, 2047}, {{600, 192}, {5}, {448}, {1800}}));
    EXPECT_TRUE(OnlyFail(programmer.Run({Operation::kBlankCheck, Operation::kProgram}), {2, 3, 4}));
    EXPECT_TRUE(programmer.host.Logged("Skt4: image block 2047 holds data, but block 2047 is bad or in use"));
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 64, 65, 448, 2047}));
}

TEST(Voicemate, FillerMayHoldDataOnlyInTheLowestSelectedBlock) {
    Programmer programmer(VoicemateJob(0x41, {89}));
    EXPECT_TRUE(OnlyFail(programmer.Run({}), {1}));
    programmer.host.BlockSelSet(BLOCK_SEL_PROG, 88, false);
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram})));
    EXPECT_TRUE(HoldsBlock(programmer, 1, 128, 89));
}

TEST(Voicemate, ReportsRunsThatLeaveTheirRegionAndAListThatLeavesThePage) {
    Programmer programmer(VoicemateJob(
        0x41, {}, {BlocksFrom(65, 41), BlocksFrom(65, 42), BlocksFrom(456, 64), BlocksFrom(456, 65)}));
    EXPECT_TRUE(OnlyFail(programmer.Run({}), {2, 4}));
    EXPECT_TRUE(programmer.host.Logged("Skt2: a run of good blocks ends at block 129, above block 128"));
    EXPECT_TRUE(programmer.host.Logged("Skt4: a run of good blocks ends at block 524, above block 523"));

    programmer.ReplaceChips({{1, BlocksFrom(600, 64)}, {2, BlocksFrom(600, 65)}});
    EXPECT_TRUE(OnlyFail(programmer.Run({}), {2}));
    EXPECT_TRUE(programmer.host.Logged("Skt2: bad block 664 no longer fits"));
}

TEST(Voicemate, EverySetOfDevicesStartsFromTheImage) {
    Job job = VoicemateJob(0x41, {64}, {{67, 1}, {67}});
    std::ranges::copy(BigEndian({82 << 10}), PageIn(job.image, kVoicemateDevice, 80).begin());
    Programmer programmer(job);
    ASSERT_TRUE(OnlyFail(programmer.Run({}), {1}));

    programmer.ReplaceChips({{1}});
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram})));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {80, 81}, 80));
    EXPECT_TRUE(HoldsBlock(programmer, 1, 64, 64));
    EXPECT_EQ(BytesAt(programmer.Chip(1).Page(0, 0), 256, 8), Filled(8));
}

}  // namespace
}  // namespace test::tables
