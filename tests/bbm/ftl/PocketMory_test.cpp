/*
 * Runs the PocketMory scheme on simulated chips divided into banks of 32 blocks. PocketMoryJob
 * supplies seven partitions and an image, and the tests change single settings, bad blocks or
 * image pages. They check where table, pair, context and data blocks end up, what the context and
 * status pages contain, and that a read finds the moved blocks again. Running with no operations
 * at all still maps the bad blocks, so mapping failures can be tested without programming.
 */
#include "bbm/ecc/Bch.h"
#include "tests/bbm/ftl/MapJobs.h"
#include "tests/support/SchemeJobs.h"

namespace test::maps {
namespace {

Blocks Deselected(Programmer& programmer) {
    Blocks blocks;
    for (uint32_t block = 0; block < programmer.Shape().blocks; ++block) {
        if (!programmer.host.BlockSelGet(BLOCK_SEL_PROG, block)) blocks.push_back(block);
    }
    return blocks;
}

TEST(PocketMory, LeavesOutThePaddingButNeverBlock0OrTheContext) {
    Job job = PocketMoryJob(kOneBank, 0);
    // Partition 1 no longer covers block 0 and partition 5 has no length, yet blocks 0 and 14 must
    // stay selected. Only 15 to 17 of the context partition are dropped.
    job.settings["PocketMory 1 Start"] = 1;
    job.settings["PocketMory 1 Length"] = 0;
    job.settings["PocketMory 5 Length"] = 0;
    job.settings["PocketMory 7 End"] = 0xFFFFFFFF;
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_EQ(Deselected(programmer), (Blocks{2, 3, 6, 7, 8, 9, 15, 16, 17, 30, 31}));
}

TEST(PocketMory, StatusPageOfTheSecondBankStaysInItsFirstBlock) {
    // The image's banks are 30 blocks long, so the first one's last pair would be the second one's first.
    Geometry geometry = kTwoBanks;
    geometry.pages_per_block = 128;
    Job job = PocketMoryJob(geometry, 0xF0000000 | kContextsInPairs, {{46}});
    job.image.clear();
    job.settings["PocketMory 7 End"] = 29;
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    // Bad block 46 is the second bank's first context block, 32 + 14, so that context goes to 47.
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 14, 32, 47}));

    ByteVector page = Filled(2112);
    Put(page, 0, Hex("01 00 FF FF"));
    page[2049] = 0;
    Put(page, 2064, Filled(48, 0));
    // The codes of the four 512-byte sectors must be in place first, because the code computed
    // next covers bytes 2052 to 2095 and so includes them. That one is padded to 512 bytes with FF
    // and stored twice.
    for (uint32_t k = 0; k < 4; ++k) Put(page, 2064 + 8 * k, ecc::enc_reg(BytesAt(page, 512 * k, 512)));
    ByteVector covered = BytesAt(page, 2052, 44);
    covered.resize(512, 0xFF);
    for (const uint32_t offset : {2096, 2104}) Put(page, offset, ecc::enc_reg(covered));
    EXPECT_EQ(programmer.Chip(1).Page(32, 126), page);
}

TEST(PocketMory, FourBanksOnOtherPageSizes) {
    constexpr Geometry kDevice{.blocks = 128, .pages_per_block = 2, .main_bytes = 8192, .spare_bytes = 16};
    Programmer programmer(PocketMoryJob(kDevice, 0xFF000000, {{125}}));
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram})));
    // The fourth bank starts at 96. Its block 29 is bad and goes to 96 + 18 = 114, the first of
    // its reserved blocks; its context is at 96 + 14 = 110, and byte 0 holds the bank number
    // counted from 0.
    EXPECT_TRUE(HoldsBlock(programmer, 1, 114, 125));
    const ByteVector context = programmer.Chip(1).Page(110, 0);
    EXPECT_EQ(context[0], 3);
    // The first of the 17 bytes is the last one of the main area, so the comparison spans the
    // border to the spare area.
    EXPECT_EQ(BytesAt(context, 8191, 17), Hex("00 FF 00 FF FF FF FF FF FF FF FF FF FF FF FF FF FF"));
}

