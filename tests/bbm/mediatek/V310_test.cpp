/*
 * Runs the V310 scheme on simulated chips and compares what they hold with pages worked out
 * separately. A plan describes an image, V310Job makes a job of it with a list of bad blocks for
 * each socket, and Programmer runs the job. An image block gets a position in the block list, and
 * the entry there names the physical block; fields in rewritten pages hold such positions or page
 * numbers made from them. A faulty plan must stop the whole run. A fault that needs a bad block
 * must fail its socket alone, as long as another socket can go on.
 */
#include <numeric>

#include "bbm/ecc/Bch.h"
#include "tests/bbm/mediatek/V310Support.h"

namespace test::v310 {
namespace {

// Two boot images, code image 0 with its control pages; the block list begins with boot image 0's.
ImPlan SmallPlan(const Geometry& geometry = kV310Device) {
    ImPlan plan;
    plan.geometry = geometry;
    // Entries are start and size in image blocks: the boot images take 0, 1 and 2, the code image
    // 4 and 5. Image block 3 belongs to none, so without bad blocks image block 4 goes to list
    // position 3, right behind the boot blocks.
    plan.boot = {{0, 2}, {2, 1}};
    plan.code = {{4, 2}};
    plan.block_list.resize(20);
    // With this list a block's number equals its position, so a test that must tell the two apart
    // needs a list of its own.
    std::iota(plan.block_list.begin(), plan.block_list.end(), 0);
    return plan;
}

// Reads the page back from the programmer's own image, so a test needs no copy of the pattern, and
// asks for the device form at that programmer's page size.
ByteVector DevicePage(Programmer& programmer, uint32_t logical, uint32_t page, bool with_codes = false) {
    return OnDevice(ImagePage(programmer, logical, page), with_codes, programmer.Shape().PageBytes());
}

// Maps image blocks to the physical blocks that must hold them. One page of each is compared, so
// pass one that the scheme does not rewrite: the tests take page 2 for boot blocks, since page 1
// of block 0 gets new fields, and page 1 for code blocks, since page 0 of the first gets a word at
// byte 64.
testing::AssertionResult HoldsConverted(Programmer& programmer, uint32_t socket,
                                        const std::map<uint32_t, uint32_t>& places, uint32_t page) {
    for (const auto& [logical, physical] : places) {
        if (programmer.Chip(socket).Page(physical, page) != DevicePage(programmer, logical, page))
            return testing::AssertionFailure() << "block " << physical << " lacks image block " << logical;
    }
    return testing::AssertionSuccess();
}

// The check code

TEST(V310Bch, MatchesTheWorkedExamplesAndAPlainDivision) {
    // Bytes 0 and 519 are the two ends of the covered data, 512 main and 8 spare bytes; the parity
    // starts right behind them.
    struct Case {
        uint32_t byte;
        uint8_t value;
        const char* parity;  // sector bytes 520 to 526, with F0 5A in 526 and 527 before
    };
    for (const Case& c :
         {Case{0, 0x01, "2E E9 E9 94 B3 1F FE 5A"}, Case{519, 0x80, "A2 C4 20 5C 1D 56 FD 5A"},
          Case{0, 0x00, "00 00 00 00 00 00 F0 5A"}}) {
        ByteVector sector(528, 0);
        sector[c.byte] = c.value;
        // The parity fills 520 to 525 and the low half of 526. The high half of 526 and byte 527
        // must survive: F0 turns into FE in the first example, where E is parity, and stays F0 for
        // a sector of zeros.
        sector[526] = 0xF0;
        sector[527] = 0x5A;
        ecc::make_ecc_512_4bit_v31(sector);
        EXPECT_EQ(BytesAt(sector, 520, 8), Hex(c.parity)) << c.byte;
        EXPECT_EQ(BytesAt(sector, 520, 6), BytesAt(SectorParity(sector), 0, 6)) << c.byte;
    }
    ByteVector sector = BytesAt(PatternImage(kV310Device, 1), 0, 528);
    // Taken before the encoder writes its result into the same sector.
    const ByteVector expected = SectorParity(sector);
    ecc::make_ecc_512_4bit_v31(sector);
    EXPECT_EQ(BytesAt(sector, 520, 6), BytesAt(expected, 0, 6));
    // The upper half of 526 is pattern data here, so only the four parity bits are compared.
    EXPECT_EQ(sector[526] & 0x0F, expected[6]);
}

// The IM file

struct Refusal {
    // Becomes part of the test name, so gtest needs it unique and made of letters, digits and
    // underscores.
    const char* name;
    // A plain function pointer, so the lambdas cannot capture anything. It should break a single
    // rule of the small plan, or another check may answer first with a different text.
    void (*change)(ImPlan& plan);
    const char* text;
    const char* logged = "";  // what the event log says of the fault
};

const std::vector<Refusal>& Refusals() {
    static const std::vector<Refusal> refusals{
        {"FeatureSet", [](ImPlan& s) { s.header.feature_set = 1; }, "IM File is not supported"},
        {"FdmVersion", [](ImPlan& s) { s.header.fdm_version = 0x400; }, "IM File is not supported"},
        {"EccVersion", [](ImPlan& s) { s.header.ecc_version = 2; }, "IM File is not supported"},
        {"ImexVersion", [](ImPlan& s) { s.header.imex_version = 0; }, "IM File is not supported"},
        {"IoWidth", [](ImPlan& s) { s.header.io_width = 16; }, "IM File is unmatch with device"},
        {"BlockSize", [](ImPlan& s) { s.header.block_kb = 16; }, "IM File is unmatch with device"},
        {"PageSize", [](ImPlan& s) { s.header.page_bytes = 4096; }, "IM File is unmatch with device"},
        {"EmptyBlockList", [](ImPlan& s) { s.header.block_list_size = 0; },
         "Invalid parameter for GetImageData.\n"},
        {"BlockListPastTheDevice", [](ImPlan& s) { s.header.block_list_size = 0x10000000; },
         "Invalid parameter for GetImageData.\n"},
        {"BImageNotLast",
         [](ImPlan& s) {
             // 0x80 marks a B-image, and here another code image follows it.
             s.code = {{4, 1, 0x80}, {5, 1}};
         },
         "B-Image is not the last code image"},
        {"UImageWithoutB",
         [](ImPlan& s) {
             // 0x10 marks a U-image. It stands last and is refused all the same, because the plan
             // has no B-image.
             s.code = {{4, 1}, {5, 1, 0x10}};
         },
         "U-Image is not the last code image"},
        {"CodeImagePastTheDevice",
         [](ImPlan& s) {
             // Joins the small plan's code image as number 1; 60 + 5 gives the 65 in the log.
             s.code.push_back({60, 5});
         },
         "IM File Error.\n", "Code image 1 ends at block 65"},
        {"FsImagePastTheDevice",
         [](ImPlan& s) {
             // 0x04 marks a file-system image. These are counted apart from the code images, so
             // the second entry of the list is file-system image 0.
             s.code.push_back({63, 2, 0x04});
         },
         "IM File Error.\n", "File-system image 0 ends at block 65"},
        {"TooManyBootImages",
         [](ImPlan& s) {
             // The added images have no blocks, so it is their number that is refused and not
             // their place.
             s.boot.resize(103, {8, 0});
         },
         "IM File Error.\n", "103 boot images"},
        {"TooManyCodeImages",
         [](ImPlan& s) {
             s.code.resize(127, {8, 0});
         },
         "IM File Error.\n", "127 code images"},
        {"DiskOfNoBlocks",
         [](ImPlan& s) {
             s.code.push_back({30, 4, 0x04});
             // A disk takes its unprogrammed blocks, the blocks of its header and its data blocks:
             // 0 + 0 + 0 here.
             s.disks = {{{.unprogrammed = 0,
                          .tags = 1,
                          .header_bytes = 0,
                          .data_blocks = 0,
                          .first_spare = 0,
                          .table = {}}}};
         },
         "IM File Error.\n", "has no blocks"},
        {"MoreDataBlocksThanEntries",
         [](ImPlan& s) {
             s.code.push_back({30, 3, 0x04});
             // 1 + 0 + 2 = 3 blocks fit the image exactly, which leaves the single table entry for
             // two data blocks as the fault.
             s.disks = {{{.unprogrammed = 1,
                          .tags = 1,
                          .header_bytes = 0,
                          .data_blocks = 2,
                          .first_spare = 1,
                          .table = {Entry(0, 40)}}}};
         },
         "IM File Error.\n", "2 data blocks but 1 table entries"},
        {"DisksBeyondTheirImage",
         [](ImPlan& s) {
             s.code.push_back({30, 3, 0x04});
             // One header byte takes a whole block, so the disk needs 1 + 1 + 2 = 4 blocks.
             s.disks = {{{.unprogrammed = 1,
                          .tags = 1,
                          .header_bytes = 1,
                          .data_blocks = 2,
                          .first_spare = 2,
                          .table = {Entry(0, 40), Entry(0, 41)}}}};
         },
         "IM File Error.\n", "takes 4 blocks; its file-system image 0 has 3 left"},
        // 0xFFFFFFFF + 0 + 2 is 1 in 32 bits, which would fit.
        {"DiskBlocksPast32Bits",
         [](ImPlan& s) {
             s.code.push_back({30, 1, 0x04});
             s.disks = {{{.unprogrammed = 0xFFFFFFFF,
                          .tags = 1,
                          .header_bytes = 0,
                          .data_blocks = 2,
                          .first_spare = 2,
                          .table = {Entry(0, 40), Entry(0, 41)}}}};
         },
         "IM File Error.\n", "takes 4294967297 blocks"},
    };
    return refusals;
}

using V310Refusals = testing::TestWithParam<Refusal>;

// Several faults raise the same "IM File Error." text, so the log line is checked as well to tell
// them apart.
TEST_P(V310Refusals, AreConfigurationErrors) {
    ImPlan plan = SmallPlan();
    GetParam().change(plan);
    Programmer programmer(V310Job(plan));
    EXPECT_TRUE(Raised(programmer.Run(), ERR_ALG_CONFIG, GetParam().text));
    EXPECT_TRUE(programmer.host.Logged(GetParam().logged));
}

INSTANTIATE_TEST_SUITE_P(Image, V310Refusals, testing::ValuesIn(Refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

// The size is shown as soon as it is read; the block list only once it has been read.
TEST(V310ControlInfo, EachDebugLineFollowsTheReadItShows) {
    // Both sizes are refused, which ends the run between the two reads. The line with the size (0
    // or 268435456) must be out by then, the one with the block indices must not.
    for (const uint32_t size : {0U, 0x10000000U}) {
        ImPlan plan = SmallPlan();
        plan.header.block_list_size = size;
        Programmer programmer(V310Job(plan));
        EXPECT_TRUE(Raised(programmer.Run(), ERR_ALG_CONFIG, "Invalid parameter for GetImageData.\n"));
        const std::string& console = programmer.os.console;
        EXPECT_NE(console.find(Format("m_ctrlInfo.size %u \n", size)), std::string::npos) << size;
        EXPECT_EQ(console.find("m_ctrlInfo.phyBlkIdx"), std::string::npos) << size;
    }
}

TEST(V310Device, NeedsTwoKilobytePagesAndSixtyFourSpareBytes) {
    Geometry large = kV310Device;
    large.main_bytes = 4096;
    EXPECT_TRUE(Raised(Programmer(V310Job(SmallPlan(large))).Run(), ERR_ALG_CONFIG,
                       "This BBM only support 2K page size.\n"));
    Geometry small_spare = kV310Device;
    small_spare.spare_bytes = 32;
    EXPECT_TRUE(Raised(Programmer(V310Job(SmallPlan(small_spare))).Run(), ERR_ALG_CONFIG, "needs 64"));
}

// Only image blocks are programmed, and of a disk not the blocks in front of its header.
TEST(V310Selection, HoldsTheImagesLessEachDisksLeadingBlocks) {
    // Stops short of Run: the selection has to be complete after initialization, before anything
    // is programmed.
    Programmer programmer(V310Job(LayoutPlan()));
    programmer.Load();
    programmer.Initialize();
    Blocks selected;
    for (uint32_t block = 0; block < kV310Device.blocks; ++block) {
        if (programmer.host.BlockSelGet(BLOCK_SEL_PROG, block)) selected.push_back(block);
    }
    // In ascending order, as the loop collects them. Below 22, blocks 9, 10, 11 and 19 are the
    // ones left out.
    EXPECT_EQ(selected, (Blocks{0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 15, 16, 17, 18, 20, 21}));
    EXPECT_GE(programmer.host.selection_applies, 1U);
}

// Placement

TEST(V310Placement, FollowsTheWorkedExamples) {
    ImPlan plan = SmallPlan();
    plan.boot = {{0, 4}, {4, 1}};
    plan.code = {{5, 1}, {10, 4, 0x40}};
    // Position 7 holds block 20, so code that took a position for a block number would be caught.
    plan.block_list = {0, 1, 2, 3, 4, 5, 6, 20, 21, 22, 23, 24};
    // Bad block 1 moves boot image 0 to blocks 0, 2, 3 and 4.
    Programmer programmer(V310Job(plan, {{1}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    // Boot image 1 starts behind the entry that holds block 4, code image 0 behind its reserve.
    EXPECT_TRUE(HoldsConverted(programmer, 1, {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}, 2));
    // 0x40 rotates an image by one block: image blocks 11 to 13 get 20 to 22, and 10, the first,
    // goes behind them to 23.
    EXPECT_TRUE(HoldsConverted(programmer, 1, {{5, 6}, {10, 23}, {11, 20}, {12, 21}, {13, 22}}, 1));
}

// Boot image 0 starts on block 1 but is placed from block 0; its reserve of 3 counts from where it
// starts in the image, so boot image 1 and the code follow at list positions 4 and 5.
TEST(V310Placement, BootImage0sReserveCountsFromItsOwnStart) {
    ImPlan plan = SmallPlan();
    plan.boot = {{1, 2, 0, 3}, {5, 1}};
    plan.code = {{7, 1}};
    Programmer programmer(V310Job(plan));
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(HoldsConverted(programmer, 1, {{1, 0}, {2, 1}, {5, 4}}, 2));
    EXPECT_TRUE(HoldsConverted(programmer, 1, {{7, 5}}, 1));
    // Blocks 2 and 3 stay free: the image fills positions 0 and 1, while the reserve runs up to 1
    // + 3 = 4.
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 4, 5}));
}

TEST(V310Placement, TakesTheLastSpareOfADiskButNoMore) {
    const ImPlan plan = LayoutPlan();
    {
        // The empty list is socket 1's. On socket 2 bad block 53 sends image block 12 to the spare
        // 55.
        Programmer last(V310Job(plan, {{}, {53}}));
        ASSERT_TRUE(AllPass(last.Run()));
        EXPECT_EQ(last.Chip(2).Page(55, 0), DevicePage(last, 12, 0, true));
    }
    // With 55 bad as well socket 2 has no spare left, and socket 1 must still pass.
    Programmer none(V310Job(plan, {{}, {53, 55}}));
    EXPECT_TRUE(OnlyFail(none.Run(), {2}));
    EXPECT_TRUE(none.host.Logged("Not enough blocks on SKT 2 \n"));
}

// A fault that shows only together with bad blocks. The change is made to the image that socket 1
// uses too, so it must leave a socket without bad blocks passing; `bad` goes to socket 2.
struct SocketFault {
    const char* name;
    void (*change)(ImPlan& plan);
    Blocks bad;
    const char* logged;
};

const std::vector<SocketFault>& SocketFaults() {
    // Shortening the list to 14 entries leaves positions 0 to 13, which is enough until block 27
    // is bad. In the last case 0xFFFFFF is block 16777215, and bad block 51 is what makes socket 2
    // reach for that spare.
    static const std::vector<SocketFault> faults{
        // The last code image: a reserve below its size takes nothing from another.
        {"BadBlocksBeyondTheReserve",
         [](ImPlan& s) { s.code[2].reserve = 1; },
         {6, 7},
         "Not enough blocks on SKT 2"},
        {"DataSparesUsedUp", [](ImPlan&) {}, {51, 52, 54}, "Not enough blocks on SKT 2"},
        {"OffTheBlockList",
         [](ImPlan& s) { s.block_list.resize(14); },
         {27},
         "no good block in the block list"},
        {"ReplacementOffTheBlockList",
         [](ImPlan& s) { s.block_list.resize(22); },
         {22},
         "no good block in the block list"},
        // Code image 0's replacements start at list position 11, where code image 2 starts.
        {"BlockOfTwoImages",
         [](ImPlan& s) { s.code[0].start = 9; },
         {22},
         "image block 10 needs block 27, which is in use already"},
        {"SparePastTheDevice",
         [](ImPlan& s) { s.disks[0][0].table[2] = Entry(1, 0xFFFFFF); },
         {51},
         "needs block 16777215, which is past the end of the device"},
    };
    return faults;
}

using V310SocketFaults = testing::TestWithParam<SocketFault>;

TEST_P(V310SocketFaults, FailOnlyThatSocket) {
    ImPlan plan = LayoutPlan();
    GetParam().change(plan);
    Programmer programmer(V310Job(plan, {{}, GetParam().bad}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
    EXPECT_TRUE(programmer.host.Logged(GetParam().logged));
}

INSTANTIATE_TEST_SUITE_P(Placement, V310SocketFaults, testing::ValuesIn(SocketFaults()),
                         [](const auto& info) { return std::string(info.param.name); });

// The same bad blocks failed socket 2 alone above. Here no other socket is left to go on with, so
// the shortage becomes an error of the whole run.
TEST(V310Placement, AShortageOnTheLastSocketStopsThePowerUp) {
    Programmer programmer(V310Job(LayoutPlan(), {{53, 55}}));
    EXPECT_TRUE(Raised(programmer.Run(), ERR_ALG_CONFIG, "unexpected number or position of bad blocks"));
}

// Pages

TEST(V310Pages, ListAndSpacePagesLeaveOutTheUAndBImages) {
    ImPlan plan = SmallPlan();
    plan.boot = {{0, 1}};
    // The reserve of 7 gives code image 3 the list positions 5 to 11, which puts the B-image on 12
    // and 13.
    plan.code = {{20, 1}, {21, 1}, {22, 2, 0x10}, {24, 1, 0, 7}, {25, 2, 0x80}};
    plan.block_list = {0};
    // From position 1 on, position p holds block 9 + p, so code image 0 starts at position 1 on
    // block 10.
    for (uint32_t block = 10; block < 31; ++block) plan.block_list.push_back(block);
    Programmer programmer(V310Job(plan));
    ASSERT_TRUE(AllPass(programmer.Run()));

    // Page numbers, at 4 pages a block: code image 1 at position 2 has pages 8 to 11, and image 3
    // with its reserve has 20 to 47. Image 3's entry comes right behind image 1's, with no gap for
    // the U-image.
    const ByteVector list = WithWords(ImagePage(programmer, 20, 2),
                                      {{20, 0}, {24, 1}, {28, 1}, {52, 8}, {56, 11}, {84, 20}, {88, 47}});
    EXPECT_EQ(programmer.Chip(1).Page(10, 2), OnDevice(list, true, 2112));
    // List positions: the first, the last used and the last reserved one, so 2, 2, 2 for image 1
    // and 5, 5, 11 for image 3. The U- and B-image have just a first and last position, 3 and 4,
    // then 12 and 13, from byte 128 on.
    ByteVector space = WithWords(
        ImagePage(programmer, 20, 3),
        {{8, 2}, {12, 2}, {16, 2}, {32, 5}, {36, 5}, {40, 11}, {128, 3}, {132, 4}, {136, 12}, {140, 13}});
    // The sum goes in last so that it covers the fields above.
    space = WithSpaceSum(space);
    EXPECT_EQ(programmer.Chip(1).Page(10, 3), OnDevice(space, true, 2112));
    // One boot image: the boot layout page's bytes 12 to 15 stay as the image has them.
    EXPECT_EQ(programmer.Chip(1).Page(0, 1),
              OnDevice(WithWords(ImagePage(programmer, 0, 1), {{16, 4}}), true, 2112));
    EXPECT_EQ(programmer.Chip(1).Page(10, 1), DevicePage(programmer, 20, 1));
}

// Entry e of the table is the list position of block start + 1 + e; behind the image there is none.
TEST(V310Pages, MappingTablesFillThePagesTheyNeed) {
    for (const uint32_t flags : {0x01U, 0x21U}) {
        SCOPED_TRACE(flags);
        ImPlan plan = SmallPlan({.blocks = 640, .pages_per_block = 4, .max_bad_blocks = 6});
        plan.boot = {{0, 1}};
        plan.code = {{1, 1}, {2, 600, flags}};
        plan.block_list.resize(640);
        std::iota(plan.block_list.begin(), plan.block_list.end(), 0);
        Programmer programmer(V310Job(plan));
        ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram})));
        // With 0x20 set the image's page 0 stays as it is and the table starts one page later.
        const uint32_t first = flags == 0x21 ? 1 : 0;
        std::vector<std::pair<uint32_t, uint32_t>> words0, words1;
        // A page takes 2048 / 4 = 512 entries, and the other 88 of the 600 go to the next one. The
        // image starts on block 2, so entry 0 is 3 and entry 598 is 601, its last block; entry 599
        // has no block to name.
        for (uint32_t w = 0; w < 512; ++w) words0.emplace_back(4 * w, 3 + w);
        for (uint32_t w = 0; w < 88; ++w) words1.emplace_back(4 * w, w < 87 ? 515 + w : kNoBlock);
        const sim::NandChip& chip = programmer.Chip(1);
        EXPECT_EQ(chip.Page(2, first),
                  OnDevice(WithWords(ImagePage(programmer, 2, first), words0), true, 2112));
        EXPECT_EQ(chip.Page(2, first + 1),
                  OnDevice(WithWords(ImagePage(programmer, 2, first + 1), words1), true, 2112));
        EXPECT_EQ(chip.Page(2, first + 2), DevicePage(programmer, 2, first + 2));
        if (first == 1) {
            EXPECT_EQ(chip.Page(2, 0), DevicePage(programmer, 2, 0));
        }
    }
}

// Without code images the first table entry is a file system's, whose first block has no control pages.
TEST(V310Pages, NoControlPagesWithoutCodeImages) {
    ImPlan plan = SmallPlan();
    plan.code = {{5, 2, 0x04}};
    // The disk's table, not the block list, places the image: block 5 goes to 30. By list position
    // it would follow the boot images on block 3.
    plan.disks = {{{.unprogrammed = 0,
                    .tags = 1,
                    .header_bytes = 0,
                    .data_blocks = 2,
                    .first_spare = 2,
                    .table = {Entry(0, 30), Entry(0, 31)}}}};
    Programmer programmer(V310Job(plan));
    ASSERT_TRUE(AllPass(programmer.Run()));
    // Pages 0, 2 and 3 are the ones that get new fields in the first block of a code image.
    for (uint32_t page = 0; page < 4; ++page)
        EXPECT_EQ(programmer.Chip(1).Page(30, page), DevicePage(programmer, 5, page));
}

TEST(V310Pages, WideSparesStayErasedBehindTheSectors) {
    Geometry wide = kV310Device;
    wide.spare_bytes = 128;
    Programmer programmer(V310Job(SmallPlan(wide)));
    ASSERT_TRUE(AllPass(programmer.Run()));
    const ByteVector cbr = WithWords(ImagePage(programmer, 4, 0), {{64, 3}});
    // 2176 is 2048 + 128. The word at byte 64 is 3, the list position where code image 0 starts.
    EXPECT_EQ(programmer.Chip(1).Page(3, 0), OnDevice(cbr, true, 2176));
    EXPECT_EQ(programmer.Chip(1).Page(3, 1), DevicePage(programmer, 4, 1));
}

// The fields and codes go into pages in 8-bit order, which the device then gets exchanged.
TEST(V310Pages, SixteenBitDevicesGetEveryPairExchanged) {
    Programmer programmer(V310Job(SmallPlan(With16Bits(kV310Device)), {{1}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    // Fields are patched in and codes worked out in 8-bit order, and only the finished page is
    // exchanged again. Codes taken over the exchanged bytes would differ.
    const auto in_8_bits = [&](uint32_t logical, uint32_t page) {
        return PairsSwapped(ImagePage(programmer, logical, page));
    };
    // Bad block 1 moves boot image 1 to block 3 and the code to block 4, so the pages are 3 * 4 =
    // 12 and 4 * 4 = 16, each entered twice.
    EXPECT_EQ(programmer.Chip(1).Page(0, 1),
              PairsSwapped(OnDevice(WithWords(in_8_bits(0, 1), {{12, 12}, {16, 16}, {28, 12}, {32, 16}}),
                                    true, 2112)));
    EXPECT_EQ(programmer.Chip(1).Page(2, 1), PairsSwapped(OnDevice(in_8_bits(1, 1), false, 2112)));
    EXPECT_EQ(programmer.Chip(1).Page(4, 0),
              PairsSwapped(OnDevice(WithWords(in_8_bits(4, 0), {{64, 4}}), true, 2112)));
}

}  // namespace
}  // namespace test::v310
