// Program, verify, read, erase and blank check: every fault fails its own socket and no other.
#include "tests/alg/Fixture.h"

namespace test {
namespace {

using Faults = OnBothFpgas;
// The Bool parameter makes each test of the suite run twice, once per FPGA model. Where the two
// models are expected to differ, the tests branch on Accelerated().
INSTANTIATE_TEST_SUITE_P(, Faults, testing::Bool(), FpgaName);

TEST_P(Faults, EachFailsItsOwnSocketInItsOwnOperation) {
    Programmer programmer(MakeJob());
    // Each call starts with four new chips, so neither data nor faults carry over from the run
    // before. The chips must be replaced before the fault is set, since the fault belongs to the
    // chip. With the scheme's 13 blocks, a healthy run fills blocks 0 to 12.
    const auto run_with = [&](uint32_t socket, const sim::ChipFaults& faults,
                              const std::vector<Operation>& operations) {
        programmer.ReplaceChips({{1}, {2}, {3}, {4}});
        programmer.Chip(socket).faults = faults;
        const Outcome outcome = programmer.Run(operations);
        // The neighbour is the next socket, wrapping round: socket 1 checks 2, and socket 4 checks
        // 4 % 4 + 1 = 1. It must hold the whole image even though another socket dropped out in
        // mid-job.
        EXPECT_TRUE(HoldsBlocks(programmer, socket % 4 + 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        return outcome;
    };
    const std::vector all{kErase, kBlankCheck, kProgram, kVerify};
    EXPECT_TRUE(FailedIn(run_with(1, {.fail_erase = {14}}, all), 1, "erase", 14));
    EXPECT_TRUE(FailedIn(run_with(2, {.fail_program = {5}}, all), 2, "program", 5));
    // A flipped bit is given as block, page, byte and bit, here block 9, page 3, byte 100, bit 0.
    // An erased page then no longer reads as all ones, so the blank check trips before anything is
    // programmed.
    EXPECT_TRUE(FailedIn(run_with(3, {.flipped_bits = {{9, 3, 100, 0}}}, all), 3, "blank-check", 9));
    // Byte 2111 is the last of a 2112-byte page, in the last page of the image's last block, so a
    // compare that ends one byte early would miss it. The run leaves out the blank check, which
    // would otherwise catch the bit first.
    EXPECT_TRUE(
        FailedIn(run_with(4, {.flipped_bits = {{12, 3, 2111, 0}}}, {kProgram, kVerify}), 4, "verify", 12));
    EXPECT_TRUE(FailedIn(run_with(2, {.stuck_busy = true}, all), 2, "power-up"));
    // This case and the one with 256 + 6 both end at power-up, but in different ID checks, which
    // only the logged message tells apart.
    EXPECT_TRUE(FailedIn(run_with(3, {.wrong_id_from = 37}, all), 3, "power-up"));
    EXPECT_TRUE(programmer.host.Logged("StdNand::IDCheckLoop(): failed on socket(s): 3, "));
    EXPECT_TRUE(FailedIn(run_with(1, {.wrong_id_from = 256 + 6}, all), 1, "power-up"));
    EXPECT_TRUE(programmer.host.Logged("ID read failed at blk=5 on socket(s): 1, "));
}

// Socket 1 is refused at power-up or fails in program; socket 2, with a bit that reads flipped, is
// read instead, and nobody else fails.
TEST_P(Faults, AReadComesFromTheLowestSocketThatStillTakesPart) {
    // Bad block 0 makes the first variant of socket 1 drop out at power-up; the second drops out
    // later, in program. Both times the read that follows has to pick its source from the sockets
    // left at that moment.
    for (const sim::SocketJob& first :
         {sim::SocketJob{1, {0}}, sim::SocketJob{1, {}, {.fail_program = {5}}}}) {
        Job job = MakeJob();
        job.sockets[0] = first;
        // Index 1 is socket 2. The bit does not fail it because the run has no verify; it only
        // marks the data as coming from this socket.
        job.sockets[1].faults.flipped_bits = {{9, 3, 100, 0}};
        Programmer programmer(job);
        EXPECT_TRUE(OnlyFail(programmer.Run({kProgram, kRead}), {1}));
        const size_t offset = 9 * kLargePages.BlockBytes() + 3 * kLargePages.PageBytes() + 100;
        // Bit 0 is the flipped one, so the image must differ from the original by exactly 1 in
        // this byte. An unchanged byte would mean that the data came from socket 3 or 4, or that
        // nothing was read.
        EXPECT_EQ(ImagePage(programmer, 9, 3)[100], job.image[offset] ^ 1);
    }
}

TEST_P(Faults, ADeviceThatHangsInMidJobIsReportedByEveryOperation) {
    Programmer programmer(MakeJob());
    for (const Operation operation : {kErase, kBlankCheck, kProgram, kVerify}) {
        // The hang is set after power-up, because a chip that is busy from the start is already
        // refused there and the operation would never meet it.
        programmer.PowerUp();
        programmer.Chip(2).faults.stuck_busy = true;
        // The operation still returns ALG_OK, since three sockets finish it. A single failed
        // socket shows only in the host's mask.
        EXPECT_EQ(programmer.Perform(operation), ALG_OK);
        // Socket 1 is the highest bit of the mask and socket 4 the lowest, so 0b1011 lacks only
        // socket 2.
        EXPECT_EQ(programmer.host.Surviving(), 0b1011U) << sim::NameOf(operation);
        programmer.PowerDown();
        // The chip must answer again before the loop's next power-up, or that would fail instead
        // of the operation under test.
        programmer.Chip(2).faults.stuck_busy = false;
    }
}

// A device that hangs before a verify is reported from the wait for its first page, or for the reset
// before it, as still busy: not as a page that differs.
TEST_P(Faults, ADeviceThatHangsBeforeAVerifyIsReportedAsBusy) {
    Programmer programmer(MakeJob());
    programmer.PowerUp();
    EXPECT_EQ(programmer.Perform(kProgram), ALG_OK);
    programmer.Chip(2).faults.stuck_busy = true;
    // Cleared so that the count of one below covers the verify alone.
    programmer.host.reports.clear();
    EXPECT_EQ(programmer.Perform(kVerify), ALG_OK);
    ASSERT_EQ(programmer.host.reports.size(), 1U);
    EXPECT_EQ(programmer.host.reports[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(programmer.host.reports[0].sockets, 0b0100U);
}

// With a single socket in the job, its failure leaves nobody to carry on, so Perform returns the
// operation's own failure code instead of ALG_OK.
TEST_P(Faults, TheLastSocketToFailFailsTheOperation) {
    Programmer programmer(MakeJob(kSkip, kLargePages, {{}}));
    const auto result_of = [&](Operation operation, const sim::ChipFaults& faults) {
        programmer.ReplaceChips({{1, {}, faults}});
        programmer.PowerUp();
        const ALG_RESULT_E result = programmer.Perform(operation);
        programmer.PowerDown();
        return result;
    };
    EXPECT_EQ(result_of(kErase, {.fail_erase = {3}}), ALG_ERASE_FAIL);
    EXPECT_EQ(result_of(kBlankCheck, {.flipped_bits = {{12, 3, 5, 0}}}), ALG_BLANK_FAIL);
    EXPECT_EQ(result_of(kProgram, {.fail_program = {12}}), ALG_PROG_FAIL);
    // No fault is needed here: the chip is new and was never programmed, so it cannot match the
    // image.
    EXPECT_EQ(result_of(kVerify, {}), ALG_VERIFY_FAIL);
}

// A block with one page only shows whether the very last status of a pass, or of a die, is read.
// Block 12, the image's last, lies on the second die: the pass's closing check reads only the first.
TEST_P(Faults, TheStatusOfALastPageIsNotLost) {
    Script script;
    // Pages 0 to 2 of each block are dropped, so page 3 has no later page in its block whose
    // set-up would collect its status.
    script.page = [](uint32_t, uint32_t page, PageData& data) { data = page == 3 ? data : PageData::None(); };
    // Splitting 16 blocks into two dies puts blocks 0 to 7 on the first. The cases are thus the
    // last block of the whole pass, the last block of the first die, and the last block of the
    // image on the second die.
    for (const auto& [dies, block] : {std::pair{1U, 12U}, {2, 7}, {2, 12}}) {
        Job job = MakeJob(kTestScheme);
        if (dies > 1) job.device->SplitIntoDies(dies);
        job.sockets[1].faults.fail_program = {block};
        EXPECT_TRUE(FailedIn(Programmer(job).Run({kProgram}), 2, "program"));
    }
}

// A page's status is read while the next page is set up, so the report names the page after the one
// that failed. The state machine checks a block's last page inside the block, so that failure names
// its own block, with the page number one past the block's pages, and never the block after it.
TEST_P(Faults, AProgramFailureIsReportedWithThePageOfItsStatusCheck) {
    struct Case {
        std::optional<uint32_t> only_page;  // the one page of each block that the scheme programs
        uint32_t block;
        uint32_t reported_page;
    };
    const uint32_t pages = kLargePages.pages_per_block;
    // A block has four pages. With all pages programmed, the failure of page 0 in block 5 is
    // reported as page 1. With page 0 or page 3 as the only one, no later page follows in the
    // block, so the report carries page 4.
    for (const Case& c : {Case{{}, 5, 1}, {0, 5, pages}, {pages - 1, 5, pages}, {pages - 1, 12, pages}}) {
        // The plain pass checks a block's last page with the next block, or at the end of the pass.
        if (!Accelerated() && c.only_page) continue;
        Script script;
        if (c.only_page) {
            script.page = [&](uint32_t, uint32_t page, PageData& data) {
                data = page == *c.only_page ? data : PageData::None();
            };
        }
        Job job = MakeJob(kTestScheme);
        job.sockets[1].faults.fail_program = {c.block};
        Programmer programmer(job);
        EXPECT_TRUE(FailedIn(programmer.Run({kProgram}), 2, "program"));
        ASSERT_FALSE(programmer.host.reports.empty());
        // Only the first report is compared, as it belongs to the first status check that saw the
        // failure.
        const sim::Report& report = programmer.host.reports.front();
        EXPECT_EQ(report.op, AlgorithmTypes::PROGRAM);
        // The address holds the block above bit 12 and the page below it: block 5 with page 1 is
        // 0x5001, and block 12 with page 4 is 0xC004. The shift binds tighter than the bitwise or,
        // so no brackets are needed.
        EXPECT_EQ(report.address, uint64_t{c.block} << 12 | c.reported_page)
            << "block " << c.block << ", only page " << c.only_page.value_or(pages);
    }
}

TEST_P(Faults, AStopRequestAbortsEveryOperation) {
    Programmer programmer(MakeJob());
    programmer.PowerUp();
    for (const Operation operation : {kErase, kBlankCheck, kProgram, kVerify, kRead}) {
        // The host's poll count runs on across the operations, so the stop is set relative to it.
        // That lets each operation get under way before it is told to stop.
        programmer.host.stop_from_poll = programmer.host.stop_polls + 3;
        EXPECT_EQ(programmer.Perform(operation), ALG_ABORTED) << sim::NameOf(operation);
        // Checked after each operation, so that a value left behind by an abort is pinned on the
        // operation that left it.
        EXPECT_EQ(programmer.fpga.Peek(sim::Fpga::kSwitchData), 0U);
    }
    // A program that ran through its 13 blocks and only then reported the abort would pass the
    // result check above, but not this one.
    EXPECT_LE(WrittenBlocks(programmer, 1).size(), 2U);
}

using PerSocketPages = OnBothFpgas;
INSTANTIATE_TEST_SUITE_P(, PerSocketPages, testing::Bool(), FpgaName);

// Per-socket arrays run backwards: index 0 is socket 4 and index 1 is socket 3. For page 1 of
// block 7, socket 4 therefore gets its own bytes, socket 3 gets nothing, and sockets 1 and 2 keep
// the common data.
TEST_P(PerSocketPages, ReachOnlyTheirOwnSocketOnEitherDie) {
    const ByteVector own = BytesAt(PatternImage(kLargePages, 1), 0, 2112);
    Script script;
    script.page = [&](uint32_t blk, uint32_t page, PageData& data) {
        if (blk != 7 || page != 1) return;
        data.Set(0, own);
        data.LeaveOut(1);
    };
    // Block 7 is on the first die in sockets 3 and 4, on the second in the others.
    Job job = MakeJob(kTestScheme, With16Bits(kLargePages), {{2}, {3, 4}, {}, {}});
    job.device->SplitIntoDies(2);
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));

    EXPECT_EQ(programmer.Chip(4).Page(7, 1), own);
    // The page left out must stay erased, not receive the common data or socket 4's.
    EXPECT_EQ(programmer.Chip(3).Page(7, 1), Filled(2112));
    EXPECT_TRUE(HoldsBlock(programmer, 3, 7, 7, {1}));
    // The list gives the physical place of logical blocks 0, 1, 2 and so on. Socket 1 skips its
    // bad block 2, so logical 7 is at place 8; socket 2 skips 3 and 4 and has it at place 9. Both
    // places are on the second die.
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {0, 1, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 1, 2, 5, 6, 7, 8, 9, 10}));
    // Writing one page separately for some sockets must not send it a second time to a socket that
    // already has it.
    for (const uint32_t socket : {1, 2, 3, 4}) EXPECT_TRUE(programmer.Chip(socket).programmed_twice.empty());
}

// Block 7 is on the first die in sockets 3 and 4, so sockets 1 and 2 are off while it is written.
TEST_P(PerSocketPages, AnErrorInMidBlockLeavesNoSocketOff) {
    // Sixteen bytes do not fill a page, so programming throws when it reaches page 1, with page 0
    // of the block already behind it.
    const ByteVector too_short(16);
    Script script;
    script.page = [&](uint32_t blk, uint32_t page, PageData& data) {
        if (blk == 7 && page == 1) data = PageData::Common(too_short);
    };
    Job job = MakeJob(kTestScheme, kLargePages, {{2}, {3, 4}, {}, {}});
    job.device->SplitIntoDies(2);
    Programmer programmer(job);
    programmer.PowerUp();
    EXPECT_EQ(ErrorOf([&] { programmer.Perform(kProgram); }).code, uint32_t{ERR_ALG_INTERNAL});
    // The exception leaves Perform in the middle of the block, so the sockets that were switched
    // off for the other die have to be switched on again on that path too.
    EXPECT_EQ(programmer.fpga.ActiveSockets(), kAllSockets);
}

// Three sockets each get one fault: socket 1 a failed program in a block made wholly of per-socket
// pages, socket 3 a flipped bit in a per-socket page, and socket 4 a flipped bit in the ordinary
// page just before that one. Socket 2 is the control and must pass.
TEST_P(PerSocketPages, AreCheckedLikeAnyOther) {
    Script script;
    script.page = [](uint32_t blk, uint32_t page, PageData& data) {
        if (blk == 4 || (blk == 6 && page == 2)) MakePerSocket(data);
    };
    Job job = MakeJob(kTestScheme);
    job.settings["Verify After Programming"] = 1;
    job.sockets[0].faults.fail_program = {4};
    job.sockets[2].faults.flipped_bits = {{6, 2, 77, 3}};
    job.sockets[3].faults.flipped_bits = {{6, 1, 77, 3}};
    Programmer programmer(job);

    const Outcome outcome = programmer.Run({kProgram, kVerify});
    ASSERT_TRUE(OnlyFail(outcome, {1, 3, 4}));
    EXPECT_EQ(outcome.failed.at(1).step, "program");
    // With "Verify After Programming" set, the accelerated model compares while it programs, so
    // the bit already counts against the program step. The plain model finds it in the separate
    // verify.
    EXPECT_EQ(outcome.failed.at(3).step, Accelerated() ? "program" : "verify");
    // The separate verify may be skipped only where programming has already compared the data.
    EXPECT_EQ(programmer.os.console.find("Skip separate Verify") != std::string::npos, Accelerated());
}

// Without a verify to fall back on, only the chips' own status shows the failure.
TEST_P(PerSocketPages, FailToProgramWithoutAVerify) {
    Script script;
    script.page = [](uint32_t blk, uint32_t, PageData& data) {
        if (blk == 4) MakePerSocket(data);
    };
    Job job = MakeJob(kTestScheme);
    job.sockets[2].faults.fail_program = {4};
    EXPECT_TRUE(FailedIn(Programmer(job).Run({kProgram}), 3, "program", 4));
}

// In block 12 only page 2 carries common data, and page 3, which follows it, is per socket. The
// outcome of page 2 must be collected before the switch to per-socket handling, in verify as well
// as in program.
TEST_P(PerSocketPages, DoNotHideTheFailureOfThePageBefore) {
    Script script;
    script.page = [](uint32_t blk, uint32_t page, PageData& data) {
        if (blk == 12 && page < 2) data = PageData::None();
        if (page == 3) MakePerSocket(data);
    };
    Programmer programmer(MakeJob(kTestScheme, kLargePages, {{}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    // The bit is set only after the full run, which must pass first to show that the layout itself
    // is sound.
    programmer.Chip(1).faults.flipped_bits = {{12, 2, 0, 0}};
    programmer.PowerUp();
    EXPECT_EQ(programmer.Perform(kVerify), ALG_VERIFY_FAIL);
    programmer.PowerDown();

    programmer.ReplaceChips({{1, {}, {.fail_program = {12}}}});
    programmer.PowerUp();
    EXPECT_EQ(programmer.Perform(kProgram), ALG_PROG_FAIL);
}

using Placement = OnBothFpgas;
INSTANTIATE_TEST_SUITE_P(, Placement, testing::Bool(), FpgaName);

TEST_P(Placement, ASocketWithoutABlockSitsItOutAndFailsOnlyForLostData) {
    Script script;
    // Index 0 is socket 4, index 1 socket 3 and index 2 socket 2. The device has blocks 0 to 15,
    // so 16 and 17 lie outside it. Socket 4 has no place for block 2 by decision of the scheme,
    // and does not fail for it.
    script.translate = [](uint32_t logical, SocketBlocks& phys) {
        if (logical == 2) phys[0] = kNoBlock;
        if (logical == 5) phys[1] = 16;  // blank in the image
        if (logical == 6) phys[2] = 17;
    };
    Job job = MakeJob(kTestScheme);
    job.device->parms.AlgFlags |= ALGF_ERASE_SCHEME_BLOCKS;
    // Six pages reach past block 5, which has four: pages 0 and 1 of block 6 become blank too.
    // Block 6 then first holds data in page 2, the page expected in socket 2's report.
    for (uint32_t page = 0; page < 6; ++page)
        std::ranges::fill(PageIn(job.image, kLargePages, 5, page), kErased);
    Programmer programmer(job);
    // A marker that an erase would remove, and that a blank check or verify of this block would
    // trip over.
    programmer.Chip(4).SetByte({2, 0}, 0, 0x42);

    const Outcome outcome = programmer.Run({kErase, kBlankCheck, kProgram, kVerify});
    EXPECT_TRUE(FailedIn(outcome, 2, "program", 6));
    EXPECT_EQ(outcome.failed.at(2).report->Page(), 2U);
    EXPECT_EQ(BytesAt(programmer.Chip(4).Page(2, 0), 0, 2), Hex("42 FF"));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {0, 1, 2, 3, 4, 5, 6}));
    // The loss must also show when a verify runs without the program step before it.
    EXPECT_TRUE(FailedIn(programmer.Run({kVerify}), 2, "verify", 6));
}

// Socket 1 is read. Block 5 has a place on no socket, block 6 on socket 2 only.
TEST_P(Placement, AReadLeavesTheImageOfABlockWithoutAPlaceAlone) {
    Script script;
    script.translate = [](uint32_t logical, SocketBlocks& phys) {
        if (logical == 5) phys = OnAllSockets(kNoBlock);
        // The last index is socket 1, the socket that is read. Socket 2 does have block 6, but its
        // data must not be used in place of socket 1's.
        if (logical == 6) phys[kNumSockets - 1] = kNoBlock;
    };
    const Job job = MakeJob(kTestScheme, kLargePages, {{}, {}});
    Programmer programmer(job);
    // The same marker goes into all three blocks. It must reach the image from block 4, which has
    // a place, and stay out of it for 5 and 6.
    for (const uint32_t block : {4, 5, 6}) programmer.Chip(1).SetByte({block, 2}, 7, 0x42);
    ASSERT_TRUE(AllPass(programmer.Run({kRead})));
    EXPECT_EQ(ImagePage(programmer, 4, 2)[7], 0x42);
    for (const uint32_t block : {5, 6}) {
        const size_t offset = block * kLargePages.BlockBytes() + 2 * kLargePages.PageBytes();
        EXPECT_EQ(ImagePage(programmer, block, 2), BytesAt(job.image, offset, kLargePages.PageBytes()))
            << "block " << block;
    }
}

TEST_P(Placement, TheHostsListsDecideWhatIsErasedAndProgrammed) {
    Programmer programmer(MakeJob());
    // Block 3 lies within the scheme's 13 blocks and block 14 beyond them. Deselecting keeps block
    // 3 from being erased, blank-checked or programmed, while block 14 is erased all the same.
    for (const uint32_t block : {3, 14}) {
        programmer.Chip(1).SetByte({block, 0}, 0, 0x42);
        programmer.host.BlockSelSet(BLOCK_SEL_ERASE, block, false);
        programmer.host.BlockSelSet(BLOCK_SEL_PROG, block, false);
    }
    ASSERT_TRUE(AllPass(programmer.Run({kErase, kBlankCheck, kProgram, kVerify})));
    EXPECT_EQ(BytesAt(programmer.Chip(1).Page(3, 0), 0, 2), Hex("42 FF"));
    EXPECT_TRUE(programmer.Chip(1).IsErased(14)) << "beyond the scheme's blocks the list does not count";

    // The erase and program lists do not hold for a read: it still fetches what is in block 3.
    ASSERT_TRUE(AllPass(programmer.Run({kRead})));
    EXPECT_EQ(BytesAt(ImagePage(programmer, 3, 0), 0, 2), Hex("42 FF"));
}

TEST_P(Placement, AVerifyAfterAReadCoversOnlyWhatWasRead) {
    Script script;
    // The read covers blocks 0 to 3, so the flipped bit in block 4 sits just past its end.
    script.read_blocks = 4;
    Programmer programmer(MakeJob(kTestScheme, kLargePages, {{}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    programmer.Chip(1).faults.flipped_bits = {{4, 0, 0, 0}};
    EXPECT_TRUE(AllPass(programmer.Run({kRead, kVerify})));
    // The limit holds only within the run that read. A verify on its own covers the whole image
    // again and finds the bit.
    EXPECT_TRUE(FailedIn(programmer.Run({kVerify}), 1, "verify", 4));
}

// Index 0 is socket 4, which gets no data for block 3, so its dirt there is excused; socket 3's
// dirt in the same block is not. Block 4 gets no data at all, so socket 2's dirt passes as well.
TEST_P(Placement, ASchemeCanLimitTheBlankCheckToTheSocketsThatGetData) {
    Script script;
    script.limits_blank_check = true;
    script.page = [](uint32_t blk, uint32_t, PageData& data) {
        if (blk == 3) data.LeaveOut(0);
        if (blk == 4) data = PageData::None();
    };
    Programmer programmer(MakeJob(kTestScheme));
    programmer.Chip(4).SetByte({3, 2}, 0, 0);
    programmer.Chip(3).SetByte({3, 2}, 0, 0);
    programmer.Chip(2).SetByte({4, 2}, 0, 0);
    EXPECT_TRUE(FailedIn(programmer.Run({kBlankCheck}), 3, "blank-check", 3));
}

// A bad block reads as zeros. Only "None", to which bad blocks are blocks like any other, checks it.
TEST_P(Placement, TheBlankCheckPassesOverABlockLeftInPlaceOnABadOne) {
    Script script;
    // Each logical block stays at its own number, so sockets 2 and 4 have blocks 5 and 9 lying on
    // bad ones instead of skipping them.
    script.translate = [](uint32_t logical, SocketBlocks& phys) { phys = OnAllSockets(logical); };
    const std::vector<Blocks> bad{{}, {5}, {}, {9}};
    for (const bool limited : {false, true}) {
        script.limits_blank_check = limited;
        EXPECT_TRUE(AllPass(Programmer(MakeJob(kTestScheme, kLargePages, bad)).Run({kBlankCheck})));
    }
    EXPECT_TRUE(OnlyFail(Programmer(MakeJob(0x00, kLargePages, bad)).Run({kBlankCheck}), {2, 4}));
}

TEST_P(Placement, ASchemeAskedDuringTheBlankCheckIsShownTwoBlankPages) {
    std::set<ByteVector> windows;
    Script script;
    script.limits_blank_check = true;
    script.window = [&](uint32_t, const ImagePageInfo& img) {
        // buf_last_p points at the last byte, not past it, hence the + 1. The set merges equal
        // windows, so one remaining entry shows that the scheme saw the same blank content each
        // time.
        windows.emplace(img.buf_p, img.buf_last_p + 1);
    };
    ASSERT_TRUE(AllPass(Programmer(MakeJob(kTestScheme)).Run({kBlankCheck})));
    EXPECT_EQ(windows, std::set{Filled(2 * 2112)});
}

using Verify = OnBothFpgas;
INSTANTIATE_TEST_SUITE_P(, Verify, testing::Bool(), FpgaName);

// Block 1 holds common pages and block 2 per-socket ones, so both compare paths are tested. Socket
// 1 has the allowed number of errors in each block, twice the limit in total, and must pass:
// errors are counted per page, not summed.
TEST_P(Verify, ForgivesExactlyTheAllowedBitErrorsInEachPage) {
    Script script;
    script.page = [](uint32_t blk, uint32_t, PageData& data) {
        if (blk == 2) MakePerSocket(data);
    };
    for (const uint32_t allowed : {3, 15, 16}) {
        Job job = MakeJob(kTestScheme, allowed == 15 ? With16Bits(kSmallPages) : kSmallPages);
        job.settings["Error bits allowed in one page"] = allowed;
        // Two bits are flipped per byte, bit 0 and bit 7, from byte 10 on. Three errors are bits 0
        // and 7 of byte 10 and bit 0 of byte 11.
        const auto flip = [&](uint32_t socket, uint32_t block, uint32_t bits) {
            for (uint32_t n = 0; n < bits; ++n)
                job.sockets[socket - 1].faults.flipped_bits.push_back({block, 2, 10 + n / 2, n % 2 * 7});
        };
        flip(1, 1, allowed);
        flip(1, 2, allowed);
        flip(2, 1, allowed + 1);
        flip(3, 2, allowed + 1);
        Programmer programmer(job);
        EXPECT_TRUE(OnlyFail(programmer.Run({kProgram, kVerify}), {2, 3})) << allowed;
        EXPECT_TRUE(programmer.host.Logged(Format("Dut#1 found ErrorBits#%u till byte#", allowed + 1)));
    }
}

// Level 50 covers pages 0 and 1 of the four, so the bit in page 2 goes unseen on the accelerated
// model, while the plain one still finds it. On-chip ECC ends the compare at the main area: byte
// 2047, its last, counts, and byte 2048, the first spare byte, does not.
TEST_P(Verify, LevelAndOnChipEccNarrowWhatIsCompared) {
    Job job = MakeJob();
    job.settings["Verify Level"] = 50;
    job.settings["Hardware ECC"] = 1;
    job.sockets[0].faults.flipped_bits = {{5, 1, 2047, 0}};
    job.sockets[1].faults.flipped_bits = {{5, 2, 0, 0}};
    job.sockets[2].faults.flipped_bits = {{5, 1, 2048, 0}};
    EXPECT_TRUE(OnlyFail(Programmer(job).Run({kProgram, kVerify}), Accelerated() ? Blocks{1} : Blocks{1, 2}));
}

// Ten per cent of a block of four pages is still its first page: a pass that compared nothing would
// pass any chip.
TEST_P(Verify, ALevelBeyondTheBlockStillChecksItsFirstPage) {
    Job job = MakeJob();
    job.settings["Verify Level"] = 10;
    job.sockets[0].faults.flipped_bits = {{5, 0, 100, 0}};
    EXPECT_TRUE(FailedIn(Programmer(job).Run({kProgram, kVerify}), 1, "verify", 5));
    EXPECT_TRUE(FailedIn(Programmer(job).Run({kBlankCheck}), 1, "blank-check", 5));
}

// A chip that computes its own check codes keeps them in the spare area. A page programmed without
// its spare area is still compared to its last main byte.
TEST_P(Verify, OnChipEccLeavesTheMainAreaWhole) {
    Script script;
    // The page already ends with its main area. Taking the 64 spare bytes off once more would stop
    // the compare at byte 1984 and miss the flipped bit in byte 2047.
    script.words_per_page = 2048;
    Job job = MakeJob(kTestScheme);
    job.settings["Hardware ECC"] = 1;
    job.sockets[0].faults.flipped_bits = {{5, 1, 2047, 0}};
    EXPECT_TRUE(FailedIn(Programmer(job).Run({kProgram, kVerify}), 1, "verify", 5));
}

using FreePages = OnBothFpgas;
INSTANTIATE_TEST_SUITE_P(, FreePages, testing::Bool(), FpgaName);

TEST_P(FreePages, AreLeftOutAsTheSettingsSay) {
    Script script;
    script.page = [](uint32_t blk, uint32_t page, PageData& data) {
        if (blk == 2 && page == 0) MakePerSocket(data);
    };
    // Of three blocks only page 1 of the first and page 3 of the second hold data.
    for (const auto& [setting, programs] :
         {std::pair{"Skip Free Pages", 3U}, {"Skip Last Free Space", 2 + 4 + 1}, {"Neither", 12}}) {
        Job job = MakeJob(kTestScheme, {.blocks = 3, .pages_per_block = 4, .max_bad_blocks = 0});
        job.image.clear();
        // The data sits in the very last byte of one page and the very first of another, so a
        // search for free pages that stops short at either end gives a wrong count.
        PageIn(job.image, kLargePages, 0, 1)[2111] = 0;
        PageIn(job.image, kLargePages, 1, 3)[0] = 0;
        job.settings[setting] = 1;
        Programmer programmer(job);
        ASSERT_TRUE(AllPass(programmer.Run()));
        EXPECT_EQ(programmer.Chip(1).programs, programs) << setting;
    }
}

TEST_P(FreePages, AreLookedAtAgainAfterARead) {
    Job job = MakeJob(kSkip, kLargePages, {{}});
    job.image.clear();
    job.settings["Skip Free Pages"] = 1;
    Programmer programmer(job);
    programmer.Chip(1).SetByte({6, 2}, 0, 0x42);
    // The first program finds the pages free. The read then brings 0x42 into the image, so the
    // second program must not rely on what the first one found, or page 2 of block 6 would stay
    // erased.
    ASSERT_TRUE(AllPass(programmer.Run({kProgram, kRead, kErase, kProgram, kVerify})));
    EXPECT_EQ(programmer.Chip(1).Page(6, 2)[0], 0x42);
}

TEST_P(FreePages, AreLookedAtAgainForTheImageOfTheNextInitialize) {
    Job job = MakeJob(kSkip, kLargePages, {{}});
    const ByteVector image = job.image;
    job.image.clear();
    job.settings["Skip Free Pages"] = 1;
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run({kProgram})));
    // The new image has to be in place before Initialize, which is the point where earlier
    // findings about free pages must be dropped.
    programmer.host.image = image;
    programmer.Initialize();
    EXPECT_TRUE(AllPass(programmer.Run({kErase, kProgram, kVerify})));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

using PreProgram = OnBothFpgas;
INSTANTIATE_TEST_SUITE_P(, PreProgram, testing::Bool(), FpgaName);

// The places are listed from socket 4 to socket 1, so the data of logical block 9 goes to block 15
// on sockets 4 and 1, to 14 on socket 3 and to 13 on socket 2. Its usual place must then stay
// empty.
TEST_P(PreProgram, BlocksGoFirstAndOnceAndComeBackForTheNextSet) {
    Script script;
    script.pre_program = {{9, {15, 14, 13, 15}}};
    Job job = MakeJob(kTestScheme);
    job.board.window_blocks = 2;
    job.device->parms.OptionFlags2 |= OPT2_RESET_BEFORE_READ;
    Programmer programmer(job);
    // The second set of chips is new, so the block has to be written ahead again. A "done" mark
    // kept from the first set would leave these chips without it.
    for (int set = 0; set < 2; ++set) {
        programmer.ReplaceChips(
            {{1, {}, {.fail_program = {15}}}, {2}, {3}, {4, {}, {.flipped_bits = {{15, 3, 0, 0}}}}});
        const Outcome outcome = programmer.Run();
        ASSERT_TRUE(OnlyFail(outcome, {1, 4}));
        EXPECT_EQ(outcome.failed.at(1).report->op, AlgorithmTypes::PROGRAM);
        // The flipped bit drops socket 4 right after its early block, before any other block is
        // written to it.
        EXPECT_EQ(WrittenBlocks(programmer, 4), Blocks{15});
        EXPECT_TRUE(HoldsBlock(programmer, 2, 13, 9));
        EXPECT_TRUE(programmer.Chip(2).IsErased(9));
    }
}

TEST_P(PreProgram, AnAbortedBlockIsTriedAgain) {
    Script script;
    script.pre_program = {{9, OnAllSockets(15U)}};
    Programmer programmer(MakeJob(kTestScheme));
    programmer.PowerUp();
    // The stop holds from the first poll, so the abort comes before the early block is complete.
    // The second program, without a new power-up, must not take that block as done.
    programmer.host.stop_from_poll = 0;
    EXPECT_EQ(programmer.Perform(kProgram), ALG_ABORTED);
    programmer.host.stop_from_poll.reset();
    EXPECT_EQ(programmer.Perform(kProgram), ALG_OK);
    EXPECT_TRUE(HoldsBlock(programmer, 1, 15, 9));
}

// The scheme puts its own table into block 2, under number 99, which the four-block image does not
// have. Logical block 2 gives up its place for it, and block 3, the image's last, must still
// arrive unchanged.
TEST_P(PreProgram, ABlockOutsideTheImageLeavesTheLastBlocksDataAlone) {
    const ByteVector table = Filled(2112, 0x7F);
    Script script;
    script.pre_program = {{99, OnAllSockets(2U)}};
    script.translate = [](uint32_t logical, SocketBlocks& phys) {
        phys = OnAllSockets(logical == 2 ? kNoBlock : logical);
    };
    script.page = [&](uint32_t, uint32_t page, PageData& data) {
        if (page == 0 && IsBlank(data.data[0])) data = PageData::Common(table);
    };
    Job job = MakeJob(kTestScheme, {.blocks = 4, .pages_per_block = 4, .max_bad_blocks = 0});
    job.settings["Skip Free Pages"] = 1;
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_EQ(programmer.Chip(1).Page(2, 0), table);
    EXPECT_EQ(programmer.Chip(1).Page(2, 1), Filled(2112));
    EXPECT_TRUE(HoldsBlock(programmer, 1, 3, 3));
}

TEST_P(PreProgram, ABlockPastTheImageIsTakenFromBlankData) {
    std::set<ByteVector> windows;
    Script script;
    script.pre_program = {{1, OnAllSockets(14U)}, {99, OnAllSockets(15U)}};
    script.window = [&](uint32_t blk, const ImagePageInfo& img) {
        // For an early block the scheme is told the target, so 15 here stands for the entry with
        // number 99. The image's own blocks end at 12 and cannot be mistaken for it.
        if (blk == 15) windows.emplace(img.buf_p, img.buf_last_p + 1);
    };
    Programmer programmer(MakeJob(kTestScheme));
    ASSERT_TRUE(AllPass(programmer.Run({kProgram})));
    EXPECT_EQ(windows, std::set{Filled(kLargePages.BlockBytes())});
    EXPECT_TRUE(HoldsBlock(programmer, 1, 14, 1));
}

TEST_P(PreProgram, ABlockPastTheImageHasNoFreePages) {
    const ByteVector table = Filled(2112, 0x7F);
    const ByteVector blank = Filled(2112);
    Script script;
    script.pre_program = {{99, OnAllSockets(3U)}};
    // Only page 1 gets the table. The source lies past the image and is blank, yet "Skip Free
    // Pages" must not drop the page, because the scheme fills it in afterwards.
    script.page = [&](uint32_t blk, uint32_t page, PageData& data) {
        if (blk == 3) data = PageData::Common(page == 1 ? table : blank);
    };
    Job job =
        MakeJob(kTestScheme, {.blocks = 4, .pages_per_block = 4, .max_bad_blocks = 0, .image_blocks = 2});
    job.settings["Skip Free Pages"] = 1;
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_EQ(programmer.Chip(1).Page(3, 1), table);
    EXPECT_TRUE(IsBlank(programmer.Chip(1).Page(3, 0)));
}

class Otp : public OnBothFpgas {
protected:
    // Two pieces of OTP pages, the second on the second die.
    static Job OtpJob(const Geometry& geometry) {
        Job job = MakeJob(kSkip, geometry);
        job.board.window_blocks = 17;
        job.device->SplitIntoDies(2);
        job.device->AddOtpPage(0, 2, 0, 4);
        job.device->AddOtpPage(8, 3, 16, 2);
        const ByteVector data =
            Hex(geometry.bus_width == 8 ? "01 02 03 04 A1 A2" : "01 02 03 04 05 06 07 08 A1 A2 A3 A4");
        // The OTP data follows the blocks at the end of the image. The sizes given to AddOtpPage
        // count bus units: 4 + 2 make 6 bytes on an 8-bit bus and 12 on a 16-bit one.
        job.image.insert(job.image.end(), data.begin(), data.end());
        return job;
    }
};
INSTANTIATE_TEST_SUITE_P(, Otp, testing::Bool(), FpgaName);

TEST_P(Otp, IsProgrammedVerifiedAndReadAfterTheBlocks) {
    for (const Geometry& geometry : {kSmallPages, With16Bits(kLargePages)}) {
        Job job = OtpJob(geometry);
        job.device->use_sector_groups = geometry.bus_width == 16;
        Programmer programmer(job);
        ASSERT_TRUE(AllPass(programmer.Run({kBlankCheck, kProgram, kVerify})));
        EXPECT_EQ(BytesAt(programmer.Chip(3).OtpPage(0, 2), 0, 3), Hex("01 02 03"));
        // The second piece starts at unit 16, which is byte 16 or byte 32 depending on the bus
        // width. Reading from one byte earlier shows that the byte before it stayed blank.
        EXPECT_EQ(BytesAt(programmer.Chip(3).OtpPage(8, 3), 16 * geometry.bus_width / 8 - 1, 3),
                  Hex("FF A1 A2"));
        EXPECT_TRUE(HoldsBlocks(programmer, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8}));

        std::vector<uint8_t> changed = job.image;
        // The changed byte is the last one of the second OTP piece, so the verify has to reach the
        // very end. The read then has to bring the original byte back.
        changed.back() ^= 1;
        programmer.host.image = changed;
        EXPECT_TRUE(OnlyFail(programmer.Run({kVerify}), {1, 2, 3, 4}));
        ASSERT_TRUE(AllPass(programmer.Run({kRead})));
        EXPECT_TRUE(programmer.host.image == job.image);
        EXPECT_EQ(programmer.host.delays, 1U);
    }
}

TEST_P(Otp, TheBlankCheckOfADeselectedPageCanBeForced) {
    for (const uint32_t forced : {0, 1}) {
        Job job = OtpJob(kSmallPages);
        job.settings["Force OTP Blank Check"] = forced;
        Programmer programmer(job);
        // The OTP pieces are numbered after the 16 blocks: 16 is the first and 17 the second,
        // which lies in page 3 of block 8.
        programmer.host.BlockSelSet(BLOCK_SEL_PROG, 17, false);
        programmer.Chip(2).Program({8, 3}, true, Filled(528, 0));
        EXPECT_TRUE(OnlyFail(programmer.Run({kBlankCheck}), forced != 0 ? Blocks{2} : Blocks{}));
    }
}

TEST_P(Otp, AWindowThatIsTooShortIsAnError) {
    Programmer programmer(OtpJob(kSmallPages));
    programmer.PowerUp();
    // The first OTP piece needs four bytes on the 8-bit bus, so a three-byte window is one short.
    ByteVector bytes(3);
    ImagePageInfo window{bytes.data(), &bytes.back(), 16 * kSmallPages.BlockBytes(), 16, 1};
    EXPECT_EQ(ErrorOf([&] { programmer.Algorithm().Program(window); }).code, 40U);
}

// A request whose blocks all lie beyond the scheme's count has nothing for the state machine to do,
// whether it starts just past the last block or further on: neither starts a pass.
TEST(StateMachinePasses, AreNotStartedForARequestOfNoBlocks) {
    // The scheme counts 13 blocks: the device's 16 less the 3 that may be bad.
    Job job = SchemeJob(kSkip, kLargePages, 1);
    job.board.fpga = sim::FpgaModel::Accelerated();
    Programmer programmer(job);
    programmer.PowerUp();
    ByteVector bytes(kLargePages.BlockBytes(), 0xFF);
    for (const bool program : {true, false}) {
        SCOPED_TRACE(program ? "program" : "verify");
        // Returns the controller accesses that one request costs. Starting a pass would add
        // accesses, so equal counts from blocks 13 and 15 show that the edge is treated like any
        // block beyond it.
        const auto accesses_from = [&](uint32_t first_block) {
            ImagePageInfo window{bytes.data(), &bytes.back(), first_block * kLargePages.BlockBytes(),
                                 first_block, 1};
            const uint64_t before = programmer.controller.accesses;
            FlashAlg64& algorithm = programmer.Algorithm();
            EXPECT_EQ(program ? algorithm.Program(window) : algorithm.Verify(window), ALG_OK);
            return programmer.controller.accesses - before;
        };
        accesses_from(15);  // the first program after power-up does work of its own
        EXPECT_EQ(accesses_from(13), accesses_from(15));
    }
}

// The debug console shows where a job has got to.
TEST(DebugConsole, NamesTheStepsOfAJob) {
    Programmer programmer(SchemeJob(kSkip, kLargePages, 1));
    ASSERT_TRUE(AllPass(programmer.Run()));
    for (const char* line : {"StdNand::SetUpPostPowerUp\n", "StdNand::EraseFullDevice()\n"})
        EXPECT_NE(programmer.os.console.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace test