TEST(PocketMory, ReportsSocketsThatItCannotMap) {
    const std::vector<std::pair<Blocks, const char*>> cases{
        {{32}, "System block is bad, 32 bad block in socket 1 \n"},
        {{1, 2, 3}, "Not enough blocks in TOC on DUT1 \n"},
        {{10, 11, 12, 22, 23}, "Not enough blocks in VFS reserved area on DUT1 \n"},
        {{10, 11, 18, 19, 20}, "Skt1: no reserved block is left to replace block 11"},
        {{42, 43, 44, 45, 54}, "Skt1: no reserved block is left to replace block 54"},
    };
    for (const auto& [bad, line] : cases) {
        Programmer programmer(PocketMoryJob(kTwoBanks, 0x0F000000, {bad, {}}));
        // A bank has four reserved blocks, 18 to 21. Five bad data blocks are too many, and so are
        // two when 18 to 20 are bad as well: 10 takes 21, and nothing is left for 11. The good
        // chip in socket 2 keeps the run going.
        EXPECT_TRUE(OnlyFail(programmer.Run({}), {1})) << line;
        EXPECT_TRUE(programmer.host.Logged(line)) << line;
        programmer.ReplaceChips({{1, bad}});
        // Once the bad chip is alone, the same fault raises an error instead of failing one
        // socket.
        EXPECT_TRUE(Raised(programmer.Run({}), 553, "unexpected number or position")) << line;
    }
}

TEST(PocketMory, ReportsABadBlockBeyondTheBitmap) {
    Geometry geometry = kOneBank;
    geometry.blocks = 16386;
    geometry.image_blocks = 32;
    Programmer programmer(PocketMoryJob(geometry, 0, {{16384}, {16383}}));
    // Block 16383 is the last one the bitmap covers, so socket 2 passes and socket 1, one block
    // further, fails.
    EXPECT_TRUE(OnlyFail(programmer.Run({}), {1}));
}

TEST(PocketMory, ReportsDataThatWouldReachABadOrSharedBlock) {
    // Socket 1's context stays on its bad block. Socket 2's TOC moves onto its own second block, and
    // socket 3 has no good pair to move its first one to.
    for (const sim::FpgaModel& fpga : {sim::FpgaModel::Standard(), sim::FpgaModel::Accelerated()}) {
        Job job = PocketMoryJob(kOneBank, 0, {{14}, {1}, {4, 6}, {11}});
        job.board.fpga = fpga;
        job.settings["PocketMory 2 Length"] = 2;
        // Gives image block 2 data of its own. Without it, moving block 1 onto block 2 would not
        // collide with anything.
        PageIn(job.image, kOneBank, 2)[0] = 2;
        Programmer programmer(job);
        EXPECT_TRUE(OnlyFail(programmer.Run(), {1, 2, 3}));
        EXPECT_TRUE(programmer.host.Logged("Skt1: image block 14 needs block 14, which is bad"));
        EXPECT_TRUE(programmer.host.Logged("Skt2: image block 2 needs block 2, which is in use already"));
        EXPECT_EQ(programmer.host.reports.size(), 3U);
        for (const uint32_t socket : {1, 2, 3}) {
            EXPECT_TRUE(programmer.Chip(socket).programmed_while_bad.empty());
            EXPECT_TRUE(programmer.Chip(socket).programmed_twice.empty());
        }
        // Socket 4 has an ordinary bad data block: 11 goes to 18, the first reserved block, and
        // its neighbours stay in place.
        EXPECT_TRUE(HoldsBlocks(programmer, 4, {10, 18, 12, 13}, 10));

        programmer.ReplaceChips({{2, {}}, {4, {10}}});
        EXPECT_TRUE(AllPass(programmer.Run()));
        programmer.ReplaceChips({{1, {14}}});
        EXPECT_FALSE(programmer.Run().Passed(1));
    }
}

TEST(PocketMory, DataOutsideEveryBankFailsTheSocket) {
    Job job = PocketMoryJob(kTwoBanks, 0x0F000000);
    job.image.clear();
    job.settings["PocketMory 7 End"] = 29;
    // With partition 7 ending at 29 the image's banks are 30 blocks long, so two of them cover
    // blocks 0 to 59 and block 63 belongs to neither.
    PageIn(job.image, kTwoBanks, 63)[0] = 0;
    EXPECT_TRUE(OnlyFail(Programmer(job).Run(), {1}));
}

