/*
 * Runs jobs of the XSR and GBBM schemes on simulated chips and checks what is refused, where
 * blocks and maps end up, and what is read back or verified. A test usually takes a working job
 * from XsrJob, changes a copy of its settings or geometry, and hands it to a Programmer. It then
 * looks at the outcome per socket, at the host's log and image, and at the pages on the chips.
 * Sockets count from 1, and each has its own list of bad blocks, so one run can hold a passing and
 * a failing case side by side.
 */
#include <numeric>

#include "bbm/ftl/XsrPages.h"
#include "tests/bbm/ftl/XsrSupport.h"

namespace test {
namespace {

using namespace pcb;

// Assigns with operator[], so a setting that XsrJob has already made is replaced; an insert would
// keep the old value. The job is taken by value and the caller's stays as it was.
Job With(Job job, const sim::Settings& settings) {
    for (const auto& [name, value] : settings) job.settings[name] = value;
    return job;
}

// The field is chosen by a pointer to member, and the geometry is a copy, so the shared constexpr
// shapes can be passed in.
Geometry Changed(Geometry geometry, uint32_t Geometry::*field, uint32_t value) {
    geometry.*field = value;
    return geometry;
}

Geometry WithImageBlocks(Geometry geometry, uint32_t blocks) {
    geometry.image_blocks = blocks;
    return geometry;
}

Blocks BlocksFrom(uint32_t first, uint32_t count) {
    Blocks blocks(count);
    std::iota(blocks.begin(), blocks.end(), first);
    return blocks;
}

// Sectors are 512 bytes of the main area whatever the bus width, so sector 2 of a page starts at
// byte 1024.
ByteVector SectorAt(Programmer& programmer, uint32_t socket, uint32_t block, uint32_t page,
                    uint32_t sector = 0) {
    return BytesAt(programmer.Chip(socket).Page(block, page), sector * 512, 512);
}

// What is refused

TEST(Xsr, RefusesLayoutsThatCannotWork) {
    // Each row breaks one rule of a job that otherwise works, with the UBA at 0, the unlocked part
    // at 10 and the RBA at 20 to 31. An RBA start of 21 with 12 blocks ends at 33, past the 32 of
    // the device; a start of 19 ends at 31 and leaves the last block free. In the row with 33 and
    // 0xFFFFFFFF the 32-bit sum wraps round to 32, so a check of the plain sum would let it
    // through.
    const struct {
        uint32_t scheme;
        Geometry device;
        sim::Settings settings;
        const char* text;
    } cases[] = {
        {kSmd, WithImageBlocks(kSmall8, 33), {}, "Image blks exceed device blks"},
        {kSmd, kSmall8, {{kUbaStart, 32}}, "UBA area exceeds device size."},
        {kSmd, kSmall8, {{kRbaStart, 21}}, "RBA area exceeds device size."},
        {kSmd, kSmall8, {{kRbaStart, 33}, {kRbaSize, 0xFFFFFFFF}}, "RBA area exceeds device size."},
        {kPia, kSmall8, {{kRbaStart, 19}}, "RBA area is not at the end of the device"},
        {kGbbm2, kSmall8, {{kUbaStart, 20}}, "UBA start block is in RBA area."},
        {kUpcb, kSmall8, {{kUbaStart, 11}}, "Start of second partition is below UBA start"},
        {kAmax, kSmall8, {{kUnlockedStart, 20}}, "Start of second partition overlaps with RBA area"},
        {kAmax, kSmall8, {{kRbaStart, 27}, {kRbaSize, 5}}, "needs at least 6"},
        {kGbbm2, kSmall8, {{kRbaStart, 30}, {kRbaSize, 2}}, "needs at least 3"},
        {kAmax, WithImageBlocks(kSmall8, 13), {{kUbaStart, 2}}, "need at least 14"},
        {kAmax, kSmall8, {{"NumOfPartEntry", 32}}, "at most 31"},
        {kAmax, kSmall8, {{"NumOfPartEntry", 3}}, "Missing parameter: Partition 3 ID"},
        {kAdi, kSmall8, {{kUnlockedStart, 7}}, "Start of second partition is below UBA start"},
        {kAdi, kSmall8, {{kBootBlocks, 8}}, "bootloader block size overlaps with XSR area"},
        {kAdi, kSmall8, {{kRbaStart, 19}}, "RBA area is not at the end of the device"},
        {kAdi, WithImageBlocks(kSmall8, 19), {}, "need at least 20"},
        {kPia, Changed(kLarge8, &Geometry::main_bytes, 1024), {}, "main area has 1024 bytes"},
        {kUpcb, Changed(kLarge16, &Geometry::main_bytes, 4096), {}, "main area has 4096 bytes"},
        {kAdi, Changed(kLarge8, &Geometry::spare_bytes, 48), {}, "at least 64"},
        {kSmd, Changed(kWide16, &Geometry::spare_bytes, 16), {}, "at least 32"},
        {kSmd, Changed(kWide16, &Geometry::pages_per_block, 3), {}, "at least 4"},
        {kGbbm2, Changed(kWide16, &Geometry::pages_per_block, 4), {}, "at least 5"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Programmer(With(XsrJob(c.scheme, c.device), c.settings)).Run();
        EXPECT_TRUE(Raised(outcome, 553, c.text)) << c.text;
        // The step matters as much as the text: these layouts must be turned down before power-up.
        EXPECT_EQ(outcome.failed.at(1).step, "initialize") << c.text;
    }
}

// Operators quote the line to support: each setting has its own.
TEST(Xsr, AMissingSettingIsRaisedAtTheLineThatAsksForIt) {
    EXPECT_TRUE(EachMissingHasALineOfItsOwn(XsrJob(kAmax, kSmall8),
                                            {"Partition 1 ID", "Partition 1 Length", "NumOfPartEntry"}));
}

TEST(Xsr, SomeErrorsComeLater) {
    const struct {
        uint32_t scheme;
        Geometry device;
        const char* missing;
        uint32_t code;
        const char* text;
        const char* step;
    } cases[] = {
        {kGbbm2, kSmall8, "OS: Start block", 553, "Missing parameter: OS: Start block", "initialize"},
        {kPia, kSmall8, kPartitionFormat, 553, "Missing parameter: Partition Table Format", "power-up"},
        {kAmax, With16Bits(kSmall8), "", 552, "Under development.", "power-up"},
        {kAdi, Changed(kLarge8, &Geometry::main_bytes, 4096), "", 552, "Not defined spare area.", "power-up"},
        {kGbbm2, kLarge8, "", 552, "Under development.", "initialize"},
    };
    for (const auto& c : cases) {
        Job job = XsrJob(c.scheme, c.device);
        job.settings.erase(c.missing);
        const Outcome outcome = Programmer(job).Run();
        EXPECT_TRUE(Raised(outcome, c.code, c.text));
        // The same kind of error can come at either step, depending on the scheme, so the step is
        // part of each row.
        EXPECT_EQ(outcome.failed.at(1).step, c.step) << c.text;
    }
}

TEST(Xsr, Gbbm22NeedsAWorkSpaceOf28Pages) {
    for (const uint32_t lacking : {0, 1}) {
        Programmer programmer(XsrJob(kSmd, kSmall8));
        // A page of this device has 512 + 16 = 528 bytes, so 28 pages take 14784 bytes. That size
        // must pass, and one byte less must raise 545.
        programmer.host.work_space_bytes = 28 * 528 - lacking;
        EXPECT_TRUE(lacking == 0 ? AllPass(programmer.Run()) : Raised(programmer.Run(), 545));
    }
}

TEST(Xsr, ASocketWithMoreBadBlocksThanTheRbaHoldsFailsAlone) {
    // The RBA has 12 blocks. Six replacements leave 6 of them and nine leave 3, the same smallest
    // RBA sizes that the refused layouts name for kAmax and kGbbm2. The bad blocks start at 8 and
    // stay below 20, so none of them shortens the RBA itself. Socket 2 has one more than fits, and
    // socket 1 must still pass.
    for (const auto& [scheme, most] : {std::pair{kAmax, 6U}, {kAdi, 6U}, {kUpcb, 9U}}) {
        Programmer programmer(XsrJob(scheme, kSmall8, {BlocksFrom(8, most), BlocksFrom(8, most + 1)}));
        EXPECT_TRUE(OnlyFail(programmer.Run(), {2})) << scheme;
    }
}

// Long maps: 300 user blocks, unlocked from 150, then an RBA of 270. Only the control blocks and
// block 0 are programmed.

Outcome RunLongMaps(Programmer& programmer) {
    programmer.Initialize();
    for (uint32_t block = 1; block < 300; ++block) programmer.host.BlockSelSet(BLOCK_SEL_PROG, block, false);
    return programmer.Run({Operation::kProgram, Operation::kVerify});
}

Job LongMapJob(uint32_t scheme, const Geometry& device, const std::vector<Blocks>& bad_blocks) {
    // The block count is changed before XsrJob sees the geometry, but the areas XsrJob sets are
    // those of a small device, so With replaces them. 300 + 270 = 570 keeps the RBA at the end of
    // the device, as some schemes demand.
    return With(XsrJob(scheme, Changed(device, &Geometry::blocks, 570), bad_blocks),
                {{kUnlockedStart, 150}, {kRbaStart, 300}, {kRbaSize, 270}});
}

TEST(Xsr, Gbbm22ContinuesAMapInASecondSector) {
    Programmer programmer(
        LongMapJob(kSmd, kLarge8, {BlocksFrom(150, 128), BlocksFrom(20, 254), BlocksFrom(20, 255)}));
    // Two sectors hold 2 * 127 = 254 entries, so 254 bad blocks pass on socket 2 and 255 fail on
    // socket 3.
    EXPECT_TRUE(OnlyFail(RunLongMaps(programmer), {3}));
    EXPECT_TRUE(programmer.host.Logged("Map table is too small for 255 blocks on DUT2 \n"));
    // Bytes 508 to 511 are the 127th entry, the last that fits after the 4-byte signature. It maps
    // block 150 + 126 = 276, or 0x114, to RBA block 130, or 0x82.
    EXPECT_EQ(BytesAt(SectorAt(programmer, 1, 302, 1, 1), 508, 4), Hex("14 01 82 00"));
    // The 128th entry, block 277 to RBA block 131, opens the next map sector, which has a
    // signature of its own. Sectors 1 and 3 are the second copies of the two parts.
    EXPECT_EQ(SectorAt(programmer, 1, 302, 1, 3), MapSector("15 01 83 00"));
}

TEST(Xsr, AMapOfOneSectorHolds127Entries) {
    // GBBM 2.2 counts each map by itself, the others count all bad blocks.
    const std::vector<Blocks> bad{BlocksFrom(150, 127), BlocksFrom(150, 128), BlocksFrom(50, 200)};
    Programmer gbbm22(LongMapJob(kAmax, kSmall8, bad));
    // Socket 3 passes with 200 bad blocks because they split at block 150 into two maps of 100.
    // Socket 2 has all its 128 in the unlocked map, one too many.
    EXPECT_TRUE(OnlyFail(RunLongMaps(gbbm22), {2}));
    EXPECT_EQ(BytesAt(SectorAt(gbbm22, 1, 302, 4), 508, 4), Hex("14 01 82 00"));
    // 300 * 6 pages, and 569 * 6.
    EXPECT_EQ(BytesAt(gbbm22.Chip(1).Page(302, 0), 512, 4), Hex("08 07 00 FE"));
    // The page address in the spare area is low byte first: 569 * 6 = 3414 = 0x0D56. The line
    // above shows block 302 carrying the address of block 300, the start of the RBA, and not its
    // own.
    EXPECT_EQ(BytesAt(gbbm22.Chip(1).Page(569, 0), 512, 4), Hex("56 0D 00 FE"));
    // The partner is block 568, or 0x0238, so on a device this long its number needs both bytes 10
    // and 11.
    EXPECT_EQ(BytesAt(gbbm22.Chip(1).Page(569, 0), 10, 2), Hex("38 02"));
}

TEST(Xsr, TheOtherSchemesAllow127BadBlocksInAll) {
    for (const uint32_t scheme : {kPia, kAdi, kGbbm2, kUpcb}) {
        // The 128 bad blocks of socket 2 are 50 below block 150 and 78 from there on. Either map
        // would have room, so only a count over both can make the socket fail.
        Programmer programmer(LongMapJob(scheme, kSmall8, {BlocksFrom(100, 127), BlocksFrom(100, 128)}));
        EXPECT_TRUE(OnlyFail(RunLongMaps(programmer), {2})) << scheme;
        EXPECT_TRUE(programmer.host.Logged("Map table is too small for 128 blocks on DUT3 \n"));
    }
}

// Selection and placement

TEST(Xsr, ControlBlocksAreWrittenWhateverTheUserSelected) {
    const struct {
        uint32_t scheme;
        uint32_t image_blocks;
        uint32_t uba_start;
        Blocks written;
    } cases[] = {{kAmax, 32, 8, {22, 23, 31}},
                 {kSmd, 24, 0, {22, 23, 31}},
                 {kPia, 28, 4, {22, 31}},
                 {kAdi, 24, 0, {22, 31}}};
    for (const auto& c : cases) {
        Programmer programmer(
            With(XsrJob(c.scheme, WithImageBlocks(kLarge8, c.image_blocks)), {{kUbaStart, c.uba_start}}));
        // With no block selected, whatever is found on the chip was put there by the scheme
        // itself.
        for (uint32_t block = 0; block < 32; ++block)
            programmer.host.BlockSelSet(BLOCK_SEL_PROG, block, false);
        ASSERT_TRUE(AllPass(programmer.Run()));
        EXPECT_EQ(WrittenBlocks(programmer, 1), c.written) << c.scheme;
        // The header names block 30 as its partner although block 30 is not among the written
        // blocks.
        EXPECT_EQ(SectorAt(programmer, 1, 31, 0), LockedHeader(30));
    }
}

TEST(Xsr, TheImageStartsAtTheUbaAndBadBlocksBelowItAreReplacedToo) {
    Programmer programmer(With(XsrJob(kSmd, kSmall8, {{1, 4}}), {{kUbaStart, 3}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    // Image block 0 goes to chip block 3, so image block 1 would fall on bad block 4 and is found
    // in 28 instead.
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {3, 28, 5}));
    EXPECT_TRUE(HoldsBlock(programmer, 1, 19, 16));
    // Entries are pairs of a bad block and an offset in the RBA, low byte first. Replacements of
    // the locked part are given out downwards from 29, below the two header blocks: block 1 gets
    // 20 + 9 = 29 and block 4 gets 20 + 8 = 28. Block 1 takes one although it lies below the UBA.
    EXPECT_EQ(SectorAt(programmer, 1, 31, 4), MapSector("01 00 09 00 04 00 08 00"));
}

TEST(Xsr, ASecondSetOfDevicesKeepsNothingOfTheFirst) {
    for (const uint32_t scheme : {kAmax, kAdi, kUpcb}) {
        // Declared outside the inner scope because the chip has to outlive the programmer that
        // wrote it.
        std::shared_ptr<sim::NandChip> fresh;
        {
            Programmer programmer(XsrJob(scheme, kLarge16, {{13}}));
            ASSERT_TRUE(AllPass(programmer.Run()));
            fresh = programmer.SharedChip(1);
        }
        // The first set has more bad blocks, and its last block is bad as well, so its maps and
        // header places differ from those of the second set. Anything carried over would show
        // against the chip written by a new programmer.
        Programmer programmer(XsrJob(scheme, kLarge16, {{9, 11, 12, 31}}));
        ASSERT_TRUE(AllPass(programmer.Run()));
        programmer.ReplaceChips({{1, {13}}});
        ASSERT_TRUE(AllPass(programmer.Run()));
        EXPECT_TRUE(programmer.Chip(1).SameContents(*fresh)) << scheme;
    }
}

TEST(Xsr, AmaxBuildsItsPagesAgainForEveryPass) {
    Programmer programmer(XsrJob(kAmax, kSmall8));
    programmer.PowerUp();
    uint8_t* work_space = nullptr;
    const uint32_t bytes = programmer.host.WorkSpaceGet(&work_space);
    // Wipes whatever power-up left in the work space. If the program pass relied on it, block 31
    // would not hold the header expected below.
    std::fill_n(work_space, bytes, 0);
    ASSERT_EQ(programmer.Perform(Operation::kProgram), ALG_OK);
    EXPECT_EQ(SectorAt(programmer, 1, 31, 0), LockedHeader(30));
}

TEST(Xsr, OnlySomeSchemesReadTheirControlBlocksBack) {
    for (const auto& [scheme, read_back] :
         {std::pair{kAmax, false}, {kGbbm2, false}, {kPia, true}, {kAdi, true}, {kUpcb, true}}) {
        Programmer programmer(XsrJob(scheme, kSmall8));
        // Taken before the run, since a read may overwrite this page of the image. Block 22 holds
        // the first unlocked header in some schemes and image data for the locked block in others.
        const ByteVector before = ImagePage(programmer, 22, 0);
        ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram, Operation::kRead, Operation::kVerify})));
        EXPECT_EQ(ImagePage(programmer, 22, 0) != before, read_back) << scheme;
    }
}

