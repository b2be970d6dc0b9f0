// Finding the bad blocks, writing into them, and keeping marks out of the image.
#include "tests/alg/Fixture.h"

namespace test {
namespace {

// The blocks that power-up lists for socket 1.
std::string ListedBlocks(Programmer& programmer) {
    programmer.host.log.clear();
    programmer.PowerUp();
    const auto line = std::ranges::find_if(
        programmer.host.log, [](const std::string& l) { return l.starts_with("Skt1 bad blocks= "); });
    const std::string blocks = line->substr(line->find('>') + 1);
    programmer.PowerDown();
    return blocks;
}

struct MarkCase {
    const char* name;
    Geometry geometry;
    uint32_t page;  // a zero here marks the block
    uint32_t spare_byte;
    std::vector<std::pair<uint32_t, uint32_t>> harmless;  // one here does not
    sim::Settings settings{};
    void (*change)(Job& job) = [](Job&) {};
};

const std::vector<MarkCase> kMarkCases{
    {"large pages", kLargePages, 3, 0, {{0, 0}, {2, 0}, {3, 1}}},
    {"small pages", kSmallPages, 1, 5, {{2, 5}, {0, 0}, {0, 4}}},
    {"moved", kLargePages, 3, 16, {{3, 0}}, {{"BB: mark position", 16}}},
    {"moved too far", kLargePages, 3, 0, {{3, 63}}, {{"BB: mark position", 64}}},
    {"moved by the scheme",
     kLargePages,
     3,
     48,
     {{3, 0}},
     {{kSchemeSetting, 0}, {"Bad Block Marker Offset", 1}}},
    {"first and last page",
     kLargePages,
     0,
     0,
     {{1, 0}, {2, 0}},
     {},
     [](Job& j) { j.device->parms.AlgFlags = 0x50; }},
    {"second-to-last page",
     kLargePages,
     2,
     0,
     {{0, 0}, {3, 0}},
     {},
     [](Job& j) { j.device->parms.AlgFlags = 0x20; }},
    {"16 bits, moved", With16Bits(kLargePages), 3, 7, {{3, 3}, {3, 4}}, {{"BB: mark position", 3}}},
    {"16 bits, masked", With16Bits(kLargePages), 3, 1, {{3, 0}}, {{"BB: mark mask", 0xFF00}}},
    {"16 bits, small pages", With16Bits(kSmallPages), 0, 1, {{0, 2}, {0, 10}}},
    {"16 bits, small pages, moved and masked",
     With16Bits(kSmallPages),
     1,
     4,
     {{1, 5}, {1, 8}, {1, 0}},
     {{"BB: mark position", 2}, {"BB: mark mask", 0x00FF}}},
    {"a one-byte mark",
     With16Bits(kLargePages),
     3,
     0,
     {{3, 1}},
     {},
     [](Job& j) { j.device->use_8bit_marking = true; }},
    {"a one-byte mark, low byte first",
     With16Bits(kLargePages),
     3,
     1,
     {{3, 0}},
     {},
     [](Job& j) { j.device->use_8bit_marking = j.board.low_byte_first = true; }},
};

Job JobFor(const MarkCase& c) {
    Job job = SchemeJob(kSkip, c.geometry, 13);
    for (const auto& [name, value] : c.settings) job.settings[name] = value;
    c.change(job);
    return job;
}

TEST(FactoryMarks, AreFoundWhereTheDeviceAndTheSettingsSay) {
    for (const MarkCase& c : kMarkCases) {
        Programmer programmer(JobFor(c));
        programmer.Chip(1).SetByte({4, c.page}, c.geometry.main_bytes + c.spare_byte, 0xFE);
        for (const auto& [page, byte] : c.harmless)
            programmer.Chip(1).SetByte({9, page}, c.geometry.main_bytes + byte, 0);
        EXPECT_EQ(ListedBlocks(programmer), " 4,") << c.name;
    }
}

// A chip marks its bad blocks where the datasheet says; a scheme that reads elsewhere is on its own.
TEST(FactoryMarks, OfEachFormAreFoundWhetherTheRestIsErasedOrRandom) {
    for (const MarkCase& c : kMarkCases) {
        if (c.settings.contains(kSchemeSetting)) continue;
        for (const sim::BadBlockForm form :
             {sim::BadBlockForm::kMarkOverErased, sim::BadBlockForm::kMarkOverRandom}) {
            Programmer programmer(JobFor(c));
            sim::NandChip& chip = programmer.Chip(1);
            chip.MakeFactoryBad(4, form, 7);
            EXPECT_EQ(chip.Page(4, c.page).at(c.geometry.main_bytes + c.spare_byte), 0) << c.name;
            const ByteVector other = chip.Page(4, c.page == 2 ? 0 : 2);  // never a mark page here
            EXPECT_EQ(IsBlank(other), form == sim::BadBlockForm::kMarkOverErased) << c.name;
            EXPECT_EQ(ListedBlocks(programmer), " 4,") << c.name;
        }
    }
}

TEST(FactoryMarks, InTheImageStopTheJobBeforeTheyAreWritten) {
    for (const MarkCase& c : kMarkCases) {
        Job job = JobFor(c);
        for (const auto& [page, byte] : c.harmless)
            PageIn(job.image, c.geometry, 1, page)[c.geometry.main_bytes + byte] = 0;
        PageIn(job.image, c.geometry, 4, c.page)[c.geometry.main_bytes + c.spare_byte] = 0xFE;
        Programmer programmer(job);
        EXPECT_TRUE(Raised(programmer.Run(), 553)) << c.name;
        EXPECT_TRUE(
            programmer.host.Logged(Format("Datafile has invalid bad block mark: blk=4, page=%u", c.page)))
            << c.name;
        EXPECT_TRUE(IsBlank(programmer.Chip(1).Page(4, c.page))) << c.name;
    }
}

TEST(FactoryMarks, InTheImageAreFoundWhateverTheSchemeSetsAndUnlessSwitchedOff) {
    Script script;
    script.page = [](uint32_t, uint32_t, PageData& data) { data = {DATA_MODE_COMMON, {data.data[0]}}; };
    Job job = SchemeJob(kTestScheme, kLargePages, 13);
    job.board.fpga = sim::FpgaModel::Accelerated();
    PageIn(job.image, kLargePages, 4, 3)[2048] = 0;
    {
        Programmer programmer(job);
        EXPECT_TRUE(Raised(programmer.Run(), 553, "m_DataWidth = 8, m_bUse8BitBadBlockMarking = 0", 1954));
        EXPECT_EQ(programmer.fpga.Peek(sim::Fpga::kSwitchData), 0U);
    }
    job.settings["Check BB Marker In DataFile"] = 0;
    EXPECT_TRUE(AllPass(Programmer(job).Run()));
}

TEST(FactoryMarks, OutsideTheSpareAreaAreAnError) {
    Job job = SchemeJob(0, {.blocks = 4, .pages_per_block = 2, .spare_bytes = 32, .max_bad_blocks = 1}, 1);
    job.settings["Bad Block Marker Offset"] = 1;
    EXPECT_TRUE(Raised(Programmer(job).Run(), 553, "outside the 32 words"));
}

TEST(SpecialMarks, ReadFromLeftToRight) {
    Script script;
    // Blocks 1 to 7 are marked at the positions that the bits of their number name.
    const auto listed = [&](const BBmark_code_list& codes, const sim::Settings& settings = {}) {
        script.mark_codes = codes;
        Job job = SchemeJob(kTestScheme, {.blocks = 8, .pages_per_block = 2, .max_bad_blocks = 7}, 1);
        job.settings.insert(settings.begin(), settings.end());
        Programmer programmer(job);
        for (uint32_t block = 1; block < 8; ++block) {
            for (uint32_t bit = 0; bit < 3; ++bit)
                programmer.Chip(1).SetByte({block, 1}, 2048 + 2 * bit, (block >> bit & 1) != 0 ? 0x5A : 0xFF);
        }
        return ListedBlocks(programmer);
    };
    EXPECT_EQ(listed(MarkCodesAt(MARK_LOW_AND, {0, 4})), " 5, 7,");
    EXPECT_EQ(listed(MarkCodesAt(MARK_LOW_OR, {2, 4})), " 2, 3, 4, 5, 6, 7,");
    EXPECT_EQ(listed({MARK_LOW_OR, MARK_IGNORE, MARK_LOW_OR, MARK_IGNORE, MARK_LOW_AND, MARK_END}),
              " 5, 6, 7,");
    EXPECT_EQ(listed({MARK_LOW_AND, MARK_IGNORE, MARK_LOW_OR, MARK_END}), " 1, 3, 5, 7,");
    EXPECT_EQ(listed(MarkCodesAt(MARK_LOW_OR, {2}), {{"Bad Block Flag Type", 1}, {"Special BB flag", 0x5A}}),
              " 2, 3, 6, 7,");
    EXPECT_EQ(listed(MarkCodesAt(MARK_LOW_OR, {2}), {{"Bad Block Flag Type", 1}, {"Special BB flag", 0x00}}),
              "");
    EXPECT_EQ(ErrorOf([&] {
                  listed(MarkCodesAt(MARK_LOW_OR, {2}), {{"Bad Block Flag Type", 1}});
              }).line,
              7215U);
}

// A socket that takes no part reads as if it held the flag everywhere. It must not keep an AND term
// from ending the list on the sockets that do.
TEST(SpecialMarks, ByFlagDoNotDependOnTheEmptySockets) {
    Script script;
    script.mark_codes = {MARK_LOW_AND, MARK_IGNORE, MARK_LOW_OR, MARK_END};
    for (const uint32_t sockets : {1, 4}) {
        Job job = SchemeJob(kTestScheme, {.blocks = 8, .pages_per_block = 2, .max_bad_blocks = 7}, 1,
                            std::vector<Blocks>(sockets));
        job.settings["Bad Block Flag Type"] = 1;
        job.settings["Special BB flag"] = 0x5A;
        Programmer programmer(job);
        for (uint32_t block = 1; block < 8; ++block) {
            for (uint32_t bit = 0; bit < 2; ++bit)
                programmer.Chip(1).SetByte({block, 1}, 2048 + 2 * bit, (block >> bit & 1) != 0 ? 0x5A : 0xFF);
        }
        EXPECT_EQ(ListedBlocks(programmer), " 1, 3, 5, 7,") << sockets << " sockets";
    }
}

TEST(SpecialMarks, InTheImageCountOnlyWhenTheWholeListSaysBad) {
    Script script;
    script.mark_codes = MarkCodesAt(MARK_LOW_AND, {0, 5});
    script.page = [](uint32_t blk, uint32_t, PageData& data) {
        if (blk == 2) data.LeaveOut(0);
    };
    Job job = SchemeJob(kTestScheme, kLargePages, 13);
    PageIn(job.image, kLargePages, 1, 3)[2048] = 0;
    PageIn(job.image, kLargePages, 2, 3)[2048] = PageIn(job.image, kLargePages, 2, 3)[2053] = 0;
    EXPECT_TRUE(Raised(Programmer(job).Run(), 553, "blk=2, page=3 skt=1 BBmark != NULL i =  6\n", 1920));
}

// A chip whose mark pages do not come ready in time cannot tell which blocks are bad. Here the chip
// is busy for longer than the device record lets the reading wait, and it is the only one.
TEST(SchemeStyles, AFactoryMarkThatIsNotReadyInTimeFailsTheReading) {
    Job job = SchemeJob(kSkip, kLargePages, 1);
    job.device->params.ReadTimeout = 1;
    const Outcome outcome = Programmer(job).Run();
    EXPECT_TRUE(Raised(outcome, 553, "Unknown error calling BadBlockMemUpdate", 3850));
    EXPECT_EQ(outcome.failed.at(1).report->op, AlgorithmTypes::READ);
}

TEST(SchemeStyles, TheTableStyleHandsEachSocketsPageToTheScheme) {
    Script script;
    script.style = BBMARK_TABLE;
    script.table_page = {13, 2};
    script.found = ByteVector(16);
    script.found->at(6) = 0b1000;
    Job job = SchemeJob(kTestScheme, With16Bits(kLargePages), 1, {{2}, {}});
    job.settings["bad block detection"] = 1;
    job.device->SplitIntoDies(2);
    Programmer programmer(job);
    programmer.Chip(1).SetPage({13, 2}, Hex("12 34 56 78"));
    programmer.Chip(2).SetByte({13, 2}, 2111, 0x9A);

    EXPECT_EQ(ListedBlocks(programmer), " 6,");
    EXPECT_EQ(script.table_words[3][1], 0x5678);
    EXPECT_EQ(script.table_words[2].back(), 0xFF9A);
}

// A page past the end of its block, or a block past the device, is not read at all: its address would
// reach another page, or none.
TEST(SchemeStyles, TheTableStyleReadsNoPageThatTheDeviceLacks) {
    for (const BadBlockMgr::PageAddress page : {BadBlockMgr::PageAddress{13, 4}, {16, 0}}) {
        SCOPED_TRACE(page.blk);
        Script script;
        script.style = BBMARK_TABLE;
        script.table_page = page;
        script.found = ByteVector(16);
        script.found->at(6) = 0b1000;
        Job job = SchemeJob(kTestScheme, kLargePages, 1);
        job.settings["bad block detection"] = 1;
        Programmer programmer(job);
        EXPECT_EQ(ListedBlocks(programmer), " 6,");
        EXPECT_TRUE(script.table_words[3].empty());
    }
}

TEST(SchemeStyles, WithoutUsableInformationOnlyASettingOfTwoFallsBack) {
    Script script;
    script.style = BBMARK_TABLE;
    Job job = SchemeJob(kTestScheme, kLargePages, 1, {{2}});
    job.settings["bad block detection"] = 1;
    const Outcome outcome = Programmer(job).Run();
    EXPECT_TRUE(Raised(outcome, 553, "Unknown error calling BadBlockMemUpdate", 3850));
    EXPECT_EQ(outcome.failed.at(1).report->op, AlgorithmTypes::BBDETECT);

    job.settings["bad block detection"] = 2;
    Programmer programmer(job);
    EXPECT_EQ(ListedBlocks(programmer), " 2,");
    EXPECT_TRUE(programmer.host.Logged("Use BBMARK_DEFAULT BB mark style As error met"));
}

// One past the last known style must not be taken for a name of one.
TEST(SchemeStyles, AStyleThatTheAlgorithmDoesNotKnowIsRefused) {
    Script script;
    script.style = static_cast<BBMARK_STYLE_E>(BBMARK_TABLE + 1);
    Job job = SchemeJob(kTestScheme, kSmallPages, 1);
    job.settings["bad block detection"] = 1;
    EXPECT_TRUE(Raised(Programmer(job).Run(), 553, "Error: Unknown BB MARK STYLE", 1690));
}

TEST(SchemeStyles, ThePageStyleComparesAsTheSchemeAsks) {
    Script script;
    script.style = BBMARK_PAGECHECK;
    Job job = SchemeJob(kTestScheme, kSmallPages, 1);
    job.settings["bad block detection"] = 1;
    Programmer programmer(job);
    for (uint32_t block = 0; block < 16; ++block)
        programmer.Chip(1).SetByte({block, 1}, 7, block % 7 == 5 ? 0x54 : 0x55);
    EXPECT_EQ(ListedBlocks(programmer), " 5, 12,");
}

TEST(SchemeStyles, EachBufferOfThePageStyleNamesItselfWhenTheHostHasNoMemory) {
    Script script;
    script.style = BBMARK_PAGECHECK;
    Job job = SchemeJob(kTestScheme, kSmallPages, 1);
    job.settings["bad block detection"] = 1;
    std::map<uint32_t, std::string> raised;
    for (uint64_t failing = 1;; ++failing) {
        Programmer programmer(job);
        programmer.host.failing_allocation = failing;
        const Outcome outcome = programmer.Run({Operation::kIdentify});
        if (programmer.host.allocations < failing) break;
        if (outcome.error && outcome.error->code == ERR_ALG_CONFIG)
            raised[outcome.error->line] = outcome.error->what();
    }
    EXPECT_EQ(raised[2992], "NO enough memory for pcompdata\n");
    EXPECT_EQ(raised[2995], "NO enough memory for pcompmask\n");
    EXPECT_EQ(raised[2998], "NO enough memory for pcompresult\n");
}

// A host that stops at the first wrong ID ends the scheme's reading part way; what the scheme holds by
// then is no list of bad blocks, for the socket beside it least of all.
TEST(SchemeStyles, AWrongIdThatTheHostStopsAtFailsTheReading) {
    for (const auto& [style, wrong_from] :
         {std::pair{BBMARK_PAGECHECK, 256U + 4}, {BBMARK_TABLE, 256U + 1}}) {
        SCOPED_TRACE(style);
        Script script;
        script.style = style;
        if (style == BBMARK_TABLE) {
            script.found = ByteVector(16);
            script.found->at(5) = 0b1000;
        }
        Job job = SchemeJob(kTestScheme, kSmallPages, 1, {{}, {}});
        job.settings["bad block detection"] = 1;
        job.host.failure_answer = sim::FailureAnswer::kStopAtFirstFailure;
        job.sockets[1].faults.wrong_id_from = wrong_from;  // after the identification loop
        Programmer programmer(job);
        for (uint32_t socket = 1; socket <= 2; ++socket) {
            for (uint32_t block = 0; block < 16; ++block)
                programmer.Chip(socket).SetByte({block, 1}, 7, socket == 1 && block == 5 ? 0x54 : 0x55);
        }

        const Outcome outcome = programmer.Run();
        EXPECT_TRUE(Raised(outcome, 553, "Unknown error calling BadBlockMemUpdate", 3850));
        EXPECT_EQ(programmer.Chip(1).programs, 0U);
    }
}

TEST(SafetyIdCheck, CanBeSwitchedOffButIdentifyStillCompares) {
    Job job = SchemeJob(kSkip, kLargePages, 1, {{}, {}});
    job.settings["forcely close safety ID check"] = 1;
    job.sockets[0].faults.wrong_id_from = 1;
    Programmer programmer(job);
    EXPECT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(FailedIn(programmer.Run({Operation::kIdentify}), 1, "identify"));

    programmer.Algorithm().GetDevParms()->DeviceID = 0xDC;
    const Outcome outcome = programmer.Run({Operation::kIdentify});
    EXPECT_TRUE(outcome.operation_failed);
    EXPECT_EQ(outcome.failed.at(1).report->data, 0xAD);
    EXPECT_EQ(outcome.failed.at(2).report->data, 0xDC);
}

// A host that goes on after a wrong ID has the socket failed, and one that stops has the identify fail.
TEST(SafetyIdCheck, IdentifyFailsWhereTheHostStopsAtAWrongId) {
    for (const sim::FailureAnswer answer :
         {sim::FailureAnswer::kGoOnWhileASocketIsLeft, sim::FailureAnswer::kStopAtFirstFailure}) {
        Job job = SchemeJob(kSkip, kLargePages, 1, {{}, {}});
        job.host.failure_answer = answer;
        Programmer programmer(job);
        programmer.Initialize();
        programmer.PowerUp();
        programmer.Chip(2).faults.wrong_id_from = 1;
        const bool stops = answer == sim::FailureAnswer::kStopAtFirstFailure;
        EXPECT_EQ(programmer.Perform(Operation::kIdentify), stops ? ALG_READ_FAIL : ALG_OK);
        EXPECT_EQ(programmer.host.Surviving(), 0b1000U);
        programmer.PowerDown();
    }
}

// Devices that need their commands repeated skip only the ID check right after a bad block: on good
// blocks a socket whose ID goes wrong is still found.
TEST(SafetyIdCheck, FollowsEveryGoodBlockWhereCommandsAreRepeated) {
    Job job = SchemeJob(kSkip, kLargePages, 1, {{}, {}});
    job.device->parms.AlgFlags |= ALGF_REPEAT_COMMANDS;
    // Each ID read is two commands here: 256 reads in the identification loop, then one before each block.
    job.sockets[1].faults.wrong_id_from = 2 * (256 + 3) + 1;
    Programmer programmer(job);
    programmer.PowerUp();
    EXPECT_TRUE(programmer.host.Logged("ID read failed at blk=3 on socket(s)"));
    EXPECT_EQ(programmer.host.Surviving(), 0b1000U);
}

// Sockets 2 and 3 fail, the first block counting like any other; the sockets whose marks stayed,
// socket 4 with no bad block at all among them, are not reported.
TEST(PowerDown, FailsASocketWhoseMarksHaveChanged) {
    Programmer programmer(SchemeJob(kSkip, kLargePages, 1, {{}, {}, {5}, {}}));
    programmer.PowerUp();
    programmer.Chip(2).MakeFactoryBad(9);
    programmer.Chip(3).MakeFactoryBad(0);
    programmer.PowerDown();
    EXPECT_TRUE(programmer.host.Logged("Inconsistent Bad Block Info: Block 9 was 0x0, now it's 0x4\n"));
    EXPECT_TRUE(programmer.host.Logged("Inconsistent Bad Block Info: Block 0 was 0x0, now it's 0x2\n"));
    EXPECT_EQ(programmer.host.Surviving(), 0b1001U);
    EXPECT_EQ(programmer.host.reports.size(), 1U);
}

// Blocks that the scheme gives up count as bad at power-down as they did at power-up. A mark that was
// to be written, but never was because nothing was programmed, has gone missing.
TEST(PowerDown, ExpectsTheNewMarksThatWereToBeWritten) {
    for (const MARK_BAD_E marking : {MARK_BAD_WRITE, MARK_BAD_COUNT_ONLY}) {
        SCOPED_TRACE(marking);
        Script script;
        script.marking = marking;
        script.to_mark[1] = {2};
        Programmer programmer(SchemeJob(kTestScheme, kLargePages, 1, {{}, {}, {}, {}}));
        programmer.PowerUp();
        programmer.PowerDown();
        const bool missing = marking == MARK_BAD_WRITE;
        EXPECT_EQ(programmer.host.Logged("Inconsistent Bad Block Info: Block 2 was 0x2, now it's 0x0\n"),
                  missing);
        EXPECT_EQ(programmer.host.Surviving(), missing ? 0b1101U : 0b1111U);
    }
}

// Block 5 carries a single mark byte and old data in sockets 2 and 4; in the others it is good.
class Filling : public OnBothFpgas {
protected:
    static void MarkBlock5(Programmer& programmer) {
        for (const uint32_t socket : {1, 2, 3, 4}) programmer.Chip(socket).SetByte({5, 2}, 0, 0x42);
        for (const uint32_t socket : {2, 4}) programmer.Chip(socket).SetByte({5, 0}, 517, 0);
    }

