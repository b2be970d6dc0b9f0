// Chips and the image share pages that hold the same bytes. Sharing must never let a change to one
// holder's page show in another's.
#include <random>

#include "sim/Image.h"
#include "tests/support/Support.h"

namespace test {
namespace {

TEST(PagePool, ChipsShareEqualPagesAndAChangeToOneLeavesTheOthersAlone) {
    const auto pool = std::make_shared<sim::PagePool>();
    const sim::ChipModel model = sim::Device(kSmallPages).Chip();
    sim::NandChip first(model, pool);
    sim::NandChip second(model, pool);
    ByteVector page = Filled(model.PageBytes(), 0xA5);
    ASSERT_TRUE(first.Program({2, 1}, false, page));
    ASSERT_TRUE(second.Program({2, 1}, false, page));
    EXPECT_EQ(pool->Distinct(), 1U);

    // A second program clears bits in the first chip's cells only.
    ASSERT_TRUE(first.Program({2, 1}, false, Filled(model.PageBytes(), 0x0F)));
    EXPECT_EQ(first.Page(2, 1), Filled(model.PageBytes(), 0x05));
    EXPECT_EQ(second.Page(2, 1), page);
    EXPECT_EQ(pool->Distinct(), 2U);

    second.SetByte({2, 1}, 7, 0x00);
    page[7] = 0x00;
    EXPECT_EQ(second.Page(2, 1), page);
    EXPECT_EQ(first.Page(2, 1), Filled(model.PageBytes(), 0x05));

    // Pages that nothing holds any longer are let go.
    ASSERT_TRUE(first.Erase(2));
    ASSERT_TRUE(second.Erase(2));
    EXPECT_EQ(pool->Distinct(), 0U);
}

// The image against a plain vector that takes the same edits.
TEST(PagePool, TheImageReadsAsAVectorDoesThroughAnyEdit) {
    const auto pool = std::make_shared<sim::PagePool>();
    sim::Image image(pool, 100);
    ByteVector model;
    std::mt19937 random(5);
    const auto bytes = [&](size_t count) {
        ByteVector out(count);
        for (uint8_t& byte : out) byte = random() % 4;  // few values, so that pages repeat
        return out;
    };
    for (int step = 0; step < 400; ++step) {
        const size_t size = model.size();
        switch (random() % 4) {
            case 0: {
                const ByteVector more = bytes(random() % 250);
                image.Append(more);
                model.insert(model.end(), more.begin(), more.end());
                break;
            }
            case 1:
                if (size > 0) {
                    const size_t at = random() % size;
                    const ByteVector part = bytes(std::min<size_t>(random() % 250, size - at));
                    image.Write(at, part);
                    std::ranges::copy(part, model.begin() + at);
                }
                break;
            case 2: {
                const size_t to = random() % (size + 150);
                image.Resize(to);
                model.resize(to, 0);
                break;
            }
            default:
                if (size > 0) {
                    const size_t at = random() % size;
                    ByteVector part(std::min<size_t>(random() % 300, size - at));
                    image.Read(at, part);
                    ASSERT_EQ(part, BytesAt(model, at, part.size())) << "step " << step;
                }
        }
        ASSERT_EQ(image.size(), model.size()) << "step " << step;
        ASSERT_TRUE(image == model) << "step " << step;
    }
    EXPECT_EQ(image.Contents(), model);
}

TEST(PagePool, FourChipsProgrammedFromOneImageHoldItsPagesOnce) {
    Job job = SchemeJob(0x01, kLargePages, 12, {{}, {3}, {5, 6}, {}});
    const uint32_t image_pages = job.image.size() / kLargePages.PageBytes();
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    for (const uint32_t socket : {1, 2, 3, 4}) ASSERT_FALSE(programmer.Chip(socket).IsErased(11));
    // The erased spare pages of the image are one page; nothing else may be held twice.
    EXPECT_LE(programmer.Pages().Distinct(), image_pages);
}

}  // namespace
}  // namespace test
