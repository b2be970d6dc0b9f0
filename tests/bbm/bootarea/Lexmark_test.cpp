#include "tests/bbm/bootarea/ReplacementJobs.h"

namespace test::replacement {
namespace {

constexpr const char* kSwapMode = "Lex: Data Swap Mode";
constexpr const char* kNextBlock = "Lex: Next Block of Reserved Area";
constexpr const char* kDetection = "bad block detection";
constexpr uint32_t kTableOrMarks = 2;

constexpr Geometry kDevice{.blocks = 304,
                           .pages_per_block = 32,
                           .main_bytes = 512,
                           .spare_bytes = 16,
                           .max_bad_blocks = 140,
                           .image_blocks = 2};

// As after use in a product: only the table still knows these blocks.
void WipeMarks(sim::NandChip& chip, const Blocks& blocks) {
    for (const uint32_t block : blocks) {
        for (uint32_t page = 0; page < chip.Model().pages_per_block; ++page)
            chip.SetPage({block, page}, Filled(chip.Model().PageBytes()));
    }
}

TEST(Lexmark, WritesWordsInTheOrderOfTheSwapMode) {
    struct Case {
        uint32_t mode;
        const char* table_address;
        const char* entry;
    };
    for (const Case& c : {Case{2, "00 3C 00 00", "2F 01 02 01"}, Case{1, "00 00 00 3C", "02 01 2F 01"},
                          Case{0, "00 00 3C 00", "01 02 01 2F"}, Case{3, "00 00 3C 00", "01 02 01 2F"}}) {
        Job job = LexmarkJob(kDevice, 4, {{258}});
        job.settings[kSwapMode] = c.mode;
        Programmer programmer(job);
        ASSERT_TRUE(AllPass(programmer.Run()));
        EXPECT_EQ(BytesAt(programmer.Chip(1).Page(0, 0), 108, 4), Hex(c.table_address)) << c.mode;
        EXPECT_EQ(BytesAt(programmer.Chip(1).Page(0, 30), 0, 4), Hex(c.entry)) << c.mode;
    }
}

void ExpectSameBadBlocksAgain(const Geometry& device, uint32_t mode) {
    SCOPED_TRACE(testing::Message() << device.main_bytes << " x " << device.bus_width << ", mode " << mode);
    Job job = LexmarkJob(device, 4, {{1, 258}, {}, {7, 303}});
    job.settings.insert({{kSwapMode, mode}, {kDetection, kTableOrMarks}});
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(programmer.host.Logged("Use BBMARK_DEFAULT"));
    WipeMarks(programmer.Chip(1), {1, 258});
    WipeMarks(programmer.Chip(3), {7, 303});

    programmer.host.log.clear();
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_FALSE(programmer.host.Logged("Use BBMARK_DEFAULT"));
    EXPECT_TRUE(programmer.host.Logged("Skt1 bad blocks= < 2> 1, 258,"));
    EXPECT_TRUE(programmer.host.Logged("Skt2 bad blocks= < 0>"));
    EXPECT_TRUE(programmer.host.Logged("Skt3 bad blocks= < 2> 7, 303,"));
    EXPECT_TRUE(HoldsBlock(programmer, 1, 303, 1));
}

TEST(Lexmark, FindsTheSameBadBlocksOnTheNextPowerUp) {
    for (const uint32_t mode : {0, 1, 2}) {
        ExpectSameBadBlocksAgain(kDevice, mode);
        ExpectSameBadBlocksAgain(With16Bits(kDevice), mode);
    }
    ExpectSameBadBlocksAgain({.blocks = 304, .image_blocks = 2}, 2);
}

TEST(Lexmark, RefusesAFreshChipAmongProgrammedOnesAndForgetsTheLastSet) {
    Job job = LexmarkJob(kDevice, 4, {{1}, {5}});
    job.settings[kDetection] = kTableOrMarks;
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));

    programmer.Insert({2, {9}});
    const Outcome mixed = programmer.Run();
    ASSERT_TRUE(OnlyFail(mixed, {2}));
    EXPECT_EQ(mixed.failed.at(2).report->address, 0x4242U);
    EXPECT_TRUE(programmer.host.Logged("Fresh and Reprogram devices are mixed 0"));
    EXPECT_FALSE(programmer.Chip(2).IsErased(9));

