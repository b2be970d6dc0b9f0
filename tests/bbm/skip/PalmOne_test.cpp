#include "tests/bbm/skip/SkipSupport.h"

namespace test::skip {
namespace {

constexpr uint32_t kPalmOne = 0x27;
constexpr Geometry kDevice{.blocks = 140,
                           .pages_per_block = 16,
                           .main_bytes = 512,
                           .spare_bytes = 16,
                           .max_bad_blocks = 130,
                           .image_blocks = 2};

TEST(PalmOne, SmallPagesKeepTheCrcClearOfTheFactoryMark) {
    Programmer programmer(SchemeJob(kPalmOne, kDevice, 2));
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_EQ(BytesAt(programmer.Chip(1).Page(0, 15), 512, 6), Hex("B4 03 B6 3E FF FF"));
}

TEST(PalmOne, RefusesThreeEarlyBadBlocksAndAListThatDoesNotFit) {
    Programmer programmer(
        SchemeJob(kPalmOne, kDevice, 2, {{1, 2, 3}, BlocksFrom(4, 125), BlocksFrom(4, 126)}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {1, 3}));
    EXPECT_TRUE(programmer.host.Logged("Too many early bad blocks on Skt1"));
    EXPECT_EQ(BytesAt(programmer.Chip(2).Page(0, 15), 504, 8), Hex("80 00 00 00 AF DE FE CA"));
}

// The loader's rule is checked even on a socket that the base rules have refused, and each early bad
// block too many is a report of its own.
TEST(PalmOne, ReportsEachEarlyBadBlockTooManyAfterTheBaseRules) {
    Programmer programmer(SchemeJob(kPalmOne, kDevice, 2, {{0, 1, 2, 3}, {}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {1}));
    const std::vector<std::string> expected{"Block 0 is bad on Skt1", "Too many early bad blocks on Skt1",
                                            "Too many early bad blocks on Skt1"};
    const auto& log = programmer.host.log;
    const auto first = std::ranges::find(log, expected[0]);
    ASSERT_GE(std::distance(first, log.end()), 3);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), first));
    EXPECT_EQ(programmer.host.reports.size(), 3U);
}

// N counts bus words, and the loader takes them for bytes: on a 16-bit bus with 1,024 words the CRC
// covers bytes 0 to 1023 and stands at 1024. The rest of the page, spare area included, is blank.
TEST(PalmOne, A16BitDeviceGetsAListOfHalfAPage) {
    constexpr Geometry kWide{
        .blocks = 32, .pages_per_block = 16, .bus_width = 16, .max_bad_blocks = 3, .image_blocks = 2};
    Programmer programmer(SchemeJob(kPalmOne, kWide, 2, {{5}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_EQ(
        programmer.Chip(1).Page(0, 15),
        PageWith(2112, {{0, "CE FA AD BA 01 00 00 00 05 00 00 00 AF DE FE CA"}, {1024, "EF 25 1D 86"}}));
    EXPECT_TRUE(HoldsBlock(programmer, 1, 0, 0, {15}));
}

TEST(PalmOne, NeedsAPage15) {
    EXPECT_TRUE(Raised(Programmer(SchemeJob(kPalmOne, kLargePages, 2)).Run(), 553, "at least 16"));
}

}  // namespace
}  // namespace test::skip