TEST(Xsr, AVerifyComparesTheControlBlocksUnlessItFollowsARead) {
    for (const uint32_t scheme : {kAmax, kGbbm2}) {
        Programmer programmer(XsrJob(scheme, kSmall8, {{}, {}}));
        ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram})));
        // Byte 100 lies in the erased padding behind the header's 20 bytes, so the damage is
        // visible only to a comparison of the whole page.
        programmer.Chip(2).SetByte({31, 0}, 100, 0x00);  // the locked header
        EXPECT_TRUE(OnlyFail(programmer.Run({Operation::kVerify}), {2})) << scheme;
        // The chip is still damaged here. Only the read before the verify turns the failure into a
        // pass.
        EXPECT_TRUE(AllPass(programmer.Run({Operation::kRead, Operation::kVerify}))) << scheme;
    }
}

// The schemes' own settings

TEST(Xsr, AMissingEpiaSettingLeavesItsBytesErased) {
    Job job = XsrJob(kAmax, kLarge8);
    job.data_settings.erase("EPIAInf2");
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    // The sector is full: 4 bytes of EPIAID, 4 of EPIASize and twice 252 bytes. Of the 256 bytes
    // in EPIAInf1 the first 252 are used, and the missing EPIAInf2 leaves its 252 as 0xFF.
    EXPECT_EQ(SectorAt(programmer, 1, 22, 0, 2),
              Join({Hex("44 33 22 11 F8 01 00 00"), Filled(252, 0x31), Filled(252)}));
}

