// The job table of the partition schemes that write tables.
#include "bbm/ecc/Crc.h"
#include "bbm/ecc/Hamming.h"
#include "tests/bbm/partition/TableSchemes.h"
#include "tests/support/SchemeJobs.h"

namespace test::tables {
namespace {

constexpr Geometry kTwoLargePages{.blocks = 16, .pages_per_block = 2, .max_bad_blocks = 4};

Geometry WithWidth(Geometry device, uint32_t bus_width) {
    device.bus_width = bus_width;
    return device;
}

// From the order of a format to that of the job's device, and back.
ByteVector BusOrder(Programmer& programmer, const ByteVector& page) {
    return programmer.Shape().bus_width == 16 ? PairsSwapped(page) : page;
}

// Mixed style

// One partition of each style. The second has no padding, so image block 4 is the third's first.
template <uint32_t BusWidth, uint32_t MainBytes = 2048>
Job MixedStyleJob() {
    Geometry device = WithWidth(kTwoLargePages, BusWidth);
    device.main_bytes = MainBytes;
    device.spare_bytes = MainBytes / 32;
    return MixedJob(
        device,
        {{0, 1, 2, 0xFFFF0000}, {2, 6, 2, 0xFFFF0081}, {7, 9, 2, 0xFFFF0003}, {11, 15, 2, 0xFFFF0002}},
        {{}, {1, 2, 15}, {3, 4, 7, 14}});
}

void CheckMixedStyle(Programmer& programmer) {
    const auto holds_table = [&](uint32_t socket, uint32_t physical, uint32_t logical, const char* signature,
                                 const char* entries) {
        const ByteVector image = BusOrder(programmer, ImagePage(programmer, logical, 0));
        EXPECT_EQ(programmer.Chip(socket).Page(physical, 0),
                  BusOrder(programmer, MixedTablePage(image, signature, entries)));
        EXPECT_TRUE(HoldsBlock(programmer, socket, physical, logical, {0}));
    };
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 2, 3, 7, 8, 14, 15}));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {0, 1, 2, 3}));
    holds_table(1, 7, 4, "1tbB", "");
    holds_table(1, 15, 12, "Bbt0", "");

    EXPECT_EQ(WrittenBlocks(programmer, 2), (Blocks{0, 3, 4, 7, 8, 13, 14}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {3, 4}, 2));
    holds_table(2, 13, 11, "1tbB", "C3 FF FF 3F");
    holds_table(2, 14, 12, "Bbt0", "C3 FF FF 3F");

    EXPECT_EQ(WrittenBlocks(programmer, 3), (Blocks{0, 1, 2, 5, 8, 13, 15}));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {0, 1, 2, 5}));
    holds_table(3, 8, 5, "1tbB", "3F 3C FF CF");
    holds_table(3, 13, 11, "1tbB", "3F 3C FF CF");
}

// Uboot

template <const Geometry& Device, uint32_t BusWidth = 8>
Job UbootJob() {
    Job job = SchemeJob(0xB8, WithWidth(Device, BusWidth), 16, {{}, {5}, {1, 6, 11}});
    SetQmpPartitions(job, {{0, 3, 2}, {4, 15, 3}});
    return job;
}

void CheckUboot(Programmer& programmer) {
    const uint32_t chunks = programmer.Shape().main_bytes / 512;
    const std::vector<const char*> entries{"", "FF F3", "F3 CF 3F"};
    for (const uint32_t socket : {1, 2, 3}) {
        const sim::NandChip& chip = programmer.Chip(socket);
        EXPECT_EQ(chip.Page(15, 0), UbootTablePage(chunks, "Bbt0", entries[socket - 1]));
        EXPECT_EQ(chip.Page(14, 0), UbootTablePage(chunks, "1tbB", entries[socket - 1]));
        EXPECT_TRUE(IsBlank(chip.Page(14, 1)) && IsBlank(chip.Page(15, 1)));
    }
    EXPECT_EQ(WrittenBlocks(programmer, 3), (Blocks{0, 2, 4, 5, 7, 14, 15}));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {0, 2}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {4, 6, 7}, 4));
}

