#include "bbm/Bbt2BitPage.h"
#include "bbm/HostServices.h"
#include "bbm/MarkCodes.h"
#include "bbm/Partitions.h"
#include "bbm/SocketBuffers.h"
#include "tests/support/Support.h"

namespace test {
namespace {

const std::vector<BadBlkTable> kBad{{3}, {5}, {6}, {11}};

class BuildingBlocks : public testing::Test {
protected:
    BuildingBlocks() { m_programmer.Load(); }

    Programmer m_programmer{SchemeJob(1, kSmallPages, 1)};
    sim::Host& m_host = m_programmer.host;
};

TEST(SkipRule, CountsOnlyFromItsStartInEitherDirection) {
    EXPECT_EQ((Blocks{SkipUp(kBad, 2), SkipUp(kBad, 3), SkipUp(kBad, 4), SkipUp(kBad, 8)}),
              (Blocks{2, 4, 7, 12}));
    EXPECT_EQ((Blocks{SkipUp(kBad, 3, 4), SkipUp(kBad, 4, 4), SkipUp(kBad, 5, 4)}), (Blocks{3, 4, 7}));
    EXPECT_EQ(
        (Blocks{SkipDown(kBad, 11, 11), SkipDown(kBad, 7, 11), SkipDown(kBad, 6, 11), SkipDown(kBad, 6, 10)}),
        (Blocks{10, 4, 2, 4}));
    EXPECT_GT(SkipDown(kBad, 2, 11), 0x80000000U);
    // Landing on block 0 exactly still counts the blocks just stepped over.
    const std::vector<BadBlkTable> low{{1}, {3}, {4}};
    EXPECT_EQ(SkipDown(kBad, 3, 6), 0U);
    EXPECT_GT(SkipDown(low, 2, 4), 0x80000000U);
    EXPECT_EQ((Blocks{NextGoodBlock(kBad, 5), PreviousGoodBlock(kBad, 6)}), (Blocks{7, 4}));
}

TEST(ReplacementPool, HandsOutEachGoodBlockOnceAndThenNothing) {
    ReplacementPool up(kBad, 3, 8, ReplacementPool::From::kBottom);
    ReplacementPool down(kBad, 4, 7, ReplacementPool::From::kTop);
    EXPECT_EQ((Blocks{up.Take(), up.Take(), up.Take()}), (Blocks{4, 7, kNoBlock}));
    EXPECT_EQ((Blocks{down.Take(), down.Take()}), (Blocks{4, kNoBlock}));
}

TEST(TwoBitTable, APieceHoldsOnlyItsOwnBlocks) {
    ByteVector table = Filled(1);
    Bbt2BitPage::MarkBadBlocks(table, kBad, 4);
    EXPECT_EQ(table, Hex("C3"));
    EXPECT_EQ((Blocks{Bbt2BitPage::Entry(table, 0), Bbt2BitPage::Entry(table, 2)}), (Blocks{3, 0}));
}

TEST_F(BuildingBlocks, FieldsKeepTheirByteOrderAndTheirBounds) {
    ByteVector bytes = Filled(9);
    Le24{0}.Put(bytes, 0x11223344);
    Be16{3}.At(1).Put(bytes, 0xA1B2);
    EXPECT_EQ(bytes, Hex("44 33 22 FF FF A1 B2 FF FF"));
    EXPECT_EQ(Le32{5}.Get(bytes), 0xFFFFB2A1U);
    EXPECT_EQ(ErrorOf([&] { Le32{6}.Put(bytes, 0); }).code, 552U);
    EXPECT_EQ(ErrorOf([&] { Le32{0xFFFFFFFE}.Get(bytes); }).code, 552U);
}

// A scheme's map ends at its last block: past it a block has no place, and none can be given one.
TEST_F(BuildingBlocks, ABlockMapTakesNoBlockPastItsEnd) {
    BlockMaps maps(4);
    maps.Set(2, 3, 9);
    EXPECT_EQ(maps.Translate(3), (SocketBlocks{kNoBlock, kNoBlock, 9, kNoBlock}));
    EXPECT_EQ(maps.Get(2, 4), kNoBlock);
    EXPECT_EQ(ErrorOf([&] { maps.Set(2, 4, 9); }).code, uint32_t{ERR_ALG_INTERNAL});
}

TEST_F(BuildingBlocks, ImageAndWorkSpaceRequestsAreChecked) {
    ByteVector bytes(4);
    ReadImage(16 * kSmallPages.BlockBytes() - 4, bytes);
    EXPECT_EQ(bytes, Filled(4));
    EXPECT_EQ(ErrorOf([&] { ReadImage(16 * kSmallPages.BlockBytes() - 3, bytes); }).code, 553U);
    m_host.work_space_bytes = 100;
    EXPECT_EQ(WorkSpace(100).size(), 100U);
    EXPECT_EQ(ErrorOf([] { WorkSpace(101); }).code, 545U);
}

TEST_F(BuildingBlocks, TheMarkSettingsAddAPositionAndNarrowAllOfThem) {
    m_host.settings = {{"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 2}};
    const auto numbers = [](const BBmark_code_list& codes) { return Blocks(codes.begin(), codes.end()); };
    EXPECT_EQ(numbers(MarkCodesFromSettings(2, 8, {0})), (Blocks{1, 15}));
    m_host.settings["Special BB Mark Valid"] = 1;
    EXPECT_EQ(numbers(MarkCodesFromSettings(2, 8, {0, 5})), (Blocks{5, 0, 5, 0, 0, 5, 15}));
    EXPECT_EQ(numbers(MarkCodesFromSettings(1, 16, {0})), (Blocks{3, 0, 3, 15}));
    EXPECT_EQ(ErrorOf([] { MarkCodesFromSettings(1, 2, {0}); }).code, 553U);
}

}  // namespace
}  // namespace test