TEST(Xsr, CountsPartitionEntries) {
    const struct {
        uint32_t scheme;
        Blocks starts;
        uint32_t entries;
    } cases[] = {{kPia, {0, 100, 0, 200}, 3},   {kAdi, {0, 100, 0, 200}, 4},   {kPia, {5, 6}, 2},
                 {kPia, BlocksFrom(1, 32), 31}, {kAdi, BlocksFrom(0, 32), 31}, {kPia, {}, 0}};
    for (const auto& c : cases) {
        Job job = XsrJob(c.scheme, kSmall8);
        // Without its length partition 1 is incomplete, and SetPartition completes it again in the
        // rows that list starts. In the row without starts it stays incomplete, and the count must
        // be 0 although partition 2 is whole.
        job.settings.erase("Partition 1 Length");
        for (uint32_t n = 0; n < c.starts.size(); ++n) SetPartition(job, n + 1, n + 1, 0x20, c.starts[n], 7);
        Programmer programmer(job);
        ASSERT_TRUE(AllPass(programmer.Run()));

        ByteVector expected{uint8_t(c.entries), 0, 0, 0};
        for (uint8_t n = 0; n < c.entries; ++n)
            expected =
                Join({expected,
                      {uint8_t(n + 1), 0, 0, 0, 0x20, 0, 0, 0, uint8_t(c.starts[n]), 0, 0, 0, 7, 0, 0, 0}});
        // The count takes 4 bytes and an entry 16, so 31 entries give 4 + 31 * 16 = 500 bytes and
        // reach exactly from byte 12 to the end of the sector. This is why 32 partitions still
        // count as 31.
        expected.resize(500, kErased);
        EXPECT_EQ(BytesAt(SectorAt(programmer, 1, 31, 2), 12, 500), expected);
        EXPECT_EQ(programmer.host.Logged("Partition info number is"), c.entries < 31);
    }
}