    static ByteVector FirstBytesOfBlock5(Programmer& programmer, uint32_t socket) {
        ByteVector bytes;
        for (uint32_t page = 0; page < 4; ++page) bytes.push_back(programmer.Chip(socket).Page(5, page)[0]);
        return bytes;
    }

    static constexpr Geometry kDevice{.blocks = 8,
                                      .pages_per_block = 4,
                                      .main_bytes = 512,
                                      .spare_bytes = 16,
                                      .max_bad_blocks = 2,
                                      .image_blocks = 2};
};
INSTANTIATE_TEST_SUITE_P(, Filling, testing::Bool(), FpgaName);

TEST_P(Filling, ZerosReachABlockOnlyWhereItIsBad) {
    Script script;
    for (const auto& [setting, erase] : {std::pair{"Fill bad block with zero", false},
                                         {"Fill bad block with zero", true},
                                         {"Fill00 to Initial BB", false}}) {
        script.erase_before_fill = erase;
        Job job = MakeJob(kTestScheme, kDevice);
        job.device->SplitIntoDies(2);
        job.settings[setting] = 1;
        Programmer programmer(job);
        MarkBlock5(programmer);
        ASSERT_TRUE(AllPass(programmer.Run({kProgram, kVerify})));
        EXPECT_EQ(FirstBytesOfBlock5(programmer, 2), Hex(erase ? "00 00 FF FF" : "00 00 42 FF"));
        EXPECT_EQ(programmer.Chip(4).Page(5, 1), Filled(528, 0));
        EXPECT_EQ(FirstBytesOfBlock5(programmer, 3), Hex("FF FF 42 FF"));
    }
}

// The erase in front of a fill is waited for with the erase's own time-out. Here the program
// time-out, two polls, is too short for a chip that is still busy erasing. Only the fill runs.
TEST_P(Filling, TheEraseBeforeAFillIsWaitedFor) {
    Script script;
    script.erase_before_fill = true;
    Job job = MakeJob(kTestScheme, kDevice);
    job.settings["Fill bad block with zero"] = 1;
    job.device->parms.ProgTimeout = 2;
    Programmer programmer(job);
    MarkBlock5(programmer);
    programmer.Initialize();
    for (const uint32_t block : {0, 1}) programmer.host.BlockSelSet(BLOCK_SEL_PROG, block, false);
    ASSERT_TRUE(AllPass(programmer.Run({kProgram})));
    EXPECT_EQ(FirstBytesOfBlock5(programmer, 2), Hex("00 00 FF FF"));
}

TEST_P(Filling, AFailedFillIsNotBlamedOnTheNextPage) {
    Script script;
    script.pre_program = {{1, OnAllSockets(1U)}};
    Job job = MakeJob(kTestScheme, kDevice);
    job.settings["Fill bad block with zero"] = 1;
    job.sockets[1].faults.fail_program = {5};
    Programmer programmer(job);
    MarkBlock5(programmer);
    EXPECT_TRUE(AllPass(programmer.Run({kProgram, kVerify})));
}

TEST_P(Filling, BlocksThatTheSchemeGivesUpAreSkippedAndMarkedOnRequest) {
    Script script;
    script.to_mark[3] = {2, 6};
    for (const MARK_BAD_E marking : {MARK_BAD_WRITE, MARK_BAD_COUNT_ONLY}) {
        script.marking = marking;
        Programmer programmer(MakeJob(kTestScheme, kLargePages, {{6}, {}}));
        ASSERT_TRUE(AllPass(programmer.Run()));
        EXPECT_TRUE(HoldsBlocks(programmer, 1, {0, 1, 3, 4, 5, 7}));
        EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 1, 2, 3}));
        EXPECT_EQ(programmer.Chip(1).Page(2, 3)[2048], marking == MARK_BAD_WRITE ? 0x00 : 0xFF);
        EXPECT_TRUE(programmer.Chip(1).programmed_while_bad.empty());
        // The block that was bad already is not marked again; the line ends after the last one.
        const bool told =
            programmer.os.console.find("Marking New Bad Blocks:DUT3-2, \n") != std::string::npos;
        EXPECT_EQ(told, marking == MARK_BAD_WRITE);
    }
}

