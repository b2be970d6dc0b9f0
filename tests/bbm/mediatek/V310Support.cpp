#include "tests/bbm/mediatek/V310Support.h"

#include <array>

#include "platform/Text.h"

namespace test::v310 {
namespace {

void PutLe(ByteVector& bytes, size_t at, uint32_t value, uint32_t width) {
    for (uint32_t n = 0; n < width; ++n) bytes.at(at + n) = value >> 8 * n;
}

// From a position among main-area bytes to an image offset.
uint64_t MainOffset(const Geometry& geometry, uint64_t main_position) {
    return main_position / geometry.main_bytes * geometry.PageBytes() + main_position % geometry.main_bytes;
}

ByteVector TableBytes(const std::vector<ImageEntry>& entries) {
    std::vector<uint32_t> words;
    for (const ImageEntry& entry : entries)
        words.insert(words.end(), {entry.start, entry.count, entry.flags, entry.reserve});
    return Le32s(words);
}

void PutDisks(ByteVector& image, const Geometry& geometry, uint32_t first_block,
              const std::vector<DiskPlan>& disks) {
    uint64_t block = first_block;
    for (const DiskPlan& disk : disks) {
        const uint64_t at = block * geometry.BlockBytes();
        const uint32_t entries = disk.entries.value_or(disk.table.size());
        const ByteVector record = Le32s({disk.unprogrammed, disk.tags, entries, disk.data_blocks, 0,
                                         disk.first_spare, 0, disk.header_bytes, 0, 0, 0, 0});
        std::ranges::copy(record, image.begin() + at);
        PutMainBytes(image, geometry, at + record.size(), Le32s(disk.table));
        const uint64_t header_blocks =
            (disk.header_bytes + geometry.BlockBytes() - 1) / geometry.BlockBytes();
        block += disk.unprogrammed + header_blocks + disk.data_blocks;
    }
}

// Bits low first, from the highest coefficient down; the generator as its nonzero powers.
constexpr std::array<uint32_t, 22> kGeneratorPowers{0,  1,  3,  5,  7,  9,  10, 15, 16, 17, 19,
                                                    21, 23, 24, 25, 30, 36, 37, 41, 44, 46, 50};

}  // namespace

void PutMainBytes(ByteVector& image, const Geometry& geometry, uint64_t offset, ConstBytes bytes) {
    uint64_t position = offset / geometry.PageBytes() * geometry.main_bytes + offset % geometry.PageBytes();
    for (const uint8_t byte : bytes) image.at(MainOffset(geometry, position++)) = byte;
}

ByteVector Le32s(const std::vector<uint32_t>& words) {
    ByteVector bytes(4 * words.size());
    for (size_t i = 0; i < words.size(); ++i) PutLe(bytes, 4 * i, words[i], 4);
    return bytes;
}

ByteVector BuildImFile(const ImPlan& plan) {
    const Geometry& g = plan.geometry;
    ByteVector image = PatternImage(g, g.blocks);

    std::vector<ImageEntry> all = plan.code;
    const ByteVector boot = TableBytes(plan.boot);
    const ByteVector code = TableBytes(all);
    std::vector<uint32_t> info{plan.header.block_list_size.value_or(plan.block_list.size())};
    info.insert(info.end(), plan.block_list.begin(), plan.block_list.end());
    const ByteVector control = Le32s(info);

    // Behind the header in main-area positions of block 0.
    const uint64_t boot_at = 64;
    const uint64_t code_at = boot_at + boot.size();
    const uint64_t control_at = code_at + code.size();
    PutMainBytes(image, g, MainOffset(g, boot_at), boot);
    PutMainBytes(image, g, MainOffset(g, code_at), code);
    PutMainBytes(image, g, MainOffset(g, control_at), control);

    ByteVector header(48, 0);
    PutLe(header, 0, plan.header.page_bytes, 2);
    PutLe(header, 2, plan.header.block_kb != 0 ? plan.header.block_kb : g.pages_per_block * 2, 2);
    PutLe(header, 8, plan.header.io_width != 0 ? plan.header.io_width : g.bus_width, 1);
    PutLe(header, 9, plan.header.feature_set, 3);
    PutLe(header, 12, plan.header.fdm_version, 2);
    PutLe(header, 14, plan.header.ecc_version, 2);
    PutLe(header, 16, plan.header.imex_version, 4);
    PutLe(header, 32, MainOffset(g, boot_at), 4);
    PutLe(header, 36, MainOffset(g, code_at), 4);
    PutLe(header, 40, MainOffset(g, control_at), 4);
    PutLe(header, 44, plan.boot.size(), 2);
    PutLe(header, 46, all.size(), 2);
    std::ranges::copy(header, image.begin());

    size_t fs = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (fs == 0 && (all[i].flags & 0x04) == 0) continue;
        if (fs < plan.disks.size()) PutDisks(image, g, all[i].start, plan.disks[fs]);
        ++fs;
    }
    // A 16-bit device's image holds every pair the other way round.
    return g.bus_width == 16 ? PairsSwapped(image) : image;
}

Job V310Job(const ImPlan& plan, const std::vector<Blocks>& bad_blocks) {
    Job job = SchemeJob(kV310, plan.geometry, 0, bad_blocks);
    job.image = BuildImFile(plan);
    // Sector 3's main bytes lie where the factory mark is.
    job.settings["Check BB Marker In DataFile"] = 0;
    return job;
}