TEST(Xsr, PartitionsInBytesRoundDownToBlocks) {
    Job job = With(XsrJob(kPia, kLarge16), {{kPartitionFormat, 1}, {"Partition 3 ID", 9}});
    job.board.low_byte_first = true;
    // A block has 3 * 2048 = 6144 bytes. The start is exactly 2 blocks; the length is one byte
    // short of 4 blocks and must become 3.
    SetPartition(job, 2, 0xA, 0xB, 2 * 6144, 4 * 6144 - 1);
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    // The second entry begins at byte 32, so its start is at 40 and its length at 44. The 0xFF at
    // 48 shows that partition 3, which has nothing but an ID, was not counted.
    EXPECT_EQ(BytesAt(SectorAt(programmer, 1, 31, 0, 2), 40, 9), Hex("02 00 00 00 03 00 00 00 FF"));
    EXPECT_TRUE(programmer.host.Logged("Partition info number is 2 \n"));
    EXPECT_TRUE(programmer.host.Logged(
        "Last partition info = 2, ID =    A, Attribute =    B, Start = 3000, m_Length = 5FFF, \n"));
}

TEST(Xsr, AdiBootCodeMustFitTheFirstEightBlocks) {
    // Six blocks of boot code skip the bad ones among the first eight. On socket 1 two are bad and
    // 6 + 2 = 8 just fits; on socket 2 three are bad and 9 do not.
    Programmer programmer(With(XsrJob(kAdi, kSmall8, {{2, 5, 8}, {2, 5, 7}}), {{kBootBlocks, 6}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
    EXPECT_TRUE(programmer.host.Logged("BootLoader Area on the device need:3 blocks of padding on DUT2 \n"));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {0, 1, 3, 4, 6, 7}));
    // Block 8 is past the boot area, so it is replaced and not skipped. Only such blocks appear in
    // the map below; 2 and 5 do not.
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {29, 9}, 8));
    EXPECT_EQ(SectorAt(programmer, 1, 31, 4), MapSector("08 00 09 00"));
}