// Voicemate2. A block has 0x400 main bytes.

ByteVector ManagementPage(const Blocks& regions, const Blocks& areas, const Blocks& bad) {
    ByteVector page = Filled(528);
    Put(page, 0, Hex("56 6F 69 63 65 6D 61 74 65 32"));
    for (auto [offset, blocks] : {std::pair(10, regions), {128, areas}, {256, bad}}) {
        for (uint32_t& block : blocks) block *= 0x400;
        Put(page, offset, BigEndian(blocks));
    }
    for (const size_t half : {0, 128})
        Put(page, half + 124, BigEndian({ecc::tools_calculate_ecc(BytesAt(page, half, 128))}));
    return page;
}

// The addresses lie at the start of page 1. The image's parity words are 0x55555555, and stay so
// beside an address that does not move.
void PutAddresses(Job& job, uint32_t block, uint32_t parity_block, const Blocks& addresses) {
    std::ranges::copy(BigEndian(addresses), PageIn(job.image, kVoicemateDevice, block, 1).begin());
    std::ranges::copy(Filled(4 * addresses.size(), 0x55),
                      PageIn(job.image, kVoicemateDevice, parity_block, 1).begin());
}

void ExpectAddresses(const sim::NandChip& chip, uint32_t block, uint32_t parity_block,
                     const Blocks& addresses, const std::vector<bool>& moved) {
    Blocks parities;
    for (size_t n = 0; n < addresses.size(); ++n)
        parities.push_back(moved[n] ? ecc::tools_calculate_ecc(BigEndian({addresses[n]})) : 0x55555555);
    for (const auto& [physical, words] : {std::pair(block, addresses), {parity_block, parities}}) {
        ByteVector page = Filled(528);
        Put(page, 0, BigEndian(words));
        EXPECT_EQ(chip.Page(physical, 1), page) << "block " << physical;
    }
}

// The language areas start at 456, 854, 1252 and 1650.
Job Voicemate41Job() {
    Job job = VoicemateJob(0x41, {0, 1, 63, 65, 66, 79, 82, 87, 129, 385, 449, 460, 526, 2046},
                           {{}, {67}, {1, 65, 84, 129, 385, 449, 457, 461, 524, 1718}});
    PutAddresses(job, 80, 81, {82 * 0x400 + 0x10, 0x123});
    PutAddresses(job, 84, 85, {86 * 0x400 + 0x20});
    PutAddresses(job, 456, 458, {460 * 0x400 + 1, 2048 * 0x400, 100 * 0x400});
    PutAddresses(job, 457, 459, {66 * 0x400 + 2});
    PutAddresses(job, 1718, 1719, {2046 * 0x400 + 3});
    return job;
}

