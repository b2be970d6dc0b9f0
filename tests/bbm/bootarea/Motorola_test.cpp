/*
 * Runs jobs of the kMotorola scheme on simulated chips and checks the two tables it stores near
 * the top of the device: a two-bit table of bad blocks and a map from bad blocks to their
 * replacements. Jobs from SchemeJob go through a Programmer, and the tests then look at stored
 * pages, block selections, logs or the raised error. Expected pages start out erased and are
 * patched at offsets worked out from the bad block numbers.
 */
#include "bbm/ecc/Hamming.h"
#include "tests/bbm/bootarea/ReplacementJobs.h"

namespace test::replacement {
namespace {

TEST(Motorola, TheMapRunsOverSeveralPagesAndEndsWithAnEmptyOne) {
    Programmer programmer(
        SchemeJob(kMotorola, {.pages_per_block = 4, .image_blocks = 45}, 0, {{100, 1030, 2003, 2047}}));
    programmer.host.BlockSelSet(BLOCK_SEL_PROG, 4, false);
    programmer.host.BlockSelSet(BLOCK_SEL_ERASE, 2008, false);
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_EQ(WrittenBlocks(programmer, 1), Consecutive(2042, 5));
    EXPECT_TRUE(programmer.host.BlockSelGet(BLOCK_SEL_ERASE, 2008));
    EXPECT_FALSE(programmer.host.BlockSelGet(BLOCK_SEL_PROG, 2008));
    EXPECT_TRUE(programmer.host.BlockSelGet(BLOCK_SEL_PROG, 2007));

    const sim::NandChip& chip = programmer.Chip(1);
    ByteVector bbt = Filled(2048);
    // Two bits per block, lowest pair first, 00 for bad. Block 100 is byte 25, pair 0 (0xFC);
    // block 1030 is byte 257, pair 2 (0xCF); blocks 2003 and 2047 are pair 3 of bytes 500 and 511
    // (0x3F).
    bbt[25] = 0xFC;
    bbt[257] = 0xCF;
    bbt[500] = bbt[511] = 0x3F;
    EXPECT_EQ(BytesAt(chip.Page(2046, 0), 0, 2048), bbt);
    EXPECT_EQ(chip.Page(2046, 1), Filled(2112));
    // A map entry takes two bytes, so a page holds 1024: entry 100 is at 200, and entry 1030 is at
    // (1030 - 1024) * 2 = 12 of the next page. Blocks 2003 and 2047 get no entry.
    EXPECT_EQ(BytesAt(chip.Page(2042, 0), 0, 2048), Patched(Filled(2048), 200, Hex("01 00")));
    EXPECT_EQ(BytesAt(chip.Page(2042, 1), 0, 2050), Patched(Filled(2050), 12, Hex("02 00")));
    // This page has no entries but is still programmed: its zero codes tell it from the erased
    // page 3.
    EXPECT_EQ(chip.Page(2042, 2), Patched(Filled(2112), 2088, Filled(12, 0)));
    EXPECT_EQ(chip.Page(2042, 3), Filled(2112));
}

// With 14 image blocks the tables are 6 to 10, and 11 and 12 have no place.
TEST(Motorola, FailsOnDataBehindTheTables) {
    Geometry device = kLargePages;
    device.image_blocks = 14;
    EXPECT_TRUE(AllPass(Programmer(SchemeJob(kMotorola, device, 11)).Run()));
    EXPECT_TRUE(OnlyFail(Programmer(SchemeJob(kMotorola, device, 12)).Run(), {1}));
}

// On a 16-bit device a table page, its check codes included, is stored with the bytes of every pair
// exchanged. Block 100 is replaced by the pool's first block, so the map's entry 100 is 1.
TEST(Motorola, A16BitTablePageHasItsCodesInBusOrderToo) {
    Programmer programmer(SchemeJob(kMotorola, With16Bits({.pages_per_block = 4, .image_blocks = 45}), 0,
                                    {{100, 1030, 2003, 2047}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    ByteVector page = Patched(Filled(2112), 200, Hex("01 00"));
    page = Patched(page, 2088, Filled(12, 0));
    // The codes are computed over the unswapped bytes, so the exchange of pairs must come last.
    // Entry 100 lies in the first 512 bytes; the codes of the other three sectors stay 0.
    page = PairsSwapped(Patched(page, 2088, ecc::ECC_Hamming_3BYTE(BytesAt(page, 0, 512), 1)));
    const ByteVector stored = programmer.Chip(1).Page(2042, 0);
    EXPECT_EQ(BytesAt(stored, 0, 2048), BytesAt(page, 0, 2048));
    EXPECT_EQ(BytesAt(stored, 2088, 12), BytesAt(page, 2088, 12));
}

TEST(Motorola, ASpecialMarkMustAccompanyTheFactoryMark) {
    Job job = SchemeJob(kMotorola, kLargePages, 1);
    job.settings.insert({{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 7}});
    Programmer programmer(job);
    // Block 2 gets the factory mark alone, block 4 the special mark alone, and block 3 both.
    for (const uint32_t block : {2, 3}) programmer.Chip(1).SetByte({block, 3}, 2048, 0);
    for (const uint32_t block : {3, 4}) programmer.Chip(1).SetByte({block, 3}, 2055, 0);
    ASSERT_TRUE(AllPass(programmer.Run({})));
    EXPECT_TRUE(programmer.host.Logged("Skt1 bad blocks= < 1> 3,"));
}

TEST(Motorola, RejectsDevicesThatCannotHoldTheTables) {
    const auto run = [](const Geometry& device) {
        return Programmer(SchemeJob(kMotorola, device, 0)).Run({});
    };
    EXPECT_TRUE(Raised(run(kSmallPages), 553, "at least 47"));
    EXPECT_TRUE(Raised(run({.blocks = 64, .main_bytes = 4096}), 553, "at least 68"));
    EXPECT_TRUE(Raised(run({.blocks = 64, .image_blocks = 65}), 553, "Image blks exceed device blks"));
    EXPECT_TRUE(Raised(run({.blocks = 64, .image_blocks = 44}), 553, "The image has 44 blocks"));
    EXPECT_TRUE(Raised(run({.blocks = 400, .main_bytes = 512}), 553, "a multiple of 256"));
    EXPECT_TRUE(Raised(run({.blocks = 4096, .pages_per_block = 2}), 553, "at least 4"));
    // At two bits a block, 8193 blocks need 2049 bytes, one more than the 2048 of a page.
    EXPECT_TRUE(Raised(run({.blocks = 8193}), 553, "BBM table is larger than one block"));
}

}  // namespace
}  // namespace test::replacement
