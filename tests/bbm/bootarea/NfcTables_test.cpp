// The three partition schemes with a two-bit table: 0xDC, 0xAD and 0xA0.
#include "bbm/ecc/ReedSolomon.h"
#include "tests/bbm/bootarea/jobs_nfc.h"
#include "tests/support/SchemeJobs.h"

namespace test::nfc_jobs {
namespace {

constexpr const char* kDetection = "bad block detection";
constexpr const char* kDebug = "Debug Messages in Eventlog";
constexpr uint32_t kTablesOnly = 1;
// With this value a chip that has no table yet falls back on its factory marks, which the log
// shows as "Use BBMARK_DEFAULT"; once tables are found, that line is absent.
constexpr uint32_t kTablesOrMarks = 2;

// The three numbers of a partition are its first block, its last block and the count of blocks
// used; what lies beyond the count is its reserve. The job is taken by value, so one base job can
// serve many cases.
Job WithPartitions(Job job, const std::vector<PartitionSettings>& partitions) {
    SetQmpPartitions(job, partitions);
    return job;
}

// Assigns instead of inserting, so a value given here replaces one the job already has. When calls
// are nested, the outermost wins.
Job With(Job job, const sim::Settings& settings) {
    for (const auto& [name, value] : settings) job.settings[name] = value;
    return job;
}

// What both schemes with a table in the last block do

struct TopTable {
    const char* name;
    Job (*make)(const BadBlocks& bad, const Geometry& device);
    Geometry device;
};

// GoogleTest finds this by the parameter's namespace, and PrintToStringParamName turns its output
// into the test's name. Scheme names must therefore be unique and made of letters, digits and
// underscores.
void PrintTo(const TopTable& scheme, std::ostream* out) {
    *out << scheme.name;
}

struct NfcTopTable : testing::TestWithParam<TopTable> {
    // GetParam() has a value only while a TEST_P runs, so this can't be called from a plain TEST.
    static Job MakeJob(const BadBlocks& bad, uint32_t detection = 0) {
        return With(GetParam().make(bad, GetParam().device), {{kDetection, detection}});
    }
};

INSTANTIATE_TEST_SUITE_P(Schemes, NfcTopTable,
                         testing::Values(TopTable{"Imx35", Imx35Job, kDevice},
                                         TopTable{"Imx35_16Bits", Imx35Job, With16Bits(kDevice)},
                                         TopTable{"ImageTable", ImageTableJob, kDevice},
                                         TopTable{"ImageTable16Bits", ImageTableJob, With16Bits(kDevice)}),
                         testing::PrintToStringParamName());

TEST_P(NfcTopTable, TheNextPowerUpFindsTheBadBlocksInTheTables) {
    Programmer programmer(MakeJob({{}, {1, 10}, {2, 9, 11}}, kTablesOrMarks));
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(programmer.host.Logged("Use BBMARK_DEFAULT"));
    const ByteVector table = programmer.Chip(2).Page(15, 0);

    // With the factory marks erased, blocks 1 and 10 can be known as bad only from the stored
    // table. The log is cleared as well, or the first run's lines would decide the checks below.
    for (const uint32_t block : {1, 10}) programmer.Chip(2).Erase(block);  // the marks are gone
    programmer.host.log.clear();
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_FALSE(programmer.host.Logged("Use BBMARK_DEFAULT"));
    EXPECT_TRUE(programmer.host.Logged("Skt1 bad blocks= < 0>"));
    EXPECT_TRUE(programmer.host.Logged("Skt2 bad blocks= < 2> 1, 10,"));
    EXPECT_TRUE(programmer.host.Logged("Skt3 bad blocks= < 3> 2, 9, 11,"));
    // Block 1 is skipped, so image block 1 goes to block 2, although the erased chip no longer
    // shows a mark there.
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 2}));
    EXPECT_EQ(programmer.Chip(2).Page(15, 0), table);
}

TEST_P(NfcTopTable, AFreshChipAmongProgrammedOnesFailsAndKeepsItsMarks) {
    Programmer programmer(MakeJob({{2}, {1}, {}}, kTablesOrMarks));
    ASSERT_TRUE(AllPass(programmer.Run()));

    // Sockets 1 and 3 keep chips that now carry tables, while socket 2 gets a new one with bad
    // block 3. The mix fails the new chip before it is programmed or erased, so its mark is still
    // in block 3.
    programmer.Insert({2, {3}});
    const Outcome outcome = programmer.Run();
    ASSERT_TRUE(OnlyFail(outcome, {2}));
    EXPECT_EQ(outcome.failed.at(2).report->address, 0x4242U);
    EXPECT_TRUE(programmer.host.Logged("Fresh and Reprogram devices are mixed 3"));
    EXPECT_EQ(programmer.Chip(2).programs, 0U);
    EXPECT_FALSE(programmer.Chip(2).IsErased(3));
}