TEST(Xsr, UpcbFindsTheLockedPageInsideOrOutsideTheWindow) {
    const struct {
        uint32_t location;
        uint32_t window_blocks;
        uint32_t source_block;
        uint32_t read_to;  // 0: nowhere
        const char* line;
    } cases[] = {{1, 32, 31, 31, "m_LPCB_Location=1, Last block of device image"},
                 {1, 1, 31, 0, "m_LPCB_Location=1, Last block of device image"},
                 {2, 4, 31, 22, "m_LPCB_Location=2, Last block of device image (DLL handle)"},
                 {3, 4, 22, 22, "Error: m_LPCB_Location = 3 is larger than 2"}};
    for (const auto& c : cases) {
        Job job = With(XsrJob(kUpcb, kLarge8), {{kLpcbLocation, c.location}});
        job.board.window_blocks = c.window_blocks;
        // Byte 2100 is in the spare area of the second half of the page. The mark shows which
        // image block the locked page came from, and that its spare bytes came along.
        PageIn(job.image, kLarge8, c.source_block)[2100] = 0x5A;
        Programmer programmer(job);
        ASSERT_TRUE(AllPass(programmer.Run()));
        EXPECT_TRUE(programmer.host.Logged(c.line));
        // Fetching a page from outside the window must leave the host's image as it was.
        EXPECT_TRUE(programmer.host.image == job.image);
        const ByteVector page = programmer.Chip(1).Page(31, 0);
        EXPECT_EQ(BytesAt(page, 1024, 1024), BytesAt(ImagePage(programmer, c.source_block, 0), 1024, 1024));
        EXPECT_EQ(page[2100], 0x5A);

        ASSERT_TRUE(AllPass(programmer.Run({Operation::kRead})));
        for (const uint32_t block : {22, 31})
            EXPECT_EQ(ImagePage(programmer, block, 0) == page, block == c.read_to) << c.location;
    }
}

