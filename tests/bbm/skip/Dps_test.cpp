#include "bbm/Fields.h"
#include "bbm/ecc/Hamming.h"
#include "tests/bbm/skip/SkipSupport.h"

namespace test::skip {
namespace {

constexpr uint32_t kDps = 0x54;
constexpr Geometry kDevice = LargePageDevice(2048, 40, 4);
constexpr std::array<uint32_t, 16> kEntryOffsets{104, 152, 200, 248, 296, 344, 392, 440,
                                                 488, 552, 600, 648, 696, 744, 792, 840};

// What a socket with these bad blocks gets for a DPS page, which is that of the image's last block.
ByteVector Rewritten(const ByteVector& page, const Blocks& bad, uint32_t top_block = 2047) {
    Job job = FullJob(kDps, kDevice, {bad}, {{"Check BB Marker In DataFile", 0}});
    std::ranges::copy(page, PageIn(job.image, kDevice, 3).begin());
    Programmer programmer(job);
    EXPECT_TRUE(AllPass(programmer.Run({Operation::kProgram})));
    return programmer.Chip(1).Page(top_block, 0);
}

ByteVector Table(uint32_t block_number, uint32_t bad_blocks, const Blocks& entries) {
    ByteVector page = Filled(2112);
    Le32{52}.Put(page, block_number);
    Le32{68}.Put(page, bad_blocks);
    for (size_t k = 0; k < entries.size(); ++k) Le32{kEntryOffsets.at(k)}.Put(page, entries[k]);
    return page;
}

ByteVector WithCodes(ByteVector page) {
    for (uint32_t at = 0; at < page.size(); at += 528)
        Le24{at + 518}.Put(page, ecc::make_ecc_256word(BytesAt(page, at, 512)));
    return page;
}

TEST(Dps, MovesTheAscendingEntriesUpAndTheLastOneDown) {
    const Blocks unused = BlocksFrom(100, 10);
    EXPECT_EQ(Rewritten(Table(10, 77, Joined(Joined({5, 9, 20, 20, 30}, unused), {2047})),
                        {8, 11, 2040, 2047}, 2046),
              WithCodes(Table(12, 4, Joined(Joined({5, 10, 22, 20, 30}, unused), {2046}))));
}

TEST(Dps, NeverMovesEntry14) {
    EXPECT_EQ(Rewritten(Table(0, 0, BlocksFrom(20, 16)), {3}),
              WithCodes(Table(0, 1, Joined(BlocksFrom(21, 14), {34, 35}))));
}

TEST(Dps, FieldsWrap) {
    EXPECT_EQ(Rewritten(Filled(2112), {3, 5}), WithCodes(Table(0, 2, {0})));
    const ByteVector from_zeros = Rewritten(Filled(2112, 0), {3, 5});
    EXPECT_EQ(BytesAt(from_zeros, 840, 4), Hex("FF FF FF FF"));
}

TEST(Dps, RenewsEachSectorsCode) {
    ByteVector page = Filled(2112, 0);
    page[528] = page[2 * 528 + 1] = 0x01;
    const ByteVector found = Rewritten(page, {});
    EXPECT_EQ(BytesAt(found, 517, 5), Hex("00 FF FF FF 00"));
    EXPECT_EQ(BytesAt(found, 528 + 518, 3), Hex("AA AA AA"));
    EXPECT_EQ(BytesAt(found, 2 * 528 + 518, 3), Hex("AA AA 6A"));
    EXPECT_EQ(BytesAt(found, 3 * 528 + 518, 3), Hex("FF FF FF"));
}

TEST(Dps, ReadsOnlyTheBlocksBelowTheDpsBlocks) {
    for (const auto& [image_blocks, bottom] : std::map<uint32_t, Blocks>{{3, {0, 2, 3}}, {6, {0, 2}}}) {
        const Geometry device = LargePageDevice(16, 3, image_blocks);
        Programmer programmer(FullJob(kDps, device, {{1}}));
        ASSERT_TRUE(AllPass(programmer.Run()));
        EXPECT_TRUE(HoldsBlocks(programmer, 1, bottom));

        programmer.host.image.clear();
        ASSERT_TRUE(AllPass(programmer.Run({Operation::kRead, Operation::kVerify})));
        EXPECT_TRUE(HoldsBlocks(programmer, 1, bottom));
        EXPECT_TRUE(IsBlank(ImagePage(programmer, bottom.size(), 0)));
    }
}

}  // namespace
}  // namespace test::skip
