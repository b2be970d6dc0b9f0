/*
 * Covers several small skip schemes that differ from the plain one in a single rule, such as a
 * range that must be good, pages that are withheld or a list of limited length. Most tests build a
 * job with bad blocks per socket, run it and check the failing sockets and the chip's contents.
 * One test builds its scheme directly and calls its spare area check on buffers made by hand.
 */
#include "bbm/skip/BBMgr_EMP_SDKR2A.h"
#include "tests/bbm/skip/SkipSupport.h"

namespace test::skip {
namespace {

TEST(GoodRange, ABadBlockInTheRangeFailsItsSocketWithItsAddress) {
    Programmer programmer(FullJob(0x58, LargePageDevice(16, 3, 2), {{10}, {9}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
    ASSERT_EQ(programmer.host.reports.size(), 1U);
    const sim::Report report = programmer.host.reports[0];
    // The socket mask has bit 2 set for socket 2. A block is two pages of 2,048 main bytes, so
    // block 9 starts at 9 * 4096.
    EXPECT_EQ(std::tuple(report.op, report.sockets, report.address, report.data),
              std::tuple(AlgorithmTypes::READ, 0x04U, 9U * 4096 + 2048, 0));
    EXPECT_NE(programmer.os.console.find("badblk#9 found within the block#0~#9 is not"), std::string::npos);
}

TEST(GoodRange, TheSettingsGiveItsEnds) {
    const Geometry device = LargePageDevice(16, 3, 2);
    // Start 5 and count 3 make the range 5 to 7. Bad blocks 4 and 8 lie just outside it and pass,
    // while 5 and 7 are its two ends and fail.
    EXPECT_TRUE(
        OnlyFail(Programmer(FullJob(0x5E, device, {{4, 8}, {5}, {7}}, GoodArea(5, 3))).Run(), {2, 3}));
    // A count of 0 is an empty range, so even a bad start block passes. With a count of 1 the only
    // socket is refused, and that ends the whole job.
    EXPECT_TRUE(AllPass(Programmer(FullJob(0x5E, device, {{5}}, GoodArea(5, 0))).Run()));
    EXPECT_TRUE(
        Raised(Programmer(FullJob(0x5E, device, {{5}}, GoodArea(5, 1))).Run(), 553, "ReportBadBlock"));
}

// A spare area of 64 words is all that the scheme asks for; the bad blocks' mark needs 2,048 main
// words, and a job that could never write it is refused before the chips are erased.
TEST(GoodRange, InventecRefusesPagesWithoutRoomForTheMarkBeforeErasing) {
    constexpr Geometry kDevice{.blocks = 16,
                               .pages_per_block = 2,
                               .main_bytes = 4096,
                               .spare_bytes = 64,
                               .max_bad_blocks = 3,
                               .image_blocks = 2};
    Programmer programmer(FullJob(0x58, kDevice, {{12}}));
    const Outcome outcome = programmer.Run();
    EXPECT_TRUE(Raised(outcome, 552, "MarkBadBlock() can only run with large page device!", 6918));
    EXPECT_EQ(outcome.failed.at(1).step, "initialize");
}

TEST(Block0Only, SelectsBlock0AndLeavesTheLastBlockToTheHost) {
    Programmer programmer(FullJob(0xD1, kSmallPages, {{}, {1, 2, 3, 4}}));
    // The scheme overrides this choice: block 5 is not written and block 0 is.
    SelectOnly(programmer, {5});
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
    EXPECT_TRUE(HoldsOnly(programmer, 1, {0}));
    EXPECT_EQ(Deselected(programmer, BLOCK_SEL_ERASE), Blocks{});
}

TEST(Emp, NeedsBlocks0And1) {
    Programmer programmer(FullJob(0x92, LargePageDevice(16, 3, 2), {{1}, {0, 1}, {2}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {1, 2}));
    // These messages count the sockets from the other end, so socket 1 is DUT4 and socket 2 is
    // DUT3.
    for (const char* line : {"\tIFBS block of DUT4\tis bad\n", "\tMBBS block of DUT3\tis bad\n",
                             "\tIFBS block of DUT3\tis bad\n"})
        EXPECT_TRUE(programmer.host.Logged(line)) << line;
    EXPECT_EQ(programmer.host.reports.size(), 4U);
    EXPECT_EQ(programmer.host.reports.back().data, 0);
}

TEST(Emp, ComparesTheCodesOfAllFourSectors) {
    const Programmer for_the_console(Job{});
    ByteVector main = Filled(2048, 0);
    // The first byte of the second 512-byte sector and the last byte of the fourth are set, so a
    // check that looked at the first sector alone would not do. The damage below, at byte 2000, is
    // in the fourth sector too.
    main[512] = 0x01;
    main[2047] = 0x08;
    const ByteVector spare = PageWith(64, {{14, "AA AA AA"}, {20, "55 55 95"}});
    for (const uint8_t width : {8, 16}) {
        BadBlockMgr::BB_SCHEME_PARAMS params{};
        params.data_width = width;
        const BBMgr_EMP_SDKR2A scheme(params, 0);
        const auto on_bus = [&](const ByteVector& bytes) {
            return width == 16 ? PairsSwapped(bytes) : bytes;
        };
        EXPECT_TRUE(scheme.CompareSpareValue(on_bus(main), on_bus(spare)));
        ByteVector damaged = main;
        damaged[2000] = 0x10;
        EXPECT_FALSE(scheme.CompareSpareValue(on_bus(damaged), on_bus(spare)));
    }
}

TEST(Mlc, WithholdsPages126And127ButReadsThem) {
    for (const uint32_t scheme : {0x62, 0x8A}) {
        Programmer programmer(FullJob(scheme, SmallPageDevice(4, 1, 1, 128)));
        ASSERT_TRUE(AllPass(programmer.Run()));
        EXPECT_EQ(programmer.Chip(1).programs, scheme == 0x62 ? 122U : 120U);
        ASSERT_TRUE(AllPass(programmer.Run({Operation::kRead})));
        EXPECT_FALSE(IsBlank(ImagePage(programmer, 0, 125)));
        // The image held a pattern in these pages before the read, so finding them blank shows
        // that the read visited them and brought back the chip's unprogrammed pages.
        for (const uint32_t page : {4, 126, 127}) EXPECT_TRUE(IsBlank(ImagePage(programmer, 0, page)));
    }
}

TEST(Mlc, Mlc3DoesNotProgramBlankPagesButVerifiesThem) {
    const Geometry device = SmallPageDevice(4, 1, 1, 4);
    Job job = SchemeJob(0x8B, device, 0, {{}, {}});
    PageIn(job.image, device, 0, 2).back() = 0x7F;
    // Socket 2 has a flipped bit in page 3, which is blank in the image. It can fail only if the
    // verify reads that page, although page 2 is the single page programmed.
    job.sockets[1].faults.flipped_bits = {{0, 3, 100, 0}};
    Programmer programmer(job);
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
    EXPECT_EQ(programmer.Chip(1).programs, 1U);
    EXPECT_TRUE(HoldsOnly(programmer, 1, {0}));
}

TEST(HccEffs, TheListHolds1019Blocks) {
    Programmer programmer(
        FullJob(0xA6, LargePageDevice(1030, 1025, 1), {BlocksFrom(1, 1019), BlocksFrom(1, 1020)}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
    // Block 1019 is 0x03FB, low byte first. This last entry fills bytes 2046 and 2047, the end of
    // the main area, so the byte after it must still be blank.
    EXPECT_EQ(BytesAt(programmer.Chip(1).Page(0, 1), 2046, 3), Hex("FB 03 FF"));
}

}  // namespace
}  // namespace test::skip