// The copy of the table taken for new marks lives until power-down: a second power-up before it finds
// the copy still there. Without marks there is no copy to find.
TEST(PowerUp, AgainBeforePowerDownIsRefusedOnlyWhileNewMarksAreKept) {
    for (const MARK_BAD_E marking : {MARK_BAD_NOTHING, MARK_BAD_WRITE}) {
        Script script;
        script.marking = marking;
        script.to_mark[3] = {2};
        Programmer programmer(SchemeJob(kTestScheme, kLargePages, 1));
        programmer.PowerUp();
        const sim::HostError error = ErrorOf([&] { programmer.PowerUp(); });
        EXPECT_EQ(error.code, marking == MARK_BAD_WRITE ? 553U : 0U) << marking;
        if (marking == MARK_BAD_WRITE) {
            EXPECT_STREQ(error.what(), "Memory Leak Detected");
        }
    }
}

TEST(ServiceOperations, SetBadBlockMarksRereadsTheMarksAndErasesAroundThem) {
    Programmer programmer(SchemeJob(kSkip, kLargePages, 1));
    programmer.PowerUp();
    programmer.Chip(1).MakeFactoryBad(9);
    programmer.Chip(1).SetByte({3, 0}, 0, 0);
    auto& algorithm = static_cast<StdNand&>(programmer.Algorithm());
    algorithm.SetBadBlockMarks();
    EXPECT_TRUE(algorithm.IsBlockBad(3, 9));
    EXPECT_TRUE(programmer.Chip(1).IsErased(3));
    EXPECT_FALSE(programmer.Chip(1).IsErased(9));
    EXPECT_EQ(ErrorOf([&] { algorithm.IsBlockBad(3, 16); }).line, 7379U);
}

}  // namespace
}  // namespace test
