#include <numeric>

#include "bbm/mediatek/WspSpareCode.h"
#include "tests/bbm/mediatek/WspMtdMpJobs.h"

namespace test::wsp {
namespace {

ByteVector RandomBytes(size_t count, uint32_t seed) {
    ByteVector bytes(count);
    for (uint8_t& byte : bytes) {
        seed = seed * 1103515245 + 12345;
        byte = seed >> 16;
    }
    return bytes;
}

// The spare code

TEST(WspSpareCode, PutsEightCodesBehindEachChunksFirstEightBytes) {
    struct Case {
        const char* name;
        ByteVector data;
        ByteVector codes;  // spare bytes 8 to 15 of the four chunks
    };
    ByteVector abc = Filled(2048, 0);
    std::ranges::copy(ByteVector{'a', 'b', 'c'}, abc.begin());
    const Case cases[] = {
        {"abc", abc, Joined(Hex("0B 00 0B 00 00 00 00 00"), Filled(24, 0))},
        {"erased", Filled(2048), Filled(32, 0)},
    };
    for (const Case& c : cases) {
        ByteVector spare = Filled(64, 0xA5);
        UpdateECCLargeBlk(c.data, spare);
        for (uint32_t chunk = 0; chunk < 4; ++chunk) {
            EXPECT_EQ(BytesAt(spare, 16 * chunk, 8), Filled(8, 0xA5)) << c.name;
            EXPECT_EQ(BytesAt(spare, 16 * chunk + 8, 8), BytesAt(c.codes, 8 * chunk, 8)) << c.name;
        }
    }
}

TEST(WspSpareCode, MatchesTheParitiesCountedBitByBit) {
    const ByteVector data = RandomBytes(2048, 7);
    ByteVector page = data;
    page.resize(2048 + 64, kErased);
    ByteVector spare = Filled(64);
    UpdateECCLargeBlk(data, spare);
    EXPECT_EQ(BytesAt(WithWspSpareCode(page, 2048), 2048, 64), spare);

    const RunParities expected = ParitiesOfRun(ConstBytes(data).first(256));
    for (uint32_t j = 0; j < 11; ++j) {
        EXPECT_EQ(calculate_ecc1(data, 1U << j), (expected.set >> j & 1) != 0) << "bit " << j;
        EXPECT_EQ(calculate_ecc2(data, 1U << j), (expected.clear >> j & 1) != 0) << "bit " << j;
    }
}

// The tables

// 412 blocks of small pages: data 0 to 149, and a table of 260 bytes, which fills page 4 and begins
// page 5.
constexpr Geometry kSmallDevice{
    .blocks = 412, .pages_per_block = 6, .main_bytes = 512, .spare_bytes = 16, .max_bad_blocks = 260};

TEST(Wsp, ALongTableContinuesOnTheNextPageAndSmallPagesKeepTheirSpare) {
    Blocks many(131);
    std::iota(many.begin(), many.end(), 1);
    Programmer programmer(WspJob(kSmallDevice, 260, 20, {{}, Blocks(many.begin(), many.end() - 1), many}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {3}));
    EXPECT_TRUE(
        programmer.host.Logged("DUT2: 131 bad data blocks, the bad block table holds 130: no room "
                               "for block 131"));

    ByteVector first;
    for (uint32_t block = 1; block <= 128; ++block) first.insert(first.end(), {uint8_t(block), 0});
    const auto& chip = programmer.Chip(2);
    EXPECT_EQ(chip.Page(411, 4), WithBytesAt(ImagePage(programmer, 411, 4), 0, first));
    EXPECT_EQ(chip.Page(411, 5), WithBytesAt(ImagePage(programmer, 411, 5), 0, Hex("81 00 82 00")));
    // Replacements 150 to 279; the next one is 280.
    EXPECT_EQ(chip.Page(410, 0), WithBytesAt(ImagePage(programmer, 410, 0), 12, Hex("18 01")));
    EXPECT_TRUE(HoldsBlock(programmer, 2, 279, 130));
    // Blocks 1 to 130 are bad: bits 1 to 7 of byte 0, bytes 1 to 15, bits 0 to 2 of byte 16.
    const ByteVector mask = Joined(Joined(Hex("01"), Filled(15, 0)), Hex("F8 FF FF FF"));
    EXPECT_EQ(chip.Page(411, 3), WithBytesAt(ImagePage(programmer, 411, 3), 0, mask));
}

TEST(Wsp, RefusesASocketWhoseBadBlocksTheTablesCannotHold) {
    struct Case {
        uint32_t mask_size;
        Blocks bad;
        const char* refusal;  // null: the socket passes
    };
    const Case cases[] = {
        {6, {1, 2, 3, 4}, "DUT3: 4 bad data blocks, the bad block table holds 3: no room for block 4"},
        {4, {35}, "DUT3: bad block 35 lies beyond the bit mask table of 4 bytes"},
        // A mask too short for the data blocks is no fault while their bad ones fit it.
        {4, {5, 44}, nullptr},
    };
    for (const Case& c : cases) {
        Programmer programmer(WspJob(kWspDevice, 6, c.mask_size, {{}, c.bad}));
        const Outcome outcome = programmer.Run();
        if (c.refusal == nullptr) {
            EXPECT_TRUE(AllPass(outcome));
            EXPECT_EQ(programmer.Chip(2).Page(47, 3), WspTablePage(programmer, 47, 3, 0, Hex("DF FF FF FF")));
            continue;
        }
        EXPECT_TRUE(OnlyFail(outcome, {2})) << c.refusal;
        EXPECT_TRUE(programmer.host.Logged(c.refusal)) << c.refusal;
    }
}

TEST(Wsp, TheTableBlocksAreSelectedAndTheRestOfTheReservedAreaIsNot) {
    Programmer programmer(WspJob(kWspDevice, 6, 6, {{}, {5}}));
    for (const uint32_t block : {7, 41, 46}) programmer.host.BlockSelSet(BLOCK_SEL_PROG, block, false);
    ASSERT_TRUE(AllPass(programmer.Run()));
    // The host's choice below the reserved area stands.
    const Blocks unselected{7, 40, 41, 42, 43, 44, 45};
    for (uint32_t block = 0; block < 48; ++block) {
        const bool selected = std::ranges::count(unselected, block) == 0;
        EXPECT_EQ(programmer.host.BlockSelGet(BLOCK_SEL_PROG, block), selected) << "block " << block;
        EXPECT_EQ(!programmer.Chip(1).IsErased(block), selected) << "block " << block;
    }
    EXPECT_TRUE(HoldsBlock(programmer, 2, 40, 5));
}

TEST(Wsp, RefusesALayoutThatTheDeviceCannotHold) {
    struct Case {
        Geometry device;
        uint32_t table_size;
        uint32_t mask_size;
        const char* text;
    };
    Geometry shorter = kWspDevice;
    shorter.image_blocks = 47;
    Geometry longer = kWspDevice;
    longer.image_blocks = 49;
    Geometry four_pages = kWspDevice;
    four_pages.pages_per_block = 4;
    Geometry kilobyte_pages = kWspDevice;
    kilobyte_pages.main_bytes = 1024;
    kilobyte_pages.spare_bytes = 32;
    const Case cases[] = {
        {shorter, 6, 6, "The image has 47 blocks; it must cover all 48 blocks of the device"},
        {longer, 6, 6, "Image blks exceed device blks"},
        {kWspDevice, 46, 6, "UBA start block is in RBA area."},
        {kWspDevice, 100, 6, "UBA start block is in RBA area."},
        {kWspDevice, 6, 2049, "Bit Mask Table Size 2049 exceeds the main area of a page, 2048 bytes"},
        {four_pages, 6, 6, "Bad Block Table Size 6 needs pages 4 to 4 of a block; a block has 4 pages"},
        {kilobyte_pages, 6, 6, "Pages of 1024 main and 32 spare bytes cannot hold the table pages' code"},
    };
    for (const Case& c : cases) {
        Programmer programmer(WspJob(c.device, c.table_size, c.mask_size));
        EXPECT_TRUE(Raised(programmer.Run(), 553, c.text)) << c.text;
    }
    Job job = WspJob(kWspDevice, 6, 6);
    job.settings.erase("Bit Mask Table Size");
    EXPECT_TRUE(Raised(Programmer(job).Run(), 553, "Missing parameter: Bit Mask Table Size"));

    // Block numbers in the tables are 16 bits wide. The layout is refused before any image is read,
    // so a device one block past their reach needs only a token image.
    Geometry past_the_tables = kWspDevice;
    past_the_tables.blocks = 0x10001;
    Job huge = SchemeJob(kWsp, past_the_tables, 1);
    huge.settings.insert({{"Bad Block Table Size", 6}, {"Bit Mask Table Size", 6}});
    EXPECT_TRUE(Raised(Programmer(huge).Run(), 553,
                       "The device has 65537 blocks; the tables hold block numbers up to 65535"));

    Programmer programmer(WspJob(kWspDevice, 100, 6));
    programmer.Run();
    EXPECT_TRUE(
        programmer.host.Logged("Bad Block Table Size 100 leaves no data blocks on a device of 48 blocks; "
                               "at most 45 fit"));
}

}  // namespace
}  // namespace test::wsp
