/*
 * Checks two schemes that keep data in a boot area at the low end of the device and replace its
 * bad blocks from the area's top end. The tests give the sockets lists of bad blocks, run the job
 * and look at which sockets fail and where image block 1 lands. One scheme has a fixed bound on
 * bad blocks, the other takes its bound from a setting.
 */
#include "tests/bbm/skip/SkipSupport.h"

namespace test::skip {
namespace {

constexpr uint32_t kFixed = 0x7F;
constexpr uint32_t kConfigurable = 0xA9;
constexpr const char* kAllowed = "# of Allowable Bad Blocks in Boot Area";
constexpr Geometry kDevice = SmallPageDevice(1100, 60, 2, 32);

TEST(PanNoMap, TheGeometryDecidesTheBootArea) {
    struct Area {
        Geometry device;
        uint32_t data_blocks;
        uint32_t top;
    };
    const std::vector<Area> areas{
        {kDevice, 992, 1023},
        {LargePageDevice(520, 4, 2, 64), 480, 511},
        {{.blocks = 260, .main_bytes = 4096, .spare_bytes = 128, .image_blocks = 2}, 240, 255},
        {{.blocks = 260, .main_bytes = 8192, .spare_bytes = 256, .bus_width = 16, .image_blocks = 2},
         240,
         255}};
    for (const Area& area : areas) {
        // Image block 1 meets bad block 1 and goes to the area's last block. With 1,100 small-page
        // blocks, data has 0 to 991 and the reserve 992 to 1023.
        Programmer programmer(FullJob(kFixed, area.device, {{1}}));
        ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram})));
        EXPECT_TRUE(HoldsOnly(programmer, 1, {0, area.top}));
        EXPECT_EQ(Deselected(programmer),
                  BlocksFrom(area.data_blocks, area.device.blocks - area.data_blocks));
    }
}

TEST(PanNoMap, OnlyTheFixedBoundCountsBlocksAboveTheBootArea) {
    const std::vector<Blocks> bad{BlocksFrom(1, 32), BlocksFrom(1024, 33), BlocksFrom(1, 33)};
    {
        Programmer programmer(FullJob(kFixed, kDevice, bad));
        EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 3}));
        EXPECT_TRUE(programmer.host.Logged("Too many bad blocks in SKT2 (33 bad blks)"));
        EXPECT_EQ(programmer.host.reports.size(), 2U);
    }
    Programmer programmer(FullJob(kConfigurable, kDevice, bad));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {3}));
    EXPECT_TRUE(programmer.host.Logged("Too many bad blocks in Boot Storage Area of SKT3 (33 bad blks)"));
}

TEST(PanNoMap, TheSettingCanLowerTheBoundButNotStretchTheReserve) {
    EXPECT_TRUE(
        OnlyFail(Programmer(FullJob(kConfigurable, kDevice, {{5}, {5, 1023}}, {{kAllowed, 1}})).Run(), {2}));

    // Blocks 993 to 1023 are bad, so the reserve of 32 keeps only block 992. Socket 1 needs one
    // replacement and gets it. Socket 2 needs three, so it fails although its 34 bad blocks are
    // below the setting of 50.
    const Blocks all_but_one = BlocksFrom(993, 31);
    Programmer programmer(FullJob(kConfigurable, kDevice,
                                  {Joined({1}, all_but_one), Joined({1, 700, 701}, all_but_one)},
                                  {{kAllowed, 50}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
    EXPECT_EQ(programmer.host.reports.size(), 1U);
    EXPECT_TRUE(HoldsOnly(programmer, 1, {0, 992}));
}

}  // namespace
}  // namespace test::skip
