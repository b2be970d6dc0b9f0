// The FDM 4 region walk that the file-translation and the WCT schemes share: the two ways of counting
// when the placement table goes back to an earlier region.
#include "bbm/mediatek/Mtk4PatternBlocks.h"
#include "tests/support/Support.h"

namespace test::mtk4 {
namespace {

// Two regions from block 16, no bad blocks: pattern blocks 16 and 272, room 244 each.
constexpr mtk::PatternRegions kTwoRegions{16, 2};

TEST(Mtk4PatternBlocks, GoingBackToARegionCountsOnOrAfreshAsTheSchemeSays) {
    const std::vector<uint32_t> placement{0, 300, 1, 301};
    struct Case {
        mtk::Recount recount;
        Blocks data;
    };
    for (const Case& c : {Case{mtk::Recount::kOnLaterRegion, {17, 273, 18, 275}},
                          Case{mtk::Recount::kOnOtherRegion, {17, 273, 17, 273}}}) {
        mtk::FsPlaces places;
        EXPECT_FALSE(mtk::PlaceFileSystem({}, kTwoRegions, placement, c.recount, places).has_value());
        EXPECT_EQ(places.pattern, (Blocks{16, 272}));
        EXPECT_EQ(places.data, c.data);
        EXPECT_EQ(places.capacity, (std::vector<int64_t>{244, 488}));
    }
}

TEST(Mtk4PatternBlocks, AFaultKeepsWhatWasPlacedBeforeIt) {
    const std::vector<BadBlkTable> bad{{20}};
    mtk::FsPlaces places;
    const auto fault = mtk::PlaceFileSystem(bad, kTwoRegions, std::vector<uint32_t>{0, 487},
                                            mtk::Recount::kOnLaterRegion, places);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->kind, mtk::FsFault::kPastLastRegion);
    EXPECT_EQ(fault->fs_block, 1U);
    EXPECT_EQ(places.data, (Blocks{17}));
    EXPECT_EQ(places.bad_in_region, (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(places.Total(), 487);
}

}  // namespace
}  // namespace test::mtk4