// 0xDC

TEST(NfcImx35, ABadTableBlockRefusesItsSocketOnEverySet) {
    const Job job = Imx35Job({{}, {14}, {15}});
    Programmer programmer(job);
    // The second pass repeats the check with new chips, so a refusal must neither get lost nor
    // spread to socket 1 between sets.
    for (int set = 0; set < 2; ++set) {
        programmer.ReplaceChips(job.sockets);
        EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 3})) << "set " << set;
        EXPECT_EQ(programmer.Chip(2).programs + programmer.Chip(3).programs, 0U);
        EXPECT_FALSE(programmer.Chip(1).IsErased(15));
    }
}

TEST(NfcImx35, WithoutAMirrorTheTableMovesBelowBadBlocksAndIsFoundThere) {
    // A count of 1 in the table partition leaves room for the main table but not for a mirror.
    // With 15 and 14 bad, the table goes down to 13.
    Job job = WithPartitions(Imx35Job({{}, {14, 15}}), {{0, 3, 2}, {12, 15, 1}});
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    // Byte 3 covers blocks 12 to 15; 0x0F clears the upper two pairs, which are blocks 14 and 15.
    EXPECT_EQ(programmer.Chip(2).Page(13, 0), Imx35Page(kDevice, "FF FF FF 0F", kMain));
    for (const char* line : {"Mapped socket: 2  BB/PP-table blocks to: 13 ", "  2 1   12   15    1    2",
                             "SKT:2, Blocks mapped 15 --> 13", "PreProgram (BB-table) Block # 15 ",
                             "ecc-SanityChk C8 7C A1 AC F5 D9 62 B7 EB"})
        EXPECT_TRUE(programmer.host.Logged(line)) << line;

    programmer.Unload();
    // The search must now find the table in block 13, where the program moved it, and not in the
    // top block.
    programmer.host.settings[kDetection] = kTablesOnly;
    EXPECT_TRUE(AllPass(programmer.Run({Operation::kVerify})));
    EXPECT_TRUE(programmer.host.Logged("BB-Signature found in device: 2  block: 13  index: 1"));
}

TEST(NfcImx35, BlocksFrom2048AreInTheSecondChunk) {
    constexpr Geometry kLarge{.blocks = 2056, .pages_per_block = 2, .max_bad_blocks = 3};
    Programmer programmer(With(Imx35Job({{2047, 2049}}, kLarge), {{kDetection, kTablesOrMarks}}));
    ASSERT_TRUE(AllPass(programmer.Run()));

    ByteVector page = Filled(2112);
    // The page is split into chunks of 528 bytes with 512 table bytes in each. Block 2047 is the
    // top pair of byte 511 (0x3F). Block 2049 belongs to table byte 512, which is stored at 528
    // because the signature and codes take up the bytes between; its pair 1 gives 0xF3.
    PutHex(page, 511, "3F 42 62 74 30 01");
    page[528] = 0xF3;
    // The codes of a chunk are computed while their own place, from offset 519 on, still holds
    // erased bytes, so they must be put in after the table bytes and the signature.
    for (const size_t at : {0, 528}) Put(page, at + 519, ecc::NfcRs9Ecc(BytesAt(page, at, 528)));
    EXPECT_EQ(programmer.Chip(1).Page(2055, 0), page);

    programmer.host.log.clear();
    ASSERT_TRUE(AllPass(programmer.Run({})));
    EXPECT_FALSE(programmer.host.Logged("Use BBMARK_DEFAULT"));
    EXPECT_TRUE(programmer.host.Logged("< 2> 2047, 2049,"));
}

