// The job table of the skip schemes.
#include "tests/bbm/skip/SkipSupport.h"
#include "tests/support/SchemeJobs.h"

namespace test::skip {
namespace {

// Pairs jobs for bad-block schemes with checks of what each one leaves on the simulated chips. A
// builder fixes the scheme number, the geometry, the settings and one bad-block list for each of
// three sockets, and its check then reads the programmed chips through the Programmer. The
// expected placements are literals that follow from those lists, so a change to a builder's list,
// geometry or image size must be carried into its check. Many rows share a check, which holds
// their schemes or bus widths to the same result. The table at the end joins each builder to its
// check.
Job PalmOneJob() {
    // Only four blocks are programmed; block 300 is there to be listed.
    constexpr Geometry kDevice{.blocks = 304, .pages_per_block = 16, .max_bad_blocks = 4, .image_blocks = 4};
    // The lists belong to sockets 1, 2 and 3 in turn. Block 300 does not fit in one byte, so
    // socket 2 also shows the width and byte order of an entry.
    return SchemeJob(0x27, kDevice, 4, {{}, {7, 300}, {1, 2, 4}});
}

void CheckPalmOne(Programmer& programmer) {
    const auto list_page = [](const char* list, const char* crc) {
        ByteVector page = Filled(2112);
        std::ranges::copy(Hex(list), page.begin());
        // The second string starts at byte 2049, one past the first spare byte, which keeps its
        // fill value and is compared as well.
        std::ranges::copy(Hex(crc), page.begin() + 2049);
        return page;
    };
    EXPECT_EQ(programmer.Chip(1).Page(0, 15),
              list_page("CE FA AD BA 00 00 00 00 AF DE FE CA", "A0 25 62 C5"));
    // Socket 2 has two bad blocks, so the page carries 2, then 7 and 300 (0x12C) as four-byte
    // numbers, low byte first.
    EXPECT_EQ(programmer.Chip(2).Page(0, 15),
              list_page("CE FA AD BA 02 00 00 00 07 00 00 00 2C 01 00 00 AF DE FE CA", "15 DC A9 1B"));
    // Page 15 is excepted because the list page stands there instead of image data.
    EXPECT_TRUE(HoldsBlock(programmer, 3, 0, 0, {15}));
    // With 1, 2 and 4 bad, the good blocks after 0 are 3, 5 and 6, and they take image blocks 1 to
    // 3.
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {3, 5, 6}, 1));
}

// Techsonic

template <uint32_t Scheme, uint32_t BusWidth = 8>
Job TechsonicJob() {
    // The device needs more than 0x123 (291) blocks, because socket 2 lists that block as bad to
    // get an entry whose two bytes both count.
    Geometry device = SmallPageDevice(296, 4, 4);
    device.bus_width = BusWidth;
    return FullJob(Scheme, device, {{}, {3, 0x123}, {1, 2}});
}

// Block 0 carries the table in its first two pages, so the image starts at block 1. `head` is
// common to all sockets, while `lists` holds one ending for each.
void CheckTechsonic(Programmer& programmer, const std::string& head, const std::vector<std::string>& lists) {
    // Image blocks 0 to 3 in order of placement: socket 2 steps over bad block 3, and socket 3
    // over 1 and 2.
    const std::vector<Blocks> layouts{{1, 2, 3, 4}, {1, 2, 4, 5}, {3, 4, 5, 6}};
    for (uint32_t socket = 1; socket <= 3; ++socket) {
        const ByteVector table = PageWith(528, {{0, head + " 00 FF FF " + lists[socket - 1]}});
        EXPECT_EQ(programmer.Chip(socket).Page(0, 0), table);
        EXPECT_EQ(programmer.Chip(socket).Page(0, 1), table);
        EXPECT_TRUE(HoldsBlocks(programmer, socket, layouts[socket - 1]));
        // Besides the table and the four image blocks nothing may be written, which also covers
        // socket 2's bad block 0x123.
        EXPECT_EQ(WrittenBlocks(programmer, socket), Joined({0}, layouts[socket - 1]));
    }
}