ByteVector SectorParity(ConstBytes sector) {
    constexpr uint64_t kMask = (uint64_t{1} << 52) - 1;
    uint64_t taps = 0;
    for (const uint32_t power : kGeneratorPowers) taps |= uint64_t{1} << power;
    uint64_t remainder = 0;
    for (uint32_t position = 0; position < 4160; ++position) {
        const uint64_t bit = sector[position / 8] >> (position % 8) & 1;
        const uint64_t feedback = (remainder >> 51 & 1) ^ bit;
        remainder = remainder << 1 & kMask;
        if (feedback != 0) remainder ^= taps;
    }
    ByteVector parity(7, 0);
    for (uint32_t u = 0; u < 52; ++u) parity[u / 8] |= (remainder >> (51 - u) & 1) << (u % 8);
    return parity;
}

ByteVector OnDevice(ConstBytes image_page, bool with_codes, uint32_t page_bytes) {
    ByteVector page(page_bytes, 0xFF);
    for (uint32_t k = 0; k < 4; ++k) {
        std::copy_n(image_page.begin() + 512 * k, 512, page.begin() + 528 * k);
        std::copy_n(image_page.begin() + 2048 + 16 * k, 16, page.begin() + 528 * k + 512);
        if (!with_codes) continue;
        const ByteVector parity = SectorParity(ConstBytes(page).subspan(528 * k, 520));
        std::copy_n(parity.begin(), 6, page.begin() + 528 * k + 520);
        page[528 * k + 526] = (page[528 * k + 526] & 0xF0) | parity[6];
    }
    return page;
}

ByteVector WithSpaceSum(ByteVector page) {
    uint32_t sum = 0;
    for (uint32_t at = 0; at < 268; at += 4)
        sum += page[at] | page[at + 1] << 8 | page[at + 2] << 16 | uint32_t{page[at + 3]} << 24;
    return WithWords(page, {{268, sum}});
}

ByteVector WithWords(ByteVector page, const std::vector<std::pair<uint32_t, uint32_t>>& fields) {
    for (const auto& [offset, value] : fields) PutLe(page, offset, value, 4);
    return page;
}

}  // namespace test::v310

namespace test::v310 {

ImPlan LayoutPlan() {
    ImPlan plan;
    plan.boot = {{0, 2}, {2, 2, 0, 3}};
    plan.code = {{20, 2, 0, 4}, {4, 2, 0x01}, {6, 3, 0x40, 5}, {11, 8, 0x04}};
    plan.disks = {{
        {.unprogrammed = 1,
         .tags = 2,
         .header_bytes = 100,
         .data_blocks = 2,
         .first_spare = 2,
         .table = {Entry(0, 50), Entry(1, 51), Entry(1, 52), Entry(0, 53), Entry(1, 54), Entry(0, 55)}},
        // Tag 5 has no place among W1's, but a cursor all the same.
        {.unprogrammed = 0,
         .tags = 1,
         .header_bytes = 8449,
         .data_blocks = 2,
         .first_spare = 2,
         .table = {Entry(0, 56), Entry(5, 57), Entry(0, 58), Entry(0, 59), Entry(5, 60), Entry(0, 61)}},
    }};
    plan.block_list = {0, 1, 2, 3};
    for (uint32_t block = 20; block < 44; ++block) plan.block_list.push_back(block);
    return plan;
}

void ExpectLayout(Programmer& programmer, const SocketLayoutExpectation& expected) {
    SCOPED_TRACE(Format("socket %u", expected.number));
    const uint32_t page_bytes = programmer.Shape().PageBytes();
    const auto expected_page = [&](uint32_t logical, uint32_t page) {
        const ByteVector image = ImagePage(programmer, logical, page);
        const auto& b = expected.brlyt;
        const auto& l = expected.list;
        const auto& s = expected.space;
        if (logical == 0 && page == 1)
            return OnDevice(WithWords(image, {{12, b[0]}, {16, b[1]}, {28, b[2]}, {32, b[3]}}), true,
                            page_bytes);
        if (logical == 20 && page == 0)
            return OnDevice(WithWords(image, {{64, expected.cbr}}), true, page_bytes);
        if (logical == 20 && page == 2) {
            return OnDevice(
                WithWords(
                    image,
                    {{20, l[0]}, {24, l[1]}, {28, l[2]}, {52, l[3]}, {56, l[4]}, {68, l[5]}, {72, l[6]}}),
                true, page_bytes);
        }
        if (logical == 20 && page == 3) {
            ByteVector space =
                WithWords(image, {{8, s[0]}, {12, s[1]}, {16, s[2]}, {20, s[3]}, {24, s[4]}, {28, s[5]}});
            std::fill_n(space.begin() + 128, 16, 0xFF);
            return OnDevice(WithSpaceSum(space), true, page_bytes);
        }
        const auto& t1 = expected.table1;
        const auto& t2 = expected.table2;
        if (logical == 4 && page == 0)
            return OnDevice(WithWords(image, {{0, t1[0]}, {4, t1[1]}}), true, page_bytes);
        if (logical == 6 && page == 0)
            return OnDevice(WithWords(image, {{0, t2[0]}, {4, t2[1]}, {8, t2[2]}}), true, page_bytes);
        const bool fs_header = logical == 12 || logical == 15 || logical == 16;
        return OnDevice(image, fs_header, page_bytes);
    };

    Blocks written;
    for (const auto& [logical, physical] : expected.places) {
        written.push_back(physical);
        for (uint32_t page = 0; page < programmer.Shape().pages_per_block; ++page) {
            EXPECT_EQ(programmer.Chip(expected.number).Page(physical, page), expected_page(logical, page))
                << "image block " << logical << " in block " << physical << ", page " << page;
        }
    }
    std::ranges::sort(written);
    EXPECT_EQ(WrittenBlocks(programmer, expected.number), written);
}

}  // namespace test::v310
