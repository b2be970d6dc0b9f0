// The job table of the skip schemes.
#include "tests/support/SchemeJobs.h"

namespace test {
namespace {

Job PalmOneJob() {
    // Only four blocks are programmed; block 300 is there to be listed.
    constexpr Geometry kDevice{.blocks = 304, .pages_per_block = 16, .max_bad_blocks = 4, .image_blocks = 4};
    return SchemeJob(0x27, kDevice, 4, {{}, {7, 300}, {1, 2, 4}});
}

void CheckPalmOne(Programmer& programmer) {
    const auto list_page = [](const char* list, const char* crc) {
        ByteVector page = Filled(2112);
        std::ranges::copy(Hex(list), page.begin());
        std::ranges::copy(Hex(crc), page.begin() + 2049);
        return page;
    };
    EXPECT_EQ(programmer.Chip(1).Page(0, 15),
              list_page("CE FA AD BA 00 00 00 00 AF DE FE CA", "A0 25 62 C5"));
    EXPECT_EQ(programmer.Chip(2).Page(0, 15),
              list_page("CE FA AD BA 02 00 00 00 07 00 00 00 2C 01 00 00 AF DE FE CA", "15 DC A9 1B"));
    EXPECT_TRUE(HoldsBlock(programmer, 3, 0, 0, {15}));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {3, 5, 6}, 1));
}

const JobTable table{
    {"PalmOne", PalmOneJob, CheckPalmOne},
};

}  // namespace
}  // namespace test