void CheckMode4(Programmer& programmer) {
    CheckTechsonic(programmer, "4E 41 4E 44 31 32 38 4D 4D 4F 44 45 34",
                   {"01 00 00", "03 00 00 03 00 23 01", "03 00 00 01 00 02 00"});
}

void CheckMode5(Programmer& programmer) {
    // Mode 5 has one more byte than mode 4 before the first entry; the two-byte entries themselves
    // are the same.
    CheckTechsonic(programmer, "4E 41 4E 44 30 30 32 47 4D 4F 44 45 35",
                   {"01 00 00 00", "03 00 00 00 03 00 23 01", "03 00 00 00 01 00 02 00"});
}

Job Mode4OffsetJob() {
    return FullJob(0x35, SmallPageDevice(16, 3, 3), {{}, {2}, {4, 6}}, {{"device blocks offset", 3}});
}

// The offset counts good blocks, not device blocks. The image starts three good blocks after block
// 1: socket 2's bad block 2 lies below that start and still moves it from 4 to 5, and socket 3
// goes from 5 over bad block 6 to 7. Block 0 gets no table here.
void CheckMode4Offset(Programmer& programmer) {
    EXPECT_TRUE(HoldsOnly(programmer, 1, {4, 5, 6}));
    EXPECT_TRUE(HoldsOnly(programmer, 2, {5, 6, 7}));
    EXPECT_TRUE(HoldsOnly(programmer, 3, {5, 7, 8}));
}

// Plain placement: five blocks on a device of eight, three of which may be bad

const std::vector<Blocks>& PlainBadBlocks() {
    // No list touches block 0 or 1, and none is longer than the three bad blocks that the device
    // allows. Changing a list moves the result of every job that CheckPlain judges.
    static const std::vector<Blocks> bad{{}, {2, 3}, {3, 5, 6}};
    return bad;
}

template <uint32_t Scheme, uint32_t BusWidth = 8>
Job PlainJob() {
    // The image has eight blocks, more than the scheme can place, so these jobs also cover an
    // image that is cut short.
    Geometry device = LargePageDevice(8, 3, 8);
    device.bus_width = BusWidth;
    return FullJob(Scheme, device, PlainBadBlocks());
}

// Three blocks are held back for bad ones even on socket 1, which has none: it stops after block 4
// though 5 to 7 are good. Socket 3 uses the whole reserve and ends on block 7.
void CheckPlain(Programmer& programmer) {
    EXPECT_TRUE(HoldsOnly(programmer, 1, {0, 1, 2, 3, 4}));
    EXPECT_TRUE(HoldsOnly(programmer, 2, {0, 1, 4, 5, 6}));
    EXPECT_TRUE(HoldsOnly(programmer, 3, {0, 1, 2, 4, 7}));
}

template <uint32_t BusWidth>
Job BBMarkJob() {
    Job job = PlainJob<0x3C, BusWidth>();
    job.settings.insert({{"Bad Block Marker Offset", 7}, {"Bad Block Mark Masks", 2}});
    return job;
}

// CheckPlain judges this job too, so the required area must not change the placement.
Job RequiredGoodJob() {
    return FullJob(0x5E, LargePageDevice(8, 3, 8), PlainBadBlocks(), GoodArea(1, 1));
}

Job PrivateAreaJob() {
    // Sixteen blocks less three for bad ones would take all eight image blocks, so the stop after
    // five that CheckPlain expects comes from the setting alone.
    return FullJob(0x6B, LargePageDevice(16, 3, 8), PlainBadBlocks(), {{"Blocks of Private Area", 5}});
}

Job InventecJob() {
    return FullJob(0x58, LargePageDevice(16, 3, 12), {{}, {10}, {11, 12, 15}});
}