    programmer.ReplaceChips({{1, {8}}, {2, {}}});
    ASSERT_TRUE(AllPass(programmer.Run()));
    programmer.host.log.clear();
    ASSERT_TRUE(AllPass(programmer.Run({})));
    EXPECT_TRUE(programmer.host.Logged("Skt1 bad blocks= < 1> 8,"));
}

TEST(Lexmark, ReadsBackAFullSectorButNotTheImageBehindAShortTable) {
    Job job = LexmarkJob(kDevice, 140, {Consecutive(10, 128), Consecutive(10, 129), Consecutive(10, 64)});
    const Bytes table = PageIn(job.image, kDevice, 0, 30);
    std::ranges::copy(Hex("10 00 C8 00"), table.begin() + 256);  // would name block 200
    job.settings[kDetection] = kTableOrMarks;
    Programmer programmer(job);
    ASSERT_TRUE(OnlyFail(programmer.Run(), {2}));
    EXPECT_TRUE(programmer.host.Logged("Skt2: 129 bad blocks do not fit"));

    programmer.host.log.clear();
    programmer.Run({});
    EXPECT_TRUE(programmer.host.Logged("Skt1 bad blocks= <128>"));
    EXPECT_TRUE(programmer.host.Logged("Skt3 bad blocks= <64>"));
}

TEST(Lexmark, IgnoresAnEntryPastTheDevice) {
    Job job = LexmarkJob(kDevice, 4, {{}});
    job.settings[kDetection] = 1;
    Programmer programmer(job);
    programmer.Chip(1).SetPage({0, 30},
                               Patched(Filled(528), 0, Hex("2F 01 30 01  FF FF FF FF  2E 01 07 00")));
    ASSERT_TRUE(AllPass(programmer.Run({})));
    EXPECT_TRUE(programmer.host.Logged("Skt1 bad blocks= < 1> 7,"));
}

// The pool is 4 and 5, and the image is blank in 5. Bad block 5 is its own replacement, and so is 4
// behind another bad block.
TEST(Lexmark, APoolInsideTheImageTakesOnlyBlankBlocksAndAChainEnds) {
    Geometry device = kDevice;
    device.image_blocks = 6;
    Job job = LexmarkJob(device, 2, {{5}, {2}, {2, 4}, {1, 2, 3}});
    job.image.resize(5 * device.BlockBytes());
    job.settings[kNextBlock] = 6;
    job.operations = {Operation::kErase, Operation::kBlankCheck, Operation::kProgram, Operation::kVerify};
    Programmer programmer(job);
    EXPECT_TRUE(OnlyFail(programmer.Run(), {3, 4}));
    EXPECT_TRUE(programmer.host.Logged("Skt3: image block 4 holds data"));
    EXPECT_TRUE(programmer.host.Logged("Found too many bad blocks: 3, on DUT4, max allowed is 2 \n"));
    EXPECT_TRUE(programmer.Chip(1).programmed_while_bad.empty());
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {1, 5, 3, 4}, 1));
    EXPECT_TRUE(programmer.Chip(2).programmed_twice.empty());
}

TEST(Lexmark, RejectsMissingSettingsAndDevicesWithoutAPlaceForTheTable) {
    for (const std::string name :
         {"Lex: Manufactory ID", "Lex: Device ID", "Lex: Number of Reserved blocks"}) {
        Job job = LexmarkJob(kDevice, 4, {{}});
        job.settings.erase(name);
        EXPECT_TRUE(Raised(Programmer(job).Run(), 553, "Missed Special Feature '" + name + "'"));
    }
    const auto run_on = [](const Geometry& device) {
        Job job = LexmarkJob(kDevice, 4, {{}});
        job.device = device;
        return Programmer(job).Run();
    };
    EXPECT_TRUE(Raised(run_on({.blocks = 8, .main_bytes = 4096, .max_bad_blocks = 1}), 553, "512 or 2048"));
    EXPECT_TRUE(
        Raised(run_on({.blocks = 8, .pages_per_block = 63, .max_bad_blocks = 1}), 553, "at least 64"));
    EXPECT_TRUE(Raised(run_on({.blocks = 8, .spare_bytes = 32, .max_bad_blocks = 1}), 553, "at least 48"));
}

}  // namespace
}  // namespace test::replacement
