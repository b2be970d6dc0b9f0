// The job table of the training-table scheme and the MTD partition scheme. Every expected block and
// byte below was worked out by hand from the bad blocks.
#include "tests/bbm/mediatek/WspMtdMpJobs.h"
#include "tests/support/SchemeJobs.h"

namespace test::wsp {
namespace {

// Training tables

struct WspSocket {
    uint32_t number;
    std::vector<std::pair<uint32_t, uint32_t>> replaced;  // data block, its replacement
    uint32_t table_blocks[2];                             // holding image blocks n - 1 and n - 2
    const char* next_repl;
    const char* bit_mask;
    const char* table;
    Blocks unwritten_good;  // of the reserved area
};

void ExpectWspSocket(Programmer& programmer, const WspSocket& s, uint32_t data_blocks) {
    const uint32_t n = programmer.Shape().blocks;
    for (uint32_t logical = 0; logical < data_blocks; ++logical) {
        uint32_t physical = logical;
        for (const auto& [bad, replacement] : s.replaced) physical = bad == logical ? replacement : physical;
        EXPECT_TRUE(HoldsBlock(programmer, s.number, physical, logical));
    }
    for (const uint32_t copy : {0, 1}) {
        const uint32_t physical = s.table_blocks[copy];
        const uint32_t logical = n - 1 - copy;
        EXPECT_TRUE(HoldsBlock(programmer, s.number, physical, logical, {0, 3, 4}));
        const auto expect = [&](uint32_t page, uint32_t offset, const char* bytes) {
            EXPECT_EQ(programmer.Chip(s.number).Page(physical, page),
                      WspTablePage(programmer, logical, page, offset, Hex(bytes)))
                << "socket " << s.number << ", block " << physical << ", page " << page;
        };
        expect(0, 12, s.next_repl);
        expect(3, 0, s.bit_mask);
        expect(4, 0, s.table);
    }
    for (const uint32_t block : s.unwritten_good) EXPECT_TRUE(programmer.Chip(s.number).IsErased(block));
}

// The reserved area is 40 to 47; the table holds three blocks.
Job WspLargePagesJob() {
    return WspJob(kWspDevice, 6, 6, {{}, {5}, {3, 9, 41, 47}, {12, 20, 33, 40}});
}

void CheckWspLargePages(Programmer& programmer) {
    const WspSocket sockets[] = {
        {1, {}, {47, 46}, "28 00", "FF FF FF FF FF FF", "FF FF FF FF FF FF", {40, 41, 42, 43, 44, 45}},
        {2, {{5, 40}}, {47, 46}, "29 00", "DF FF FF FF FF FF", "05 00 FF FF FF FF", {41, 42, 43, 44, 45}},
        {3, {{3, 40}, {9, 42}}, {46, 45}, "2B 00", "F7 FD FF FF FF FF", "03 00 09 00 FF FF", {43, 44}},
        {4,
         {{12, 41}, {20, 42}, {33, 43}},
         {47, 46},
         "2C 00",
         "FF EF EF FF FD FF",
         "0C 00 14 00 21 00",
         {44, 45}},
    };
    for (const WspSocket& s : sockets) ExpectWspSocket(programmer, s, 40);
}

// 16 bits and 2,048 bytes: the reserved area is 34 to 39; the table holds two blocks.
Job Wsp16BitsJob() {
    return WspJob(With16Bits({.blocks = 40, .pages_per_block = 6, .max_bad_blocks = 4}), 4, 5,
                  {{}, {7, 39}, {2, 33, 35}});
}

void CheckWsp16Bits(Programmer& programmer) {
    const WspSocket sockets[] = {
        {1, {}, {39, 38}, "22 00", "FF FF FF FF FF", "FF FF FF FF", {34, 35, 36, 37}},
        {2, {{7, 34}}, {38, 37}, "23 00", "7F FF FF FF FF", "07 00 FF FF", {35, 36}},
        {3, {{2, 34}, {33, 36}}, {39, 38}, "25 00", "FB FF FF FF FD", "02 00 21 00", {37}},
    };
    for (const WspSocket& s : sockets) ExpectWspSocket(programmer, s, 34);
}

// MTD partitions

// Partition 0 holds image blocks 0 to 2, the unused partition 1 blocks 3 and 4, partition 2 from
// block 20 on image blocks 5 to 8, partition 3 from block 40 on 9 and 10. Image blocks 11 to 13
// belong to none. Sizes and starts carry odd bytes, which round down.
Job MtdMpPartitionsJob() {
    constexpr uint32_t b = kMtdBlockBytes;
    return MtdMpJob(
        kMtdDevice, 14,
        {{0, 0, 3 * b + 100}, {1, std::nullopt, 2 * b}, {2, 20 * b + 5, 4 * b}, {3, 40 * b, 3 * b - 1}},
        {{}, {2, 21}, {1, 19, 41}, {10, 63}});
}

void CheckMtdMp(Programmer& programmer) {
    const std::pair<uint32_t, Blocks> sockets[] = {
        {1, {0, 1, 2, 20, 21, 22, 23, 40, 41}},
        {2, {0, 1, 3, 22, 23, 24, 25, 42, 43}},
        {3, {0, 2, 3, 22, 23, 24, 25, 43, 44}},
        {4, {0, 1, 2, 21, 22, 23, 24, 41, 42}},
    };
    const Blocks image_blocks{0, 1, 2, 5, 6, 7, 8, 9, 10};
    for (const auto& [number, physical] : sockets) {
        for (size_t n = 0; n < physical.size(); ++n)
            EXPECT_TRUE(HoldsBlock(programmer, number, physical[n], image_blocks[n]));
        EXPECT_EQ(WrittenBlocks(programmer, number), physical) << "socket " << number;
    }
}

const JobTable table{
    {"Wsp_LargePages", WspLargePagesJob, CheckWspLargePages},
    {"Wsp_16Bits", Wsp16BitsJob, CheckWsp16Bits},
    {"MtdMp_Partitions", MtdMpPartitionsJob, CheckMtdMp},
};

}  // namespace
}  // namespace test::wsp