// Each socket takes all twelve image blocks: socket 2 skips block 10 and ends on 12, and socket 3
// skips 11 and 12 and ends on 13.
void CheckInventec(Programmer& programmer) {
    EXPECT_TRUE(HoldsOnly(programmer, 1, BlocksFrom(0, 12)));
    EXPECT_TRUE(HoldsOnly(programmer, 2, Joined(BlocksFrom(0, 10), {11, 12})));
    EXPECT_TRUE(HoldsOnly(programmer, 3, Joined(BlocksFrom(0, 11), {13})));
    // Skipped does not mean untouched: bad block 10 is programmed in its first two pages and
    // nowhere else.
    EXPECT_EQ(programmer.Chip(2).programmed_while_bad, (std::set<sim::PageNumber>{{10, 0}, {10, 1}}));
}

Job Block0OnlyJob() {
    return FullJob(0xD1, kSmallPages, {{}, {1}, {7, 15}});
}

// Block 15 gets image block 15 only on socket 1, which has no bad block. It is good on socket 2 as
// well, but one bad block elsewhere is enough to leave just block 0 written.
void CheckBlock0Only(Programmer& programmer) {
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 15}));
    EXPECT_TRUE(HoldsBlock(programmer, 1, 15, 15));
    EXPECT_TRUE(HoldsOnly(programmer, 2, {0}));
    EXPECT_TRUE(HoldsOnly(programmer, 3, {0}));
}

// MLC

template <uint32_t Scheme>
Job MlcJob() {
    return FullJob(Scheme, SmallPageDevice(8, 3, 2, 12), {{}, {1}, {1, 2}});
}

// The template arguments are page numbers within block 0: <2, 4> withholds pages 2 to 5, and <4,
// 6> pages 4 to 9, of the twelve that a block has.
template <uint32_t FirstWithheld, uint32_t Count>
void CheckMlc(Programmer& programmer) {
    const Blocks withheld = BlocksFrom(FirstWithheld, Count);
    for (uint32_t socket = 1; socket <= 3; ++socket) {
        EXPECT_TRUE(HoldsBlock(programmer, socket, 0, 0, withheld));
        // HoldsBlock passes over the withheld pages, so they need this check of their own to show
        // that they stayed blank.
        for (const uint32_t page : withheld) EXPECT_TRUE(IsBlank(programmer.Chip(socket).Page(0, page)));
        // The bad lists are none, {1} and {1, 2}, so the second image block lands on the block
        // whose number equals the socket's. It is held to be complete, with no page withheld.
        EXPECT_TRUE(HoldsBlock(programmer, socket, socket, 1));
    }
}

Job Mlc3Job() {
    Job job = PlainJob<0x8B>();
    // The page is blanked in the image before the run, and the placement must stay plain: image
    // block 2 still goes to block 2 on sockets 1 and 3 and to block 4 on socket 2.
    std::ranges::fill(PageIn(job.image, job.device->Shape(), 2, 0), kErased);
    return job;
}

// Zones

template <uint32_t Scheme>
Job ZonesJob() {
    return FullJob(Scheme, SmallPageDevice(1040, 8, 1004), {{}, {5, 1025}, {999, 1000, 1023, 1024}});
}

// The first zone gives 1001 good blocks, and the image goes on from block 1024. Socket 2 loses
// block 5 and so uses 1001 as well; socket 3 loses 999 and 1000 and runs to 1002. In the second
// zone a bad 1024 or 1025 is skipped in the same way, until all 1004 image blocks are placed.
void CheckZones(Programmer& programmer) {
    EXPECT_TRUE(HoldsOnly(programmer, 1, Joined(BlocksFrom(0, 1001), {1024, 1025, 1026})));
    EXPECT_TRUE(
        HoldsOnly(programmer, 2, Joined(Joined(BlocksFrom(0, 5), BlocksFrom(6, 996)), {1024, 1026, 1027})));
    EXPECT_TRUE(HoldsOnly(programmer, 3, Joined(BlocksFrom(0, 999), {1001, 1002, 1025, 1026, 1027})));
}

