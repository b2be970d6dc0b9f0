/*
 * Tests two schemes that divide the device into zones of 1,024 blocks and skip bad blocks within
 * each zone, so a bad block shifts only the data behind it in its own zone. They differ in how
 * many image blocks the first zone takes and in when too many bad blocks refuse a socket.
 */
#include "tests/bbm/skip/SkipSupport.h"

namespace test::skip {
namespace {

constexpr uint32_t kWithBlock0 = 0x15;
constexpr uint32_t kVersion2 = 0x36;

TEST(Zones, BadBlocksMoveOnlyTheirOwnZone) {
    const Blocks logical{4, 5, 999, 1000, 1001, 1006, 1007, 1999, 2000, 2001};
    // With block 0, the first zone takes image blocks 0 to 1000, so 1001 starts the next at block
    // 1024; in version 2 it is 1000 that starts there. Image blocks past the second zone's share
    // are not written, hence the shorter lists.
    const std::map<uint32_t, Blocks> layouts{{kWithBlock0, {4, 6, 1000, 1001, 1024, 1029, 1031, 2023, 2024}},
                                             {kVersion2, {4, 6, 1000, 1024, 1025, 1031, 1032, 2024}}};
    for (const auto& [scheme, physical] : layouts) {
        Programmer programmer(FullJob(scheme, SmallPageDevice(2048, 40, 2048), {{5, 1030}}));
        SelectOnly(programmer, logical);
        ASSERT_TRUE(AllPass(programmer.Run()));
        EXPECT_EQ(WrittenBlocks(programmer, 1), physical);
        for (size_t n = 0; n < physical.size(); ++n)
            EXPECT_TRUE(HoldsBlock(programmer, 1, physical[n], logical[n]));
    }
}

TEST(Zones, TheFirstVersionRefuses23BadBlocksEvenInAZoneItDoesNotUse) {
    // Socket 1 has 44 bad blocks, but blocks 1002 to 1023 and 1024 to 1045 are 22 in each zone,
    // which is accepted. Socket 4 has 23 in zone 1, where the two image blocks never go.
    Programmer programmer(FullJob(kWithBlock0, SmallPageDevice(2048, 60, 2),
                                  {BlocksFrom(1002, 44), {}, {}, BlocksFrom(2025, 23)}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {4}));
    EXPECT_TRUE(programmer.host.Logged("Too many bad blocks in DUT1 (Zone 1: 23 blks)"));
}

TEST(Zones, Version2RefusesASocketOnlyWhenDataLeavesItsZone) {
    const std::vector<Blocks> bad{BlocksFrom(10, 24), BlocksFrom(10, 25), BlocksFrom(10, 26)};
    // With 25 bad blocks, image block 999 would need 999 + 25 = 1024, outside its zone, but 998
    // still fits in 1023. Socket 2 therefore fails only if the image reaches 999. With 26, 998
    // does not fit either.
    for (const auto& [image_blocks, failing] : std::map<uint32_t, Blocks>{{1001, {2, 3}}, {999, {3}}}) {
        Programmer programmer(FullJob(kVersion2, SmallPageDevice(2048, 40, image_blocks), bad));
        SelectOnly(programmer, {998, 999, 1000});
        EXPECT_TRUE(OnlyFail(programmer.Run(), failing));
        EXPECT_TRUE(HoldsBlock(programmer, 1, 1022, 998));
    }
}

TEST(Zones, APartialZoneHasNoReserve) {
    for (const uint32_t scheme : {kWithBlock0, kVersion2}) {
        // The second zone has only blocks 1024 to 1029. Bad block 7 is absorbed by the first zone,
        // but bad block 1026 pushes the last image block out to 1030, past the device.
        Programmer programmer(FullJob(scheme, SmallPageDevice(1030, 4, 1030), {{7}, {1026}}));
        SelectOnly(programmer, BlocksFrom(1000, 30));
        EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
        EXPECT_TRUE(HoldsBlock(programmer, 1, 1029, scheme == kVersion2 ? 1005 : 1006));
    }
}

}  // namespace
}  // namespace test::skip