TEST(NfcImx35, OldMainTablesAddUpWithoutTheirOwnBlocksOrHalfMarkedEntries) {
    Programmer programmer(With(Imx35Job({{}}), {{kDetection, kTablesOnly}}));
    // 0x93 is 10 01 00 11 from block 3 down to block 0: block 1 is 00 and counts as bad, while 2
    // and 3 have one bit cleared and do not. The 0xFC marks block 12, where this table itself
    // lies, and is dropped too.
    programmer.Chip(1).SetPage({12, 0}, Imx35Page(kDevice, "93 FF FF FC", kMain));
    // 0xCF in byte 2 marks block 10, which is added to block 1 from the other table.
    programmer.Chip(1).SetPage({13, 0}, Imx35Page(kDevice, "FF FF CF", kMain));
    // This would mark blocks 4 to 7, but it is a mirror page and adds nothing to the sum.
    programmer.Chip(1).SetPage({14, 0}, Imx35Page(kDevice, "FF 00", kMirror));
    ASSERT_TRUE(AllPass(programmer.Run({})));
    EXPECT_TRUE(programmer.host.Logged("Skt1 bad blocks= < 2> 1, 10,"));
    EXPECT_TRUE(
        programmer.host.Logged("BBmark found: s:1 b:12 i:0, Enabling Erase & Program for BBTABLE block."));
}