// Here the first zone gives 1000 good blocks, one fewer than in CheckZones, so four image blocks
// instead of three go to the second zone.
void CheckZones2(Programmer& programmer) {
    EXPECT_TRUE(HoldsOnly(programmer, 1, Joined(BlocksFrom(0, 1000), {1024, 1025, 1026, 1027})));
    // Only the tail is compared: bad block 5 has pushed image block 999 to block 1000, and image
    // block 1000 opens the second zone.
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {1000, 1024, 1026, 1027, 1028}, 999));
    EXPECT_TRUE(HoldsOnly(programmer, 3, Joined(BlocksFrom(0, 999), {1001, 1025, 1026, 1027, 1028})));
}

// DPS

Job DpsJob() {
    const Geometry device = LargePageDevice(16, 3, 7);
    Job job = FullJob(0x54, device, {{}, {1, 15}, {2, 11, 13}});
    // The values patched into the last image block are the ones that suit a chip without bad
    // blocks; CheckDps expects them unchanged on socket 1 and adjusted on the others.
    const Bytes page = PageIn(job.image, device, 6);
    std::ranges::copy(Hex("0A 00 00 00"), page.begin() + 52);
    std::ranges::copy(Hex("0F 00 00 00"), page.begin() + 840);
    return job;
}

// The image is split: blocks 0 to 2 fill good blocks from the bottom, and blocks 3 to 6 take the
// four highest good blocks, still in rising order. On socket 3, with 11 and 13 bad, those are 10,
// 12, 14 and 15.
void CheckDps(Programmer& programmer) {
    struct Expected {
        Blocks bottom;
        Blocks top;
        const char* block_number;
        const char* count;
        const char* last_entry;
    };
    // The count equals the socket's bad blocks (0, 2, 3), and the last entry is the highest block
    // used. The block number is where the tenth good block after block 0 lies: 10 without bad
    // blocks, 11 on socket 2, 12 on socket 3.
    const std::vector<Expected> sockets{
        {{0, 1, 2}, {12, 13, 14, 15}, "0A 00 00 00", "00 00 00 00", "0F 00 00 00"},
        {{0, 2, 3}, {11, 12, 13, 14}, "0B 00 00 00", "02 00 00 00", "0E 00 00 00"},
        {{0, 1, 3}, {10, 12, 14, 15}, "0C 00 00 00", "03 00 00 00", "0F 00 00 00"}};
    for (uint32_t socket = 1; socket <= 3; ++socket) {
        const Expected& expected = sockets[socket - 1];
        EXPECT_EQ(WrittenBlocks(programmer, socket), Joined(expected.bottom, expected.top));
        EXPECT_TRUE(HoldsBlocks(programmer, socket, expected.bottom));
        for (uint32_t n = 0; n < 4; ++n)
            EXPECT_TRUE(HoldsBlock(programmer, socket, expected.top[n], 3 + n, {0}));
        const ByteVector page = programmer.Chip(socket).Page(expected.top[3], 0);
        EXPECT_EQ(BytesAt(page, 52, 4), Hex(expected.block_number));
        EXPECT_EQ(BytesAt(page, 68, 4), Hex(expected.count));
        EXPECT_EQ(BytesAt(page, 840, 4), Hex(expected.last_entry));
    }
}

// PAN

template <uint32_t Scheme>
Job PanJob() {
    return FullJob(Scheme, SmallPageDevice(1030, 6, 4, 32), {{}, {1, 3, 1026}, {2, 500, 1023}});
}

// Good blocks keep their own image block, and only a bad one is replaced, from 1023 downwards.
// Socket 2 sends 1 to 1023 and 3 to 1022; on socket 3 block 1023 is bad itself, so 2 goes to 1022.
// Blocks 1024 to 1029 are not used for this.
void CheckPan(Programmer& programmer) {
    EXPECT_TRUE(HoldsOnly(programmer, 1, {0, 1, 2, 3}));
    EXPECT_TRUE(HoldsOnly(programmer, 2, {0, 1023, 2, 1022}));
    EXPECT_TRUE(HoldsOnly(programmer, 3, {0, 1, 1022, 3}));
}

// Read-back