// Socket 1 has its first table block at 2, its first pair at 6 and 7, and blocks 19 and 20 of the
// reserved area in place of 11 and 29. The read brings each image block back from there, and leaves
// the image's blocks 2, 6, 7, 19 and 20, which hold nothing of their own, as they were; so the verify
// that follows passes socket 2 as well.
TEST(PocketMory, AReadBringsBackWhatTheProgramPutFromWhereItPutIt) {
    const Job job = PocketMoryJob(kOneBank, kContextsInPairs, {{1, 5, 11, 18, 29}, {}});
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run(EveryOperation())));
    ASSERT_TRUE(HoldsBlocks(programmer, 1, {19, 12, 13}, 11));
    // Fills the host image with other data before the read, so that a page which the read fails to
    // bring back cannot match by chance.
    programmer.host.image = UnlikeTheImage(job.image);
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kRead})));

    // Every image page that the program put on the chip comes back to its place, wherever the scheme
    // put it; the context page of the bank is the socket's own, and no image page.
    EXPECT_TRUE(ReadBack(programmer.Chip(1), job.image, programmer.host.image.Contents()));
}

TEST(PocketMory, RefusesSettingsThatABankCannotHold) {
    struct Case {
        const char* name;
        uint32_t value;
        const char* text;
    };
    for (const Case& bad : {Case{"PocketMory 3 End", 65, "Partition End Address exceeds device size."},
                            {"PocketMory 4 Length", 5, "PocketMory 5 Start is 14"},
                            {"PocketMory 1 Length", 0xFFFFFFFF, "PocketMory 2 Start is 1"},
                            {"PocketMory 7 Start", 17, "PocketMory 7 Start is 17"},
                            {"PocketMory 7 Start", 819, "PocketMory 6 spans 801 blocks"},
                            {"PocketMory 7 Length", 11, "do not fit a bank of 32 blocks"},
                            {"PocketMory 7 End", 0xFFFFFFFF, "with an end up to 31"}}) {
        Job job = PocketMoryJob(kTwoBanks, 0x0F000000);
        // One value is changed in a fresh job per case. Partition 4 with length 5 would reach from
        // 10 to 14, where partition 5 starts; partition 7 with length 11 would end at 22 + 11 =
        // 33, past the bank.
        job.settings[bad.name] = bad.value;
        EXPECT_TRUE(Raised(Programmer(job).Run(), 553, bad.text)) << bad.text;
    }
    Job job = PocketMoryJob(kOneBank, 0);
    job.settings.erase("PocketMory 6 Option");
    EXPECT_TRUE(Raised(Programmer(job).Run(), 553, "Missing parameter: PocketMory 6 Option"));
}

TEST(PocketMory, AMissingSettingIsRaisedAtTheLineThatAsksForIt) {
    EXPECT_TRUE(EachMissingHasALineOfItsOwn(PocketMoryJob(kOneBank, 0),
                                            {"PocketMory 6 Start", "PocketMory 6 Option"}));
}

TEST(PocketMory, RefusesDevicesWithoutRoomForTheContext) {
    // The first two cases lack room in the page, the third in the image: the context is block 14,
    // so an image of 14 blocks ends just before it.
    for (const auto& [geometry, text] :
         {std::pair{Geometry{.blocks = 32, .pages_per_block = 2, .main_bytes = 512, .max_bad_blocks = 3},
                    "the context needs 2012"},
          {{.blocks = 32, .pages_per_block = 2, .main_bytes = 4096, .max_bad_blocks = 3},
           "the context page needs 104"},
          {{.blocks = 32, .pages_per_block = 2, .max_bad_blocks = 3, .image_blocks = 14}, "it needs 15"}})
        EXPECT_TRUE(Raised(Programmer(PocketMoryJob(geometry, 0)).Run(), 553, text)) << text;
}

}  // namespace
}  // namespace test::maps