// Found before anything is erased.
TEST(Xsr, UpcbCannotTakeTheLastBlockFromAShortImage) {
    for (const uint32_t location : {1, 2}) {
        Programmer programmer(With(XsrJob(kUpcb, WithImageBlocks(kLarge8, 31)), {{kLpcbLocation, location}}));
        const Outcome outcome = programmer.Run();
        EXPECT_TRUE(Raised(outcome, 553, "the image has 31 blocks and its lock pages are in block 31"));
        EXPECT_EQ(outcome.failed.at(1).step, "initialize");
    }
    // Location 0 takes the lock pages from block 22, which an image of 31 blocks does contain.
    EXPECT_TRUE(
        AllPass(Programmer(With(XsrJob(kUpcb, WithImageBlocks(kLarge8, 31)), {{kLpcbLocation, 0}})).Run()));
}

TEST(Xsr, ReversesBytes) {
    EXPECT_EQ(xsr::SwapEndian(0x01020304), 0x04030201U);
    // Units of 2 and 4 are reversed within each group; a unit of 3 leaves the bytes alone.
    for (const auto& [unit, expected] :
         {std::pair{2, "02 01 04 03"}, {4, "04 03 02 01"}, {3, "01 02 03 04"}}) {
        ByteVector bytes = Hex("01 02 03 04");
        xsr::SwapEndianBuff(bytes, unit);
        EXPECT_EQ(bytes, Hex(expected));
    }
}

}  // namespace
}  // namespace test