void CheckVoicemate41(Programmer& programmer) {
    const sim::NandChip& clean = programmer.Chip(1);
    EXPECT_EQ(clean.Page(0, 0),
              ManagementPage({1,  65, 65, 66, 68, 68, 70, 70, 72,  72,  74,  74,  76, 76,
                              78, 78, 80, 80, 84, 84, 88, 88, 129, 129, 385, 385, 449},
                             {456,  458,  524,  524,  525,  854,  854,  856,  922,  922,  923,  1252,
                              1252, 1254, 1320, 1320, 1321, 1650, 1650, 1652, 1718, 1718, 1719, 2048},
                             {}));
    EXPECT_EQ(clean.Page(65, 0), clean.Page(0, 0));
    ExpectAddresses(clean, 80, 81, {82 * 0x400 + 0x10, 82 * 0x400 + 0x123}, {false, true});
    ExpectAddresses(clean, 456, 458, {460 * 0x400 + 1, 2048 * 0x400, 128 * 0x400}, {false, false, true});

    ExpectAddresses(programmer.Chip(2), 82, 83, {84 * 0x400 + 0x10, 84 * 0x400 + 0x123}, {true, true});
    ExpectAddresses(programmer.Chip(2), 457, 459, {68 * 0x400 + 2}, {true});

    const sim::NandChip& worn = programmer.Chip(3);
    EXPECT_EQ(worn.Page(0, 0),
              ManagementPage({2,  65, 66, 67, 69, 69, 71, 71, 73,  73,  75,  75,  77, 77,
                              79, 79, 81, 85, 89, 89, 93, 93, 129, 130, 385, 386, 449},
                             {458,  462,  524,  525,  526,  854,  854,  856,  922,  922,  923,  1252,
                              1252, 1254, 1320, 1320, 1321, 1650, 1650, 1652, 1718, 1719, 1720, 2048},
                             {1, 65, 84, 129, 385, 449, 457, 461, 524, 1718}));
    EXPECT_EQ(worn.Page(66, 0), worn.Page(0, 0));
    EXPECT_TRUE(HoldsBlock(programmer, 3, 66, 65, {0}));
    for (const auto& [logical, physical] : std::map<uint32_t, uint32_t>{{1, 2},
                                                                        {63, 64},
                                                                        {66, 67},
                                                                        {79, 80},
                                                                        {82, 87},
                                                                        {87, 92},
                                                                        {129, 130},
                                                                        {385, 386},
                                                                        {449, 450},
                                                                        {460, 464},
                                                                        {526, 527},
                                                                        {2046, 2047}})
        EXPECT_TRUE(HoldsBlock(programmer, 3, physical, logical));
    ExpectAddresses(worn, 89, 90, {91 * 0x400 + 0x20}, {true});
    ExpectAddresses(worn, 458, 462, {464 * 0x400 + 1, 2048 * 0x400, 128 * 0x400}, {true, false, true});
    ExpectAddresses(worn, 1719, 1720, {2047 * 0x400 + 3}, {true});
}

// The language areas start at 524, 922 and 1320, the tail at 1718. A 16-bit bus changes no byte.
template <uint32_t BusWidth>
Job Voicemate33Job() {
    Job job = VoicemateJob(0x33, {0, 65, 66, 78, 81, 193, 449, 513, 1324, 1718, 2046},
                           {{}, {192, 2047}, {66, 83, 193, 449, 513, 1320, 1718}},
                           WithWidth(kVoicemateDevice, BusWidth));
    PutAddresses(job, 79, 80, {81 * 0x400 + 4});
    PutAddresses(job, 1320, 1322, {1718 * 0x400 + 5});
    return job;
}

void CheckVoicemate33(Programmer& programmer) {
    const sim::NandChip& worn = programmer.Chip(3);
    EXPECT_EQ(worn.Page(0, 0), ManagementPage({1,  65, 67, 69, 69, 71, 71,  73,  73,  75,  75,  77,   77,
                                               79, 79, 81, 84, 87, 87, 193, 194, 449, 450, 513, 1718, 2048},
                                              {524, 526, 592, 592, 593, 922, 922, 924, 990, 990, 991, 1320,
                                               1321, 1323, 1388, 1388, 1389, 1718},
                                              {66, 83, 193, 449, 513, 1320, 1718}));
    EXPECT_EQ(worn.Page(67, 0), worn.Page(0, 0));
    for (const auto& [logical, physical] : std::map<uint32_t, uint32_t>{{66, 68},
                                                                        {78, 80},
                                                                        {81, 86},
                                                                        {193, 194},
                                                                        {449, 450},
                                                                        {513, 514},
                                                                        {1324, 1325},
                                                                        {1718, 1719},
                                                                        {2046, 2047}})
        EXPECT_TRUE(HoldsBlock(programmer, 3, physical, logical));
    ExpectAddresses(worn, 84, 85, {86 * 0x400 + 4}, {true});
    ExpectAddresses(worn, 1321, 1323, {1719 * 0x400 + 5}, {true});
    ExpectAddresses(programmer.Chip(1), 79, 80, {81 * 0x400 + 4}, {false});
    EXPECT_EQ(WrittenBlocks(programmer, 2),
              (Blocks{0, 65, 66, 78, 79, 80, 81, 193, 449, 513, 1320, 1322, 1324, 1718, 2046}));
}