template <bool Moving>
Job ReadBackJob() {
    return FullJob(0x8C, kSmallPages, {{}, {1, 6}, {8}},
                   {{"BBM RB: Move Read Blocks", Moving},
                    {"BBM RB: Read Chip Blocks From", 5},
                    {"BBM RB: Total Read Blocks", 5}});
}

template <uint32_t Shift>
void CheckReadBack(Programmer& programmer) {
    // The range is blocks 5 to 9; 6 is bad on socket 2 and 8 on socket 3, so all three sockets
    // lose both. Socket 2's bad block 1 is outside the range and has no effect.
    const Blocks good_everywhere{5, 7, 9};
    for (uint32_t socket = 1; socket <= 3; ++socket) {
        EXPECT_EQ(WrittenBlocks(programmer, socket), good_everywhere);
        for (const uint32_t block : good_everywhere)
            EXPECT_TRUE(HoldsBlock(programmer, socket, block, block - Shift));
    }
}

// HCC EFFS

template <uint32_t BusWidth>
Job HccJob() {
    Geometry device = LargePageDevice(304, 4, 3, 4);
    device.bus_width = BusWidth;
    return FullJob(0xA6, device, {{}, {5, 300}, {1, 2}});
}

// The list sits in the last of block 0's four pages, and both bus widths must produce the same
// bytes. Socket 2's entries end in 2, 5 and 300 as two-byte numbers, low byte first.
void CheckHcc(Programmer& programmer) {
    const auto list_page = [](const char* list, const char* code) {
        return PageWith(2112, {{0, "42 23 1A BB"}, {4, list}, {2052, code}, {2056, "53 74 98 78"}});
    };
    EXPECT_EQ(programmer.Chip(1).Page(0, 3), list_page("7C 8C 68 81 00 00", "D9 FF 26 00"));
    EXPECT_EQ(programmer.Chip(2).Page(0, 3), list_page("E4 F6 DF 55 02 00 05 00 2C 01", "66 00 66 00"));
    EXPECT_EQ(programmer.Chip(3).Page(0, 3), list_page("66 FB AD 73 02 00 01 00 02 00", "4E 00 4E 00"));
    EXPECT_TRUE(HoldsBlock(programmer, 3, 0, 0, {3}));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {3, 4}, 1));
}

// Partitions

template <uint32_t Scheme>
Job EfsJob() {
    return FullJob(Scheme, SmallPageDevice(16, 3, 9), {{}, {1, 2, 8}, {5, 9, 10}}, EfsSettings(3, 6, 7));
}

// Each partition skips bad blocks on its own. Socket 2 loses two blocks at the bottom, yet its
// file system still starts at block 7. Image blocks 3 to 5 belong to neither part and are not
// written.
void CheckEfs(Programmer& programmer) {
    const std::vector<Blocks> boot{{0, 1, 2}, {0, 3, 4}, {0, 1, 2}};
    const std::vector<Blocks> file_system{{7, 8, 9}, {7, 9, 10}, {7, 8, 11}};
    for (uint32_t n = 0; n < 3; ++n) {
        EXPECT_EQ(WrittenBlocks(programmer, n + 1), Joined(boot[n], file_system[n]));
        EXPECT_TRUE(HoldsBlocks(programmer, n + 1, boot[n]));
        EXPECT_TRUE(HoldsBlocks(programmer, n + 1, file_system[n], 6));
    }
}

Job PalmPartitionsJob() {
    return FullJob(0x5D, SmallPageDevice(16, 5, 16), {{}, {1, 2, 5, 9}, {4, 8, 10, 15}},
                   PalmSettings(2, 1, 5, 9));
}