TEST(NfcImx35, APartitionHoldsAsManyBadBlocksAsItsReserve) {
    // Two bad blocks fit the reserve of the partition; the third one, block 8, is too many for
    // socket 2.
    Programmer programmer(Imx35Job({{5, 6}, {5, 6, 8}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
    EXPECT_TRUE(programmer.host.Logged("Not enough blocks in partition 1 on DUT2 \n"));
}

// The table partition does not skip: 13 to 15 are selected, and block 12 is its reserve.
TEST(NfcImx35, ASelectedBadBlockInTheTablePartitionFailsItsSocket) {
    Programmer programmer(WithPartitions(Imx35Job({{12}, {13}}), {{0, 3, 2}, {12, 15, 3}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
    EXPECT_TRUE(programmer.host.Logged("Skt2: image block 13 needs block 13, which is bad"));
    EXPECT_TRUE(programmer.Chip(2).programmed_while_bad.empty());
    // Bad block 12 lies in the reserve, so nothing shifts and image block 13 stays in block 13.
    // The table still lists block 12, as the 0xFC in byte 3.
    EXPECT_TRUE(HoldsBlock(programmer, 1, 13, 13));
    EXPECT_EQ(programmer.Chip(1).Page(15, 0), Imx35Page(kDevice, "FF FF FF FC", kMain));
}

TEST(NfcImx35, ATablePartitionOfOneBlockFailsEverySocket) {
    Programmer programmer(WithPartitions(Imx35Job({{}}), {{0, 3, 2}, {15, 15, 1}}));
    const Outcome outcome = programmer.Run();
    // This must end the test when the socket passes, since failed.at(1) and report.value() would
    // throw. The socket fails even without a bad block, as the logged count of 0 shows.
    ASSERT_FALSE(outcome.Passed(1));
    EXPECT_EQ(outcome.failed.at(1).report.value().data, 0x4444);
    EXPECT_TRUE(programmer.host.Logged("Too many bad (0) blocks in partition 1 on DUT1"));
}

// Each table page searched is shown from debug level 3 on; below it only the first.
TEST(NfcImx35, TheSearchForOldTablesIsShownPageByPageFromDebugLevel3) {
    for (const uint32_t level : {1, 2, 3}) {
        SCOPED_TRACE(level);
        Programmer programmer(With(Imx35Job({{}}), {{kDetection, kTablesOrMarks}, {kDebug, level}}));
        ASSERT_TRUE(AllPass(programmer.Run({})));
        EXPECT_TRUE(
            programmer.host.Logged("GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#0 Blk#:c Psize:800"));
        // The log prints hexadecimal numbers: blocks c to f are 12 to 15, with page index 0 to 3,
        // and 800 is 2048 bytes.
        EXPECT_EQ(programmer.host.Logged("GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#3 Blk#:f Psize:800"),
                  level == 3);
    }
}

TEST(NfcImx35, ASpecialMarkNeedsBothItsBytes) {
    Programmer programmer(
        With(Imx35Job({{}}), {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 7}}));
    // Both blocks get the mark at spare offset 0, but only block 2 also gets the one at offset 7.
    for (const uint32_t block : {1, 2}) MarkSpareByte(programmer, block, 0);
    MarkSpareByte(programmer, 2, 7);
    ASSERT_TRUE(AllPass(programmer.Run({})));
    EXPECT_TRUE(programmer.host.Logged("Skt1 bad blocks= < 1> 2,"));
}

// 0xAD

TEST(NfcImageTable, TheImageMustBringTheSignature) {
    Job job = ImageTableJob({{}});
    // PageIn gives access to the image itself, so this one changed byte in the first page of block
    // 15 is enough for the signature not to be found.
    PageIn(job.image, kDevice, 15)[5] = 0;
    Programmer programmer(job);
    const Outcome outcome = programmer.Run();
    EXPECT_TRUE(Raised(outcome, 552, "Bbt0 Signature not found in image.bin"));
    EXPECT_TRUE(programmer.host.Logged("BB-TABLE not found in image.bin - 0"));
    EXPECT_EQ(outcome.failed.at(1).step, "initialize");  // before anything is erased
}

TEST(NfcImageTable, ATableThatMarksItsOwnBlockIsKeptAtDebugLevel1ForItsSetOnly) {
    // The top pair of byte 3 is block 15, the block in which this table is stored.
    const ByteVector old_table = Imx35Page(kDevice, "FF FF FF 3F", kMain);
    for (const uint32_t level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        Programmer programmer(With(ImageTableJob({{}}), {{kDetection, kTablesOrMarks}, {kDebug, level}}));
        // The sets alternate because keeping a table takes block 15 out of the erase selection:
        // the next set must have it selected again. If that did not happen, the new chip would go
        // without its table.
        for (const bool programmed_before : {true, false, true, false}) {
            programmer.ReplaceChips({{1}});
            if (programmed_before) programmer.Chip(1).SetPage({15, 0}, old_table);
            ASSERT_TRUE(AllPass(programmer.Run()));
            const bool kept = programmed_before && level == 1;
            EXPECT_EQ(programmer.Chip(1).Page(15, 0) == old_table, kept);
            // On a chip without bad blocks the new table equals the image's own page, so page 0 of
            // block 15 can be compared with the image.
            EXPECT_EQ(static_cast<bool>(HoldsBlock(programmer, 1, 15, 15, {0})), !kept);
            EXPECT_EQ(programmer.host.BlockSelGet(BLOCK_SEL_ERASE, 15), !kept);
        }
        // The log is not cleared between sets, so these checks cover the four sets together.
        EXPECT_EQ(programmer.host.Logged("Disabling Erase & Program"), level == 1);
        EXPECT_EQ(programmer.host.Logged("Enabling Erase & Program"), level == 2);
        EXPECT_EQ(programmer.host.Logged("Skt P StartB EndB Size BB"), level != 0);
    }
}

TEST(NfcImageTable, DataInTheTablePartitionDoesNotSkip) {
    // The count runs up from the start of the partition, so blocks 10 to 12 are used. Bad block 13
    // lies outside them and does no harm; bad block 11 lies inside and fails socket 2 instead of
    // shifting the data.
    Programmer programmer(WithPartitions(ImageTableJob({{13}, {11}}), {{0, 3, 2}, {10, 15, 3}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 10, 11, 12}));
}

// 0xA0

TEST(NfcLinBbt, ASinglePartitionHasNoTable) {
    Programmer programmer(WithPartitions(LinBbtJob({{3}}), {{2, 6, 3}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    // Block 3 is bad, so image blocks 2, 3 and 4 go to blocks 2, 4 and 5. No page is replaced by a
    // table.
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {2, 4, 5}, 2));
}

TEST(NfcLinBbt, TheTableIsInEveryPartitionAboveTheLastOne) {
    // The partitions are listed out of order. The lowest one, from block 0, keeps its data, and
    // the other two get the table in their first block.
    Programmer programmer(WithPartitions(LinBbtJob({{}}), {{10, 12, 1}, {0, 2, 1}, {4, 6, 1}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(HoldsBlock(programmer, 1, 0, 0));
    for (const uint32_t block : {4, 10})
        EXPECT_EQ(programmer.Chip(1).Page(block, 0), Imx35Page(kDevice, "", kMain));
}

TEST(NfcLinBbt, ASocketThatOverlapsOrRunsPastTheDeviceFailsAlone) {
    Programmer programmer(
        WithPartitions(LinBbtJob({{5}, {1}, {14, 15}}), {{0, 4, 2}, {2, 6, 2}, {13, 15, 2}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 3}));
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 2, 3, 13, 14}));
}

TEST(NfcLinBbt, ReadingPutsTheTableIntoTheImage) {
    Programmer programmer(WithPartitions(LinBbtJob({{}}), {{0, 7, 1}, {8, 15, 1}}));
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram, Operation::kRead})));
    EXPECT_EQ(ImagePage(programmer, 8, 0), Imx35Page(kDevice, "", kMain));
}

// The reserve of a partition that ends at the top of the device runs past it on a socket with a bad
// block there. The read, which visits every block, brings back the data blocks from where the program
// put them, and leaves the image's reserve blocks, which the program never wrote, as they were.
TEST(NfcLinBbt, AReadBringsBackWhatTheProgramPutFromWhereItPutIt) {
    const Job job = WithPartitions(LinBbtJob({{9, 12}, {14}, {}}), {{0, 3, 2}, {8, 15, 2}});
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run(EveryOperation())));
    ASSERT_TRUE(HoldsBlock(programmer, 1, 10, 9, {0}));

    ByteVector expected = job.image;
    // Socket 1's table: blocks 9 and 12 bad.
    const ByteVector table = Imx35Page(kDevice, "FF FF F3 FC", kMain);
    // Image block 9 was programmed into block 10, and its first page carries the table too, so
    // both used blocks of the partition come back with it.
    for (const uint32_t block : {8, 9}) std::ranges::copy(table, PageIn(expected, kDevice, block).begin());
    EXPECT_TRUE(programmer.host.image.Contents() == expected);
}