// ICERA

// Headers in 0 to 2, boot code from 3, and partitions from 9 and 13.
template <uint32_t BusWidth>
Job IceraJob() {
    constexpr Geometry kDevice{.blocks = 20, .pages_per_block = 3, .max_bad_blocks = 4, .image_blocks = 15};
    Job job = SchemeJob(0x98, WithWidth(kDevice, BusWidth), 15, {{}, {1, 10}, {4, 5, 9, 13}});
    job.settings.insert({{"ICERA: Header Copies", 3},
                         {"ICERA: Max BB in Header Area", 1},
                         {"ICERA: Boot Code Blocks", 2},
                         {"ICERA: Boot Code Copies", 2},
                         {"ICERA: Filesystem Start Block", 9},
                         {"ICERA: Filesystem 1st Partition Blocks", 2},
                         {"ICERA: Filesystem 2nd Partition Start Block", 13}});
    return job;
}

void CheckIcera(Programmer& programmer) {
    const auto holds_header = [&](uint32_t socket, uint32_t block, const Blocks& boot, const char* bits) {
        ByteVector header = ImagePage(programmer, block, 0);
        Put(header, 16, PairFields({20, block, boot[0], boot[1], boot[2], boot[3]}));
        ByteVector checksum = BigEndian({ecc::CalculateChecksumI4(BytesAt(header, 4, 56))});
        std::ranges::reverse(checksum);
        Put(header, 0, checksum);
        EXPECT_EQ(programmer.Chip(socket).Page(block, 0), BusOrder(programmer, WithIceraCodes(header, 2048)));

        ByteVector bitmap = Filled(2048, 0);
        bitmap.resize(2112, 0xFF);
        Put(bitmap, 0, Hex(bits));
        EXPECT_EQ(programmer.Chip(socket).Page(block, 1), BusOrder(programmer, WithIceraCodes(bitmap, 2048)));
        EXPECT_TRUE(HoldsBlock(programmer, socket, block, block, {0, 1}));
    };
    holds_header(1, 0, {3, 5, 7, 9}, "");
    holds_header(2, 2, {3, 5, 7, 9}, "02 04");
    holds_header(3, 1, {3, 7, 10, 12}, "30 22");
    EXPECT_EQ(WrittenBlocks(programmer, 2), (Blocks{0, 2, 3, 4, 5, 6, 9, 11, 13, 14}));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {3, 6, 7, 8}, 3));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {10, 11}, 9));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {14, 15}, 13));
}

// Skip in partitions with table

// Tables in 2 to 9, data from 10, of which the image has one pair. A 16-bit bus changes no byte.
template <uint32_t BusWidth>
Job PairsJob() {
    constexpr Geometry kDevice{.blocks = 128,
                               .pages_per_block = 2,
                               .main_bytes = 4096,
                               .spare_bytes = 128,
                               .max_bad_blocks = 5,
                               .image_blocks = 12};
    Job job =
        PairTableJob(WithWidth(kDevice, BusWidth), {.start = 2, .length = 110, .data_start = 10, .free = 16},
                     {{}, {11}, {1, 4, 5, 33, 70}});
    PageIn(job.image, kDevice, 5, 0)[4096 + 2 * 16 + 1] = 0x42;  // a spare byte that the parity covers
    return job;
}