// The three parts start at blocks 0, 5 and 9 and hold image blocks from those same numbers. A bad
// block shifts only its own part: on socket 2, block 5 moves the tokens to 6 and block 9 the
// system to 10. Socket 3's bad 4 and 8 lie behind the last block that a part needs, so they shift
// nothing.
void CheckPalmPartitions(Programmer& programmer) {
    const std::vector<Blocks> boot{{0, 1, 2}, {0, 3, 4}, {0, 1, 2}};
    const std::vector<Blocks> tokens{{5, 6, 7}, {6, 7, 8}, {5, 6, 7}};
    const std::vector<Blocks> os{{9, 10, 11, 12, 13}, {10, 11, 12, 13, 14}, {9, 11, 12, 13, 14}};
    for (uint32_t n = 0; n < 3; ++n) {
        EXPECT_EQ(WrittenBlocks(programmer, n + 1), Joined(Joined(boot[n], tokens[n]), os[n]));
        EXPECT_TRUE(HoldsBlocks(programmer, n + 1, boot[n]));
        EXPECT_TRUE(HoldsBlocks(programmer, n + 1, tokens[n], 5));
        EXPECT_TRUE(HoldsBlocks(programmer, n + 1, os[n], 9));
    }
}

// A row that departs from plain skipping says why: Inventec programs bad blocks, and the read-back
// rows leave out image pages.
const JobTable table{
    {"PalmOne", PalmOneJob, CheckPalmOne},
    {"Mode4", TechsonicJob<0x35>, CheckMode4},
    {"Mode4_Offset", Mode4OffsetJob, CheckMode4Offset},
    {"Mode5", TechsonicJob<0x48>, CheckMode5},
    {"Mode5_16Bit", TechsonicJob<0x48, 16>, CheckMode5},
    {"SkipBBMark", BBMarkJob<8>, CheckPlain},
    {"SkipBBMark_16Bit", BBMarkJob<16>, CheckPlain},
    {"Zones1000", ZonesJob<0x15>, CheckZones},
    {"Zones1000_2", ZonesJob<0x36>, CheckZones2},
    {.name = "Inventec",
     .make = InventecJob,
     .check = CheckInventec,
     .writes_bad_blocks = "every bad block gets the product's own mark"},
    {"RequiredGoodBlocks", RequiredGoodJob, CheckPlain},
    {"SkipDPS", DpsJob, CheckDps},
    {"PrivateArea", PrivateAreaJob, CheckPlain},
    {"Block0Only", Block0OnlyJob, CheckBlock0Only},
    {"SkipMonahansECC", PlainJob<0xC0>, CheckPlain},
    {"EmpSDKR2A", PlainJob<0x92>, CheckPlain},
    {"SkipMLC", MlcJob<0x62>, CheckMlc<2, 4>},
    {"SkipMLC2", MlcJob<0x8A>, CheckMlc<4, 6>},
    {"SkipMLC3", Mlc3Job, CheckPlain},
    {"SkipMLC4", MlcJob<0xB0>, CheckMlc<4, 6>},
    {"SkipMLC5", MlcJob<0xBA>, CheckMlc<4, 6>},
    {"PanNoMap", PanJob<0x7F>, CheckPan},
    {"PanNoMapConfig", PanJob<0xA9>, CheckPan},
    {"ThalesNavigation", PlainJob<0x17>, CheckPlain},
    {"MagellanNavigation", PlainJob<0x96>, CheckPlain},
    {"MagellanNavigation_16Bit", PlainJob<0x96, 16>, CheckPlain},
    {.name = "ReadBack",
     .make = ReadBackJob<false>,
     .check = CheckReadBack<0>,
     .drops_pages = "a block that is bad on any socket is withheld from all"},
    {.name = "ReadBack_Moving",
     .make = ReadBackJob<true>,
     .check = CheckReadBack<5>,
     .drops_pages = "a block that is bad on any socket is withheld from all"},
    {"HccEFFS", HccJob<8>, CheckHcc},
    {"HccEFFS_16Bit", HccJob<16>, CheckHcc},
    {"QualcommEFS", EfsJob<0x09>, CheckEfs},
    {"Qualcomm6280EFS", EfsJob<0x38>, CheckEfs},
    {"QualcommSkipEFS", EfsJob<0x2B>, CheckEfs},
    {"PalmMultiPartition", PalmPartitionsJob, CheckPalmPartitions},
};

}  // namespace
}  // namespace test::skip
