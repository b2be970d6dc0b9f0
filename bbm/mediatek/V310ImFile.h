// The IM file of the V310 layout: the user's image carries its own layout at its start, and this is
// where it is read, checked once and kept as plain records. Nothing here knows of sockets.
//
// The header, 48 bytes of main-area data at image offset 0, little-endian:
//
//   0   u16  page size in bytes            must be the device's, and 2,048
//   2   u16  block size in KB              main bytes of a block / 1,024
//   8   u8   I/O width in bits             the device's bus width
//   9   u24  feature set                   0
//   12  u16  FDM version                   0x500
//   14  u16  ECC version                   3
//   16  u32  IMEX version                  1
//   32  u32  image offset of the boot-image table
//   36  u32  image offset of the code and file-system image table
//   40  u32  image offset of the control info: a count, then that many physical blocks
//   44  u16  number of boot images
//   46  u16  number of code and file-system images
//
// A table entry is four u32: first logical block, blocks, flags, reserve. The entries from the first
// with kFirstFs on are file-system images; each of those is a chain of disks, and each disk starts
// with a 48-byte record of twelve u32 words, followed in main-area data by its block table:
//
//   W0  blocks before the disk's header blocks, left unprogrammed
//   W1  number of tags (the table's entries carry one in bits 24 to 31)
//   W2  entries of the block table
//   W3  data blocks; entries 0 to W3 - 1 name their blocks
//   W5  first spare entry
//   W7  bytes of header data, so ceil(W7 / image bytes per block) header blocks
//
// Offsets count every byte of the image, main and spare. On a 16-bit device what is read has its
// pairs exchanged before any number is taken from it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "include/Bytes.h"
#include "include/Sockets.h"
#include "platform/HostBuffer.h"

namespace v310 {

constexpr uint32_t kMainBytes = 2048;
// The spare bytes of an image page that reach the device; those behind them are written erased.
constexpr uint32_t kSpareBytes = 64;
constexpr uint32_t kRecordBytes = 48;
// What the boot layout page and the list page have room for.
constexpr uint32_t kMostBootImages = 102;
constexpr uint32_t kMostCodeImages = 126;

// Flags of an image table entry.
constexpr uint32_t kMappingTable = 0x01;
constexpr uint32_t kFirstFs = 0x04;
constexpr uint32_t kUImage = 0x10;
constexpr uint32_t kTableFromPage1 = 0x20;
constexpr uint32_t kRotated = 0x40;
constexpr uint32_t kBImage = 0x80;

struct tImage {
    uint32_t start = 0;  // logical block
    uint32_t count = 0;
    uint32_t flags = 0;
    uint32_t reserve = 0;  // blocks kept for the image, and the most bad blocks its range may hold

    uint64_t End() const { return uint64_t{start} + count; }
    bool Has(uint32_t flag) const { return (flags & flag) != 0; }
};

struct ImHeader {
    uint32_t page_bytes = 0;
    uint32_t block_kb = 0;
    uint32_t io_width = 0;
    uint32_t feature_set = 0;
    uint32_t fdm_version = 0;
    uint32_t ecc_version = 0;
    uint32_t imex_version = 0;
    uint32_t boot_table = 0;
    uint32_t image_table = 0;
    uint32_t ctrl_info = 0;
    uint32_t boot_count = 0;
    uint32_t image_count = 0;
};

// One disk of a file-system image, placed from logical block `first`.
struct FsDisk {
    uint32_t first = 0;
    uint32_t unprogrammed = 0;   // W0
    uint32_t header_blocks = 0;  // from W7
    uint32_t data_blocks = 0;    // W3
    uint32_t entries = 0;        // W2
    uint32_t first_spare = 0;    // W5
    uint64_t table_at = 0;       // the first of its entries in ImFile::disk_entries

    uint32_t HeaderStart() const { return first + unprogrammed; }
    uint32_t DataStart() const { return HeaderStart() + header_blocks; }
    uint32_t End() const { return DataStart() + data_blocks; }
};

// A disk's table entry.
constexpr uint32_t TagOf(uint32_t entry) {
    return entry >> 24;
}
constexpr uint32_t BlockOf(uint32_t entry) {
    return entry & 0xFFFFFF;
}

// The device, as far as reading the image goes.
struct ImGeometry {
    uint32_t dev_blocks;
    uint32_t img_blocks;
    uint32_t pages_per_blk;
    uint32_t main_bytes;
    uint32_t page_bytes;  // main and spare
    uint32_t data_width;

    uint64_t BlockBytes() const { return uint64_t{pages_per_blk} * page_bytes; }
};

struct ImFile {
    ImHeader header;
    std::vector<tImage> boot;
    std::vector<tImage> code;
    std::vector<tImage> fs;
    int32_t u_image = -1;  // the code image that is a U-image
    HostBuffer<uint32_t> block_list;
    std::vector<FsDisk> disks;
    HostBuffer<uint32_t> disk_entries;
    HostBuffer<uint8_t> fs_header_blocks;  // one for each device block, 1 for a disk's header block

    // The last image, boot, code or file system, ends before this block.
    uint32_t ImagesEnd() const;
    bool IsFsHeaderBlock(uint32_t logical) const {
        return logical < fs_header_blocks.size() && fs_header_blocks[logical] != 0;
    }
    std::span<const uint32_t> TableOf(const FsDisk& disk) const {
        return std::span(disk_entries.data() + disk.table_at, disk.entries);
    }
};

// Raises ERR_ALG_CONFIG unless `bytes` bytes from `offset` lie on the device.
void RequireOnDevice(const ImGeometry& geometry, uint64_t offset, uint64_t bytes, bool main_only);

// Reads `dst.size()` bytes from the image at `offset`: every byte, or only main-area bytes, stepping
// over the spare areas. Raises ERR_ALG_CONFIG for a read outside the device or short of the image.
void GetImageData(const ImGeometry& geometry, uint64_t offset, Bytes dst, bool main_only);

// Reads and checks it all; what the layout cannot hold raises ERR_ALG_CONFIG.
ImFile ReadImFile(const ImGeometry& geometry);

}  // namespace v310
