#include "tests/bbm/bootarea/ReplacementJobs.h"

namespace test::replacement {
namespace {

constexpr Geometry kDevice = With16Bits(kSmallPages);

// A block's last page takes the next block's first, from beyond the window too, and a read into an empty
// image puts it back there. The header, in the table block, comes back only in a window that starts at
// block 0; the job table's jobs have one.
TEST(WindowsCe, TakesABlocksLastPageFromBeyondTheWindowAndReadsItBack) {
    for (const uint32_t window : {1, 5}) {
        Job job = SchemeJob(kWindowsCe, kDevice, 13);
        job.board.window_blocks = window;
        Programmer programmer(job);
        ASSERT_TRUE(AllPass(programmer.Run()));
        for (uint32_t block = 0; block < 12; ++block)
            EXPECT_EQ(programmer.Chip(1).Page(block, 3), ImagePage(programmer, block + 1, 0)) << block;

        programmer.host.image.clear();
        ASSERT_TRUE(AllPass(programmer.Run({Operation::kRead})));
        const size_t from = kDevice.PageBytes();
        const size_t to = (12 * kDevice.pages_per_block + 1) * kDevice.PageBytes();  // through page (12, 0)
        ASSERT_GE(programmer.host.image.size(), to);
        EXPECT_EQ(BytesAt(programmer.host.image.Contents(), from, to - from),
                  BytesAt(job.image, from, to - from))
            << "window " << window;
    }
}

// Three may be bad. Block 14 counts twice, once when it is passed over, and so does block 15.
TEST(WindowsCe, RefusesACountThatReachesTheMaximum) {
    Programmer programmer(SchemeJob(kWindowsCe, kDevice, 13, {{1, 2}, {1, 2, 3}, {1, 14}, {13, 14, 15}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 3, 4}));
    EXPECT_TRUE(programmer.host.Logged("Number of bad blocks exceeds maximum on dut4"));

    programmer.ReplaceChips({{1, {15}}, {2, {1, 15}}});
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
    EXPECT_EQ(programmer.Chip(1).Page(14, 1),
              Patched(Patched(Filled(528), 0, Hex("02 00")), 32, Hex("0D 00")));
}

TEST(WindowsCe, FindsTheFactoryMarkInSpareWord2) {
    Programmer programmer(SchemeJob(kWindowsCe, With16Bits(kLargePages), 1));
    programmer.Chip(1).SetByte({3, 3}, 2048, 0);
    programmer.Chip(1).SetByte({6, 3}, 2052, 0);
    ASSERT_TRUE(AllPass(programmer.Run({})));
    EXPECT_TRUE(programmer.host.Logged("Skt1 bad blocks= < 1> 6,"));
}

TEST(WindowsCe, RejectsJobsThatWouldGetNoWholeTable) {
    const auto run = [](const Geometry& device) {
        return Programmer(SchemeJob(kWindowsCe, device, 1)).Run({});
    };
    const auto with = [](auto Geometry::*field, uint32_t value) {
        Geometry device = kDevice;
        device.*field = value;
        return device;
    };
    EXPECT_TRUE(Raised(run(with(&Geometry::image_blocks, 12)), 553, "at least 13"));
    EXPECT_TRUE(AllPass(run(with(&Geometry::image_blocks, 13))));
    EXPECT_TRUE(Raised(run(with(&Geometry::blocks, 768)), 553, "at least 5"));
    EXPECT_TRUE(AllPass(run(with(&Geometry::blocks, 767))));
    EXPECT_TRUE(Raised(run(with(&Geometry::max_bad_blocks, 16)), 553, "fewer than"));
    EXPECT_TRUE(Raised(run(kSmallPages), 553, "16-bit"));
}

}  // namespace
}  // namespace test::replacement
