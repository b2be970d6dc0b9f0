// IM files for the V310 layout, built from plain descriptions, and the pages that the device should
// then hold, worked out here without the scheme's code.
#pragma once

#include <array>
#include <map>

#include "tests/support/Support.h"

namespace test::v310 {

constexpr uint32_t kV310 = 0xE8;

// 8448-byte blocks of four 2,112-byte pages.
constexpr Geometry kV310Device{.blocks = 64, .pages_per_block = 4, .max_bad_blocks = 6};

struct ImageEntry {
    uint32_t start;
    uint32_t count;
    uint32_t flags = 0;
    uint32_t reserve = 0;
};

struct DiskPlan {
    uint32_t unprogrammed;  // W0
    uint32_t tags;          // W1
    uint32_t header_bytes;  // W7
    uint32_t data_blocks;   // W3
    uint32_t first_spare;   // W5
    std::vector<uint32_t> table;
    std::optional<uint32_t> entries{};  // W2 when it is not the table's length
};

constexpr uint32_t Entry(uint32_t tag, uint32_t block) {
    return tag << 24 | block;
}

struct ImPlan {
    Geometry geometry = kV310Device;
    std::vector<ImageEntry> boot;
    std::vector<ImageEntry> code;              // file-system entries too, the first with flag 0x04
    std::vector<std::vector<DiskPlan>> disks;  // for each file-system entry
    std::vector<uint32_t> block_list;
    // The header as it is written; Build fills in the offsets and counts that are left 0.
    struct {
        uint32_t page_bytes = 2048;
        uint32_t block_kb = 0;  // 0: the device's
        uint32_t io_width = 0;  // 0: the device's
        uint32_t feature_set = 0;
        uint32_t fdm_version = 0x500;
        uint32_t ecc_version = 3;
        uint32_t imex_version = 1;
        std::optional<uint32_t> block_list_size{};
    } header;
};

// A pattern image of the device's size with the IM file's header and tables in it. Header and
// tables lie in block 0's main areas; each disk's record and table at the start of its first block.
ByteVector BuildImFile(const ImPlan& plan);
Job V310Job(const ImPlan& plan, const std::vector<Blocks>& bad_blocks = {{}});

// Writes `bytes` into main areas from image offset `offset`, stepping over spare areas.
void PutMainBytes(ByteVector& image, const Geometry& geometry, uint64_t offset, ConstBytes bytes);
ByteVector Le32s(const std::vector<uint32_t>& words);

// What the device should hold for an image page: four sectors of 512 main and 16 spare bytes, the
// rest erased; with codes, the BCH parity in every sector.
ByteVector OnDevice(ConstBytes image_page, bool with_codes, uint32_t page_bytes);
// The parity of a sector's bytes 0 to 519, as it is stored in bytes 520 to 526.
ByteVector SectorParity(ConstBytes sector);

// u32 fields written into a copy of the page.
ByteVector WithWords(ByteVector page, const std::vector<std::pair<uint32_t, uint32_t>>& fields);
// The space page's sum of its first 67 words, at byte 268.
ByteVector WithSpaceSum(ByteVector page);

}  // namespace test::v310

namespace test::v310 {

// Every layout at once on 64 blocks: two boot images, three code images (one with a mapping table,
// one rotated with one) and a file system of two disks, with a block list of 28 entries.
ImPlan LayoutPlan();

// What one socket should hold after LayoutPlan: the block of every logical block that is programmed,
// and the socket's own fields.
struct SocketLayoutExpectation {
    uint32_t number;
    std::map<uint32_t, uint32_t> places;
    std::array<uint32_t, 4> brlyt;   // bytes 12, 16, 28, 32
    uint32_t cbr;                    // byte 64
    std::array<uint32_t, 7> list;    // bytes 20, 24, 28, 52, 56, 68, 72
    std::array<uint32_t, 6> space;   // slots 0 and 1
    std::array<uint32_t, 2> table1;  // code image 1's mapping table
    std::array<uint32_t, 3> table2;  // code image 2's
};

void ExpectLayout(Programmer& programmer, const SocketLayoutExpectation& expected);

}  // namespace test::v310
