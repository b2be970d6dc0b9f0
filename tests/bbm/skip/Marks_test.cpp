#include "tests/bbm/skip/SkipSupport.h"

namespace test::skip {
namespace {

// Whether a block whose spare areas have 0x00 in these bytes is found bad.
bool CountsAsBad(const Job& job, const Blocks& spare_bytes) {
    Programmer programmer(job);
    const Geometry device = programmer.Shape();
    for (uint32_t page = 0; page < device.pages_per_block; ++page) {
        for (const uint32_t byte : spare_bytes)
            programmer.Chip(1).SetByte({12, page}, device.main_bytes + byte, 0);
    }
    EXPECT_TRUE(AllPass(programmer.Run({})));
    return programmer.host.Logged("Skt1 bad blocks= < 1> 12,");
}

TEST(SkipSchemes, ABlockIsBadWhenAllBytesOfTheMarkAreSet) {
    struct Mark {
        uint32_t scheme;
        Geometry device;
        sim::Settings settings;
        Blocks bytes;  // on a 16-bit bus the high byte of a word comes first
    };
    const char* const offset = "Bad Block Marker Offset";
    const char* const masks = "Bad Block Mark Masks";
    const Geometry wide = With16Bits(kLargePages);
    const std::vector<Mark> marks{
        {0x3C, kLargePages, {{offset, 2}, {masks, 9}}, {0, 2, 5}},
        {0x3C, kSmallPages, {{offset, 31}}, {0, 5}},
        {0x3C, wide, {{offset, 7}, {masks, 2}}, {0, 10, 14}},
        {0x3C, wide, {{offset, 7}, {masks, 1}}, {1, 11, 15}},
        {0x3C, wide, {{offset, 3}}, {0, 11}},
        {0x54, kLargePages, {}, {0, 53}},
        {0x92, kLargePages, {}, {0, 1, 5}},
        {0x92, wide, {}, {1, 3, 11}},
        {0x96, kLargePages, {}, {5}},
        {0x96, wide, {}, {1}},
        {0x15, LargePageDevice(1024, 3, 1), {{offset, 1}}, {53}},
        {0x15, LargePageDevice(1024, 3, 1), {{offset, 2}}, {0}},
        {0x8C, kLargePages, {{"BBM RB: BB Mark Style", 3}, {"BBM RB: BB Mark Location", 63}}, {63}},
        {0x58, kLargePages, {}, {0}},
        {0x5E, kLargePages, GoodArea(1, 1), {0}},
    };
    for (const Mark& mark : marks) {
        SCOPED_TRACE(testing::Message()
                     << "scheme " << std::hex << mark.scheme << testing::PrintToString(mark.bytes));
        const Job job = FullJob(mark.scheme, mark.device, {{}}, mark.settings);
        EXPECT_TRUE(CountsAsBad(job, mark.bytes));
        for (const uint32_t missing : mark.bytes) {
            Blocks others = mark.bytes;
            std::erase(others, missing);
            EXPECT_FALSE(CountsAsBad(job, others)) << "without byte " << missing;
        }
    }
}

}  // namespace
}  // namespace test::skip
