// The WCT job table. Every block number below is worked out by hand from the rules and the bad blocks
// of the socket; pages are the image's with the fields put in and the spare worked out from the codes.
#include "tests/bbm/mediatek/WctJobs.h"
#include "tests/support/SchemeJobs.h"

namespace test::wct {
namespace {

void ExpectPage(Programmer& programmer, uint32_t socket, uint32_t physical, uint32_t page,
                const ByteVector& format_page) {
    const Expect expect{programmer};
    EXPECT_EQ(programmer.Chip(socket).Page(physical, page), expect.Stored(format_page))
        << "socket " << socket << ", block " << physical << ", page " << page;
}

ByteVector BootPage(const Expect& expect, uint32_t block, const std::vector<uint32_t>& six,
                    uint32_t check = 0) {
    ByteVector page = expect.Image(block, 0);
    for (uint32_t c = 0; c < 8; ++c) {
        page = Patched(page, 64 * c + 50, Le16s(six));
        for (uint32_t i = 0; i < 4; ++i) page[64 * c + 24 + i] ^= check >> 8 * i;
    }
    return page;
}

// List entries from byte 8 of the first: the block of each, 0 for the rest of the ten.
ByteVector ListPage(ByteVector page, const std::vector<uint32_t>& blocks, uint32_t count) {
    for (uint32_t k = 0; k < 10; ++k)
        page = Patched(page, 16 * k + 8, Le32s({k < blocks.size() ? blocks[k] : 0}));
    return Patched(page, 160, Le32s({count}));
}

// Fourteen slots around the U-image and B-image pairs, zeros and the sum.
ByteVector SpacePage(ByteVector page, uint32_t count, const std::vector<uint32_t>& slots,
                     const std::vector<uint32_t>& images) {
    page = Patched(page, 4, Le32s({count}));
    page = Patched(page, 8, Filled(260, 0));
    page = Patched(page, 8, Le32s(slots));
    page = Patched(page, 128, Le32s(images));
    uint32_t sum = 0;
    for (uint32_t w = 0; w < 67; ++w)
        sum += page[4 * w] | page[4 * w + 1] << 8 | page[4 * w + 2] << 16 | page[4 * w + 3] << 24;
    return Patched(page, 268, Le32s({sum}));
}

ByteVector ListHeader() {
    const std::string_view text = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
    return {text.begin(), text.end()};
}

// Format 3, FDM 4. Image blocks 2 to 14 go by the skip rule from block 0; the file system's three
// blocks follow the pattern block in region 32 to 287.

struct Fdm4Socket {
    Blocks code;  // image blocks from S0 on
    uint32_t pattern;
    Blocks fs;
    uint32_t bad_in_region;
};

void ExpectFileSystem(Programmer& programmer, uint32_t socket, const Fdm4Socket& s, uint32_t first_fs,
                      uint32_t pattern_block, uint32_t pattern_page_block, bool v2) {
    const Expect expect{programmer};
    EXPECT_TRUE(HoldsBlocks(programmer, socket, s.fs, first_fs));
    EXPECT_TRUE(HoldsBlock(programmer, socket, s.pattern, pattern_block, {0}));
    ByteVector pattern = expect.Image(pattern_page_block, 0);
    pattern = Patched(pattern, 64, Le32s({s.bad_in_region + 12}));
    pattern = Patched(pattern, 320, Le32s({s.bad_in_region + 12}));
    ExpectPage(programmer, socket, s.pattern, 0, expect.WithPatternSpare(pattern, v2, s.bad_in_region + 12));
}

void CheckFormat3(Programmer& programmer) {
    const std::array<Fdm4Socket, 4> sockets{{
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 32, {33, 34, 35}, 0},
        {{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 32, {34, 35, 36}, 1},
        {{0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 32, {33, 34, 35}, 2},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 33, {35, 36, 37}, 2},
    }};
    const Expect expect{programmer};
    for (uint32_t socket = 1; socket <= 4; ++socket) {
        const Fdm4Socket& s = sockets[socket - 1];
        const auto map = [&](uint32_t block) { return s.code[block - 2]; };
        ExpectPage(programmer, socket, map(2), 0,
                   expect.WithSpare(BootPage(expect, 2, {map(3), map(4), map(5), 0, 0, 0}), false));
        // Partition 2 names itself in the first entry too.
        ByteVector list = ListPage(expect.Image(6, 3), {map(9), map(9)}, 2);
        list = Patched(list, 28, Hex("45 4E 46 42"));
        ExpectPage(programmer, socket, map(6), 3, expect.WithSpare(list, false));
        const ByteVector block_map =
            Patched(expect.Image(9, 0), 0, Le32s({map(10), map(11), map(12), map(13), map(14)}));
        ExpectPage(programmer, socket, map(9), 0, expect.WithSpare(block_map, false));
        for (uint32_t block = 2; block <= 13; ++block) {
            const Blocks rebuilt = block == 2   ? Blocks{0}
                                   : block == 6 ? Blocks{3}
                                   : block == 9 ? Blocks{0}
                                                : Blocks{};
            EXPECT_TRUE(HoldsBlock(programmer, socket, map(block), block, rebuilt));
        }
        ExpectFileSystem(programmer, socket, s, 16, 19, 21, false);
    }
}

// Format 2, FDM 4, 16 bits: 1 to 5 by the skip rule, partition 2 from behind partition 1's last block,
// partition 3 from partition 2's first + 4.

void CheckFormat2(Programmer& programmer) {
    const std::array<Fdm4Socket, 4> sockets{{
        {{0, 1, 2, 3, 4, 5, 6, 9, 10, 11}, 40, {41, 42}, 0},
        {{0, 1, 3, 4, 5, 6, 8, 10, 11, 12}, 40, {42, 43}, 1},
        {{0, 1, 2, 3, 4, 7, 8, 11, 12, 13}, 40, {41, 42}, 1},
        {{0, 1, 2, 3, 4, 5, 6, 9, 10, 11}, 41, {42, 43}, 1},
    }};
    const Expect expect{programmer};
    for (uint32_t socket = 1; socket <= 4; ++socket) {
        const Fdm4Socket& s = sockets[socket - 1];
        const auto map = [&](uint32_t block) { return block <= 10 ? s.code[block - 1] : kNoBlock; };
        ExpectPage(programmer, socket, map(1), 0,
                   expect.WithSpare(BootPage(expect, 1, {map(2), map(3), 0, 0, 0, 0}), true));
        ExpectPage(programmer, socket, map(4), 0, Patched(expect.Image(4, 0), 0, ListHeader()));
        const ByteVector space =
            SpacePage(expect.Image(4, 1), 2, {map(6), map(7), map(6) + 3, map(8), map(10), map(10)},
                      {kNoBlock, kNoBlock, kNoBlock, kNoBlock});
        ExpectPage(programmer, socket, map(4), 1, expect.WithSpare(space, true));
        ByteVector list = ListPage(expect.Image(4, 2), {map(6), map(8)}, 2);
        ExpectPage(programmer, socket, map(4), 2,
                   expect.WithSpare(Patched(list, 28, Hex("45 4E 46 42")), true));
        ExpectPage(
            programmer, socket, map(8), 0,
            expect.WithSpare(Patched(expect.Image(8, 0), 0, Le32s({map(9), map(10), kNoBlock})), true));
        EXPECT_TRUE(HoldsBlock(programmer, socket, map(8), 8, {0}));
        EXPECT_TRUE(HoldsBlocks(programmer, socket, {map(2), map(3)}, 2));
        EXPECT_TRUE(HoldsBlocks(programmer, socket, {map(5), map(6), map(7)}, 5));
        EXPECT_TRUE(HoldsBlocks(programmer, socket, {map(9), map(10)}, 9));
        ExpectFileSystem(programmer, socket, s, 12, 14, 16, true);
    }
}

// Format 1, FDM 5. The code-block table lists 0 to 7, then 20 and up; partition 3 starts right behind
// partition 2, so five entries stay free in front of it, and partition 4 begins 4 entries after
// partition 3's first.

struct Fdm5Socket {
    Blocks physical;  // image blocks 1 to 11
    Blocks entries;   // image blocks 3 to 11
    Blocks fs;        // image blocks 13 to 16: the mapping table, then the data
    std::vector<std::pair<uint32_t, uint32_t>> table_page0;  // offset, u16
    std::vector<std::pair<uint32_t, uint32_t>> table_page1;
};

ByteVector WithU16s(ByteVector page, const std::vector<std::pair<uint32_t, uint32_t>>& values) {
    for (const auto& [offset, value] : values) page = Patched(page, offset, Le16s({value}));
    return page;
}

uint32_t XorOfWords(const ByteVector& record) {
    uint32_t check = 0;
    for (uint32_t w = 0; w < 32; ++w)
        check ^= record[4 * w] | record[4 * w + 1] << 8 | record[4 * w + 2] << 16 | record[4 * w + 3] << 24;
    return check;
}

void CheckFormat1(Programmer& programmer, const std::array<Fdm5Socket, 4>& sockets, bool v306) {
    const Expect expect{programmer};
    const uint32_t addr = v306 ? 1984 : 1920;
    for (uint32_t socket = 1; socket <= 4; ++socket) {
        const Fdm5Socket& s = sockets[socket - 1];
        const auto phys = [&](uint32_t block) { return s.physical[block - 1]; };
        const auto map = [&](uint32_t block) {
            return block >= 3 && block <= 11 ? s.entries[block - 3] : kNoBlock;
        };

        // The record of block 3, and where it lies on the pages.
        const auto record_of = [&](uint32_t block) {
            ByteVector record = BytesAt(expect.Image(block, 0), addr, 2048 - addr);
            const ByteVector rest = BytesAt(expect.Image(block, 1), 0, 128 - record.size());
            record.insert(record.end(), rest.begin(), rest.end());
            record = Patched(record, 32, Le32s({map(3)}));
            record = Patched(record, 40, Le32s({map(4)}));
            return Patched(record, 108, Le32s({map(4)}));
        };
        const ByteVector record = record_of(3);
        ExpectPage(
            programmer, socket, phys(1), 0,
            expect.WithSpare(BootPage(expect, 1, {phys(2), 0, 0, 0, 0, 0}, XorOfWords(record)), false));
        for (const uint32_t block : {3, 4}) {
            const ByteVector own = v306 ? record_of(block) : record;
            const uint32_t on_page0 = 2048 - addr;
            ExpectPage(
                programmer, socket, phys(block), 0,
                expect.WithSpare(Patched(expect.Image(block, 0), addr, BytesAt(own, 0, on_page0)), false));
            ExpectPage(
                programmer, socket, phys(block), 1,
                expect.WithSpare(Patched(expect.Image(block, 1), 0, BytesAt(own, on_page0, 128 - on_page0)),
                                 false));
            EXPECT_TRUE(HoldsBlock(programmer, socket, phys(block), block, {0, 1}));
        }

        ExpectPage(programmer, socket, phys(5), 0, Patched(expect.Image(5, 0), 0, ListHeader()));
        // V306: the U-image (3) is skipped and the B-image (4) left out. The older scheme leaves out
        // its closing U-image (4) only.
        const ByteVector space = v306
                                     ? SpacePage(expect.Image(5, 1), 0, {}, {map(7), map(8), map(9), map(11)})
                                     : SpacePage(expect.Image(5, 1), 1, {map(7), map(8), map(7) + 3},
                                                 {map(9), map(11), kNoBlock, kNoBlock});
        ExpectPage(programmer, socket, phys(5), 1, expect.WithSpare(space, false));
        ByteVector list = expect.Image(5, 2);
        if (v306) {
            list = Patched(ListPage(list, {}, 1), 16, BytesAt(list, 16, 16));
        } else {
            list = ListPage(list, {0, map(7)}, 2);
        }
        ExpectPage(programmer, socket, phys(5), 2,
                   expect.WithSpare(Patched(list, 44, Hex("45 4E 46 42")), false));
        EXPECT_TRUE(HoldsBlock(programmer, socket, phys(5), 5, {0, 1, 2}));

        ExpectPage(
            programmer, socket, phys(9), 0,
            expect.WithSpare(Patched(expect.Image(9, 0), 0, Le32s({map(10), map(11), kNoBlock})), false));
        EXPECT_TRUE(HoldsBlock(programmer, socket, phys(9), 9, {0}));
        EXPECT_TRUE(HoldsBlocks(programmer, socket, {phys(6), phys(7), phys(8)}, 6));
        EXPECT_TRUE(HoldsBlocks(programmer, socket, {phys(10), phys(11)}, 10));

        ExpectPage(
            programmer, socket, s.fs[0], 0,
            expect.WithPatternSpare(WithU16s(expect.Image(13, 0), s.table_page0), false, std::nullopt));
        ExpectPage(
            programmer, socket, s.fs[0], 1,
            expect.WithPatternSpare(WithU16s(expect.Image(13, 1), s.table_page1), false, std::nullopt));
        EXPECT_TRUE(HoldsBlock(programmer, socket, s.fs[0], 13, {0, 1}));
        EXPECT_TRUE(HoldsBlocks(programmer, socket, {s.fs[1], s.fs[2], s.fs[3]}, 14));
    }
}

void CheckV306Format1(Programmer& programmer) {
    // Partition 1 is placed one round: its blocks take their successors' entries.
    CheckFormat1(programmer,
                 {{
                     {{0, 1, 3, 2, 4, 5, 23, 24, 27, 28, 29},
                      {3, 2, 4, 5, 11, 12, 15, 16, 17},
                      {49, 40, 41, 42},
                      {},
                      {}},
                     {{0, 2, 4, 3, 5, 6, 24, 25, 28, 29, 30},
                      {4, 3, 5, 6, 12, 13, 16, 17, 18},
                      {49, 40, 45, 42},
                      {{2, 2}},
                      {{18, 3}}},
                     {{0, 1, 6, 5, 7, 20, 26, 27, 30, 31, 32},
                      {6, 5, 7, 8, 14, 15, 18, 19, 20},
                      {48, 40, 41, 42},
                      {},
                      {}},
                     {{0, 1, 3, 2, 4, 5, 23, 24, 27, 28, 29},
                      {3, 2, 4, 5, 11, 12, 15, 16, 17},
                      {49, 46, 41, 47},
                      {{0, 3}, {4, 3}},
                      {{16, 4}}},
                 }},
                 true);
}

void CheckWctFormat1(Programmer& programmer) {
    CheckFormat1(programmer,
                 {{
                     {{0, 1, 2, 3, 4, 5, 23, 24, 27, 28, 29},
                      {2, 3, 4, 5, 11, 12, 15, 16, 17},
                      {49, 40, 41, 42},
                      {},
                      {}},
                     {{0, 2, 3, 4, 5, 6, 24, 25, 28, 29, 30},
                      {3, 4, 5, 6, 12, 13, 16, 17, 18},
                      {49, 40, 45, 42},
                      {{2, 2}},
                      {{18, 3}}},
                     {{0, 1, 5, 6, 7, 20, 26, 27, 30, 31, 32},
                      {5, 6, 7, 8, 14, 15, 18, 19, 20},
                      {48, 40, 41, 42},
                      {},
                      {}},
                     {{0, 1, 2, 3, 4, 5, 23, 24, 27, 28, 29},
                      {2, 3, 4, 5, 11, 12, 15, 16, 17},
                      {49, 46, 41, 47},
                      {{0, 3}, {4, 3}},
                      {{16, 4}}},
                 }},
                 false);
}

Job V306Format1Job() {
    return Format1Job(kWctV306);
}

Job WctFormat1Job() {
    return Format1Job(kWct);
}

constexpr const char* kRebuilt = "the list and map pages are rebuilt for each socket from the image's";

const JobTable table{
    {"WctV306_Format3_Fdm4", Format3Job, CheckFormat3},
    {"WctV306_Format2_Fdm4_16_SpareV2", Format2Job, CheckFormat2},
    {.name = "WctV306_Format1_Fdm5",
     .make = V306Format1Job,
     .check = CheckV306Format1,
     .reads_own_pages = kRebuilt},
    {.name = "Wct_Format1_Fdm5",
     .make = WctFormat1Job,
     .check = CheckWctFormat1,
     .reads_own_pages = kRebuilt},
};

}  // namespace
}  // namespace test::wct
