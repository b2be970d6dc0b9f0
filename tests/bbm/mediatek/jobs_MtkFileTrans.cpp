// The job table of the file-translation schemes. Every place below was worked out by hand from the
// bad blocks of the job's sockets, 4 pages to a block, F = 16 and two regions of 256 blocks.
#include <algorithm>

#include "tests/bbm/mediatek/MtkFileTransImage.h"
#include "tests/support/SchemeJobs.h"

namespace test::mtk_filetrans {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

constexpr uint32_t kFsStart = 16;
constexpr uint32_t kFirstPattern = 21;

// Where one socket's blocks go.
struct Places {
    uint32_t socket;
    Blocks code;  // logical blocks 0 to 15, kNone for one without a place
    Blocks fs;
    Blocks pattern;
    Blocks values;  // of the pattern pages
};

const std::vector<Blocks> kFirstBad{{}, {2, 9, 17, 273}, {5, 16, 272, 300}, {1, 13, 19, 527}};

const std::vector<Places> kFirstPlaces{
    {1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {17, 18, 19, 273, 274}, {16, 272}, {12, 12}},
    {2,
     {0, 1, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 18},
     {18, 19, 20, 274, 275},
     {16, 272},
     {13, 13}},
    {3, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17}, {18, 19, 20, 274, 275}, {17, 273}, {13, 14}},
    {4, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17}, {17, 18, 20, 273, 274}, {16, 272}, {13, 13}},
};

const std::vector<Blocks> kSecondBad{{}, {3, 8, 17}, {6, 12, 272}, {1, 2, 15, 400}};

const std::vector<Places> kSecondPlaces{
    {1,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, kNone, 11, 12, kNone, kNone, kNone},
     {17, 18, 19, 273, 274},
     {16, 272},
     {12, 12}},
    {2,
     {0, 1, 2, 4, 5, 6, 7, 9, 10, 11, kNone, 13, 14, kNone, kNone, kNone},
     {18, 19, 20, 273, 274},
     {16, 272},
     {13, 12}},
    {3,
     {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, kNone, 13, 14, kNone, kNone, kNone},
     {17, 18, 19, 274, 275},
     {16, 273},
     {12, 13}},
    {4,
     {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, kNone, 13, 14, kNone, kNone, kNone},
     {17, 18, 19, 273, 274},
     {16, 272},
     {12, 13}},
};

Spare SpareOf(uint32_t version) {
    return version == 2 ? Spare::kVersion2 : Spare::kVersion1;
}

ByteVector Tag(const char* text) {
    return {text, text + 4};
}

// Page 0 of block 0: entries 1 to 6 in eight copies, those from the size of partition 1 on zero.
std::vector<Patch> BootPatches(const Places& places, uint32_t boot_size) {
    std::vector<Patch> patches;
    for (uint32_t copy = 0; copy < 8; ++copy) {
        for (uint32_t j = 1; j <= 6; ++j)
            patches.push_back({50 + 64 * copy + 2 * (j - 1), Le(j < boot_size ? places.code[j] : 0, 2)});
    }
    return patches;
}

// Ten slots from byte 8, all zero but the given ones, and the count.
std::vector<Patch> ListPatches(const std::vector<Patch>& slots, ByteVector count) {
    std::vector<Patch> patches;
    for (uint32_t slot = 0; slot < 10; ++slot) patches.push_back({8 + 16 * slot, Le(0)});
    patches.insert(patches.end(), slots.begin(), slots.end());
    patches.push_back({160, std::move(count)});
    return patches;
}

struct BuiltPageAt {
    uint32_t block;  // logical
    uint32_t page;
    std::vector<Patch> patches;
    bool new_spare = true;
};

// The rebuilt pages and the FS area as expected; every other page of a placed block is the image's,
// and nothing else is written.
void ExpectSocket(Programmer& programmer, const Places& places, const std::vector<BuiltPageAt>& built,
                  Spare spare, uint32_t selected_code_end) {
    SCOPED_TRACE(places.socket);
    const sim::NandChip& chip = programmer.Chip(places.socket);
    Blocks written;
    for (uint32_t logical = 0; logical < selected_code_end; ++logical) {
        if (places.code[logical] == kNone) continue;
        Blocks pages;
        for (const BuiltPageAt& page : built) {
            if (page.block != logical) continue;
            pages.push_back(page.page);
            EXPECT_EQ(chip.Page(places.code[logical], page.page),
                      BuiltPage(programmer, logical, page.page, page.patches,
                                page.new_spare ? spare : Spare::kNone))
                << "block " << logical << ", page " << page.page;
        }
        EXPECT_TRUE(HoldsBlock(programmer, places.socket, places.code[logical], logical, pages));
        written.push_back(places.code[logical]);
    }
    EXPECT_TRUE(HoldsBlocks(programmer, places.socket, places.fs, kFsStart));
    for (uint32_t r = 0; r < places.pattern.size(); ++r) {
        const uint32_t value = places.values[r];
        EXPECT_EQ(chip.Page(places.pattern[r], 0),
                  BuiltPage(programmer, kFirstPattern + r, 0, {{64, Le(value)}, {320, Le(value)}}, spare,
                            true, value))
            << "region " << r;
        EXPECT_TRUE(HoldsBlock(programmer, places.socket, places.pattern[r], kFirstPattern + r, {0}));
    }
    written.insert(written.end(), places.fs.begin(), places.fs.end());
    written.insert(written.end(), places.pattern.begin(), places.pattern.end());
    std::ranges::sort(written);
    EXPECT_EQ(WrittenBlocks(programmer, places.socket), written);
}