void CheckPairs(Programmer& programmer) {
    EXPECT_EQ(WrittenBlocks(programmer, 1), BlocksFrom(2, 10));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {12, 13}, 10));
    EXPECT_EQ(WrittenBlocks(programmer, 3), (Blocks{2, 3, 6, 7, 8, 9, 10, 11, 12, 13}));

    const ByteVector data_pairs = PairFields({28, 30, 34, 36, 38, 40, 42, 44});
    for (const uint32_t logical : {4, 5}) {
        ByteVector even = ImagePage(programmer, logical, 0);
        Put(even, 12, PairFields({68, 72, 74, 76,  78,  80,  82,  84,  86,  88,  90,  92,
                                  94, 96, 98, 100, 102, 104, 106, 108, 110, 112, 114, 116}));
        Put(even, 1208, data_pairs);
        Put(even, 1804, PairFields({6}));
        Put(even, 3284, PairFields({120, 6}));
        EXPECT_EQ(programmer.Chip(3).Page(logical + 2, 0), WithBchParity(even, {0, 2, 3, 6}));

        ByteVector odd = ImagePage(programmer, logical, 1);
        Put(odd, 16, data_pairs);
        EXPECT_EQ(programmer.Chip(3).Page(logical + 2, 1), WithBchParity(odd, {0}));
    }
    EXPECT_EQ(BytesAt(programmer.Chip(1).Page(9, 0), 1208, 8), Hex("3A 00 00 00 3C 00 00 00"));
    EXPECT_EQ(BytesAt(programmer.Chip(2).Page(2, 0), 3284, 8), Hex("7C 00 00 00 02 00 00 00"));
}

// The header copies stay in place; the others carry what a bad one would have.
constexpr const char* kHeaderCopyLeftOut = "a bad header block is left out";
constexpr const char* kOwnAddresses = "the address tables are rewritten for each socket";
constexpr const char* kOwnHeaders = "the header pages carry each socket's block numbers and bad blocks";
constexpr const char* kUnskipped = "partitions of the styles that do not skip leave a bad block's data out";

const JobTable table{
    {.name = "MixedStyle", .make = MixedStyleJob<8>, .check = CheckMixedStyle, .drops_pages = kUnskipped},
    {.name = "MixedStyle16Bit",
     .make = MixedStyleJob<16>,
     .check = CheckMixedStyle,
     .drops_pages = kUnskipped},
    {.name = "MixedStyleSmallPage",
     .make = MixedStyleJob<16, 512>,
     .check = CheckMixedStyle,
     .drops_pages = kUnskipped},
    {"Uboot", UbootJob<kTwoLargePages>, CheckUboot},
    {"Uboot16Bit", UbootJob<kTwoLargePages, 16>, CheckUboot},
    {"UbootSmallPage", UbootJob<kSmallPages>, CheckUboot},
    {.name = "Voicemate2_1",
     .make = Voicemate41Job,
     .check = CheckVoicemate41,
     .reads_own_pages = kOwnAddresses},
    {.name = "Voicemate2",
     .make = Voicemate33Job<8>,
     .check = CheckVoicemate33,
     .reads_own_pages = kOwnAddresses},
    {.name = "Voicemate2_16Bit",
     .make = Voicemate33Job<16>,
     .check = CheckVoicemate33,
     .reads_own_pages = kOwnAddresses},
    {.name = "Icera",
     .make = IceraJob<8>,
     .check = CheckIcera,
     .drops_pages = kHeaderCopyLeftOut,
     .reads_own_pages = kOwnHeaders},
    {.name = "Icera16Bit",
     .make = IceraJob<16>,
     .check = CheckIcera,
     .drops_pages = kHeaderCopyLeftOut,
     .reads_own_pages = kOwnHeaders},
    {"SkipPartitionTable", PairsJob<8>, CheckPairs},
    {"SkipPartitionTable16Bit", PairsJob<16>, CheckPairs},
};

}  // namespace
}  // namespace test::tables