// All three

TEST(NfcTables, RefuseWhatTheLayoutCannotHold) {
    const auto device = [](uint32_t blocks, uint32_t image_blocks = 0) {
        // Without a second argument the image covers the whole device, so a case about the device
        // size does not also break the rule on image blocks.
        return Geometry{.blocks = blocks,
                        .pages_per_block = 2,
                        .max_bad_blocks = 4,
                        .image_blocks = image_blocks ? image_blocks : blocks};
    };
    const Job imx35 = Imx35Job({{}});
    const Job image_table = ImageTableJob({{}});
    const Job lin_bbt = LinBbtJob({{}});
    // Limits are tried one step past what is allowed, such as 4097 blocks against 4096. A
    // partition end of 17 on 16 blocks meets a different check than an end of 16, and with "BBT
    // Enabled" set that end of 16 raises 32 instead of 553.
    const struct {
        Job job;
        uint32_t code;
        const char* text;
    } cases[]{
        {WithPartitions(imx35, {{0, 17, 1}}), 553, "Partition End Address exceeds device size."},
        {WithPartitions(imx35, {{4, 3, 0}}), 553, "Partition Start address exceeds end address."},
        {WithPartitions(imx35, {{0, 3, 5}}), 553, "Partition length exceeds partition size."},
        {WithPartitions(imx35, {{0, 3, 1}, {3, 15, 2}}), 553, "Partition overlap."},
        {WithPartitions(imx35, {{kNoBlock, kNoBlock, 0}, {3, 15, 2}}), 553, "Partition overlap."},
        {WithPartitions(imx35, {}), 553, "partitions in use is 0"},
        {WithPartitions(imx35, {{12, 16, 2}}), 553, "End of the last partition is 16"},
        {With(WithPartitions(imx35, {{12, 16, 2}}), {{"BBT Enabled", 1}}), 32, "endPart<m_dev_blocks"},
        {Imx35Job({{}}, kSmallPages), 553, "at least 1056"},
        {Imx35Job({{}}, device(4097)), 553, "at most 4096"},
        {Imx35Job({{}}, device(16, 15)), 553, "image blocks is 15"},
        {WithPartitions(image_table, {{4, 3, 0}}), 553, "Partition Start address exceeds end address."},
        {WithPartitions(image_table, {{0, 3, 1}, {3, 15, 2}}), 553, "Partition overlap."},
        {WithPartitions(image_table, {{2, 15, kNoBlock}}), 553, "do not fit the 16 blocks"},
        {ImageTableJob({{}}, With16Bits(device(1025))), 553, "at most 1024"},
        {WithPartitions(lin_bbt, {{17, 3, 0}}), 553, "Partition Start Address is invalid value."},
        {WithPartitions(lin_bbt, {{5, 9, kNoBlock}}), 553, "Partition Length is invalid value."},
        {WithPartitions(lin_bbt, {{0, 3, 5}}), 553, "unexpected number or position"},
        {WithPartitions(lin_bbt, {}), 553, "No partition"},
        {LinBbtJob({{}}, kSmallPages), 553, "at least 54"},
        {LinBbtJob({{}}, device(2049)), 553, "at most 2048"},
        {LinBbtJob({{}}, device(16, 9)), 553, "at least 10"},
    };
    for (const auto& [job, code, text] : cases)
        EXPECT_TRUE(Raised(Programmer(job).Run(), code, text)) << text;
}

}  // namespace
}  // namespace test::nfc_jobs