// The file-translation format, and FDM 4.5's first layout

template <uint32_t Scheme, uint32_t Bits, uint32_t Version>
Job FirstLayoutJob() {
    return FileTransJob(FirstLayoutPlan(Scheme, Bits, Version), kFirstBad);
}

template <uint32_t Scheme, uint32_t Version>
void CheckFirstLayout(Programmer& programmer) {
    const bool fdm45 = Scheme == kFdm45;
    for (const Places& places : kFirstPlaces) {
        const Blocks& code = places.code;
        std::vector<BuiltPageAt> built{
            {0, 0, BootPatches(places, 4)},
            {4, 0, {{0, LeWords({code[5], code[6], code[7], code[8]})}}},
            {4, 3,
             ListPatches(
                 {{8, Le(code[4])}, {12, Tag("ENFB")}, {24, Le(code[8])}, {28, Tag(fdm45 ? "RESB" : "ENFB")}},
                 fdm45 ? Le(2) : Le(2, 2))},
        };
        // Its last entry names the block behind the partition, in the gap in front of the FS area.
        if (!fdm45)
            built.push_back(
                {8, 0, {{0, LeWords({code[9], code[10], code[11], code[12], code[13], code[14]})}}});
        ExpectSocket(programmer, places, built, SpareOf(Version), 14);
    }
}

// FDM 4.5's second layout

template <uint32_t Bits, uint32_t Version>
Job SecondLayoutJob() {
    return FileTransJob(SecondLayoutPlan(Bits, Version), kSecondBad);
}

ByteVector EntriesPage(Programmer& programmer, const Places& places) {
    const Blocks& c = places.code;
    ByteVector entries = LeWords({c[4], c[6], c[6], c[7], c[9], c[7] + 3, c[11], c[12], c[12]});
    entries.resize(120, 0);
    ByteVector page = BytesAt(ImagePage(programmer, 2, 1), 0, 4);
    if (programmer.Shape().bus_width == 16) page = PairsSwapped(page);
    page.resize(4);
    const ByteVector count = Le(3);
    page.insert(page.end(), count.begin(), count.end());
    page.insert(page.end(), entries.begin(), entries.end());
    page.resize(144, 0xFF);
    page.resize(268, 0);
    uint32_t sum = 0;
    for (size_t at = 0; at < 268; at += 4)
        sum += page[at] | page[at + 1] << 8 | page[at + 2] << 16 | page[at + 3] << 24;
    const ByteVector sum_bytes = Le(sum);
    page.insert(page.end(), sum_bytes.begin(), sum_bytes.end());
    return page;
}

template <uint32_t Version>
void CheckSecondLayout(Programmer& programmer) {
    const std::string header = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
    for (const Places& places : kSecondPlaces) {
        const Blocks& code = places.code;
        const std::vector<BuiltPageAt> built{
            {0, 0, BootPatches(places, 2)},
            {2, 0, {{0, ByteVector(header.begin(), header.end())}}, false},
            {2, 1, {{0, EntriesPage(programmer, places)}}},
            {2, 2,
             ListPatches({{8, Le(code[4])},
                          {12, Tag("ENFB")},
                          {24, Le(code[7])},
                          {28, Tag("RESB")},
                          {40, Le(code[11])},
                          {44, Tag("ENFB")}},
                         Le(3))},
            {4, 0, {{0, LeWords({code[5], code[6], code[7]})}}},
            // Logical block 13 lies behind partition 5 and has no place.
            {11, 0, {{0, LeWords({code[12], kNone})}}},
        };
        ExpectSocket(programmer, places, built, SpareOf(Version), 13);
    }
}

const JobTable table{
    {"MtkFileTrans", FirstLayoutJob<kFileTrans, 8, 1>, CheckFirstLayout<kFileTrans, 1>},
    {"MtkFileTrans_16", FirstLayoutJob<kFileTrans, 16, 1>, CheckFirstLayout<kFileTrans, 1>},
    {"MtkFdm45_Layout1_V1", FirstLayoutJob<kFdm45, 8, 1>, CheckFirstLayout<kFdm45, 1>},
    {"MtkFdm45_Layout1_V2_16", FirstLayoutJob<kFdm45, 16, 2>, CheckFirstLayout<kFdm45, 2>},
    {"MtkFdm45_Layout2_V2", SecondLayoutJob<8, 2>, CheckSecondLayout<2>},
    {"MtkFdm45_Layout2_V1_16", SecondLayoutJob<16, 1>, CheckSecondLayout<1>},
};

}  // namespace
}  // namespace test::mtk_filetrans
