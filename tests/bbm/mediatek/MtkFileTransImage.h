// Jobs for the file-translation schemes: the partition settings, and an image of code blocks,
// file-system blocks and pattern blocks followed by its placement table. Shared by the tests and the
// job table. The expected pages are worked out here from the format, not from the scheme.
#pragma once

#include "tests/support/Support.h"

namespace test::mtk_filetrans {

constexpr uint32_t kFileTrans = 0x63;
constexpr uint32_t kFdm45 = 0x9D;

// One "MTK Partition n" group; `flag` is MFlag or MRFlag.
struct PartitionEntry {
    uint32_t start;
    uint32_t size;
    uint32_t code_flag;
    uint32_t flag;
    uint32_t max_blocks = 0;
};

struct ImagePlan {
    uint32_t scheme;
    Geometry device;
    std::vector<PartitionEntry> partitions;  // unused ones follow
    uint32_t fs_start;
    uint32_t regions;
    std::vector<uint32_t> placement;
    uint32_t version = 1;
    uint32_t feature_set = 1;
};

// The standard jobs: 528 blocks of 4 pages, 24 of which may be bad, and the FS area from block 16 in two
// regions, with five FS blocks placed at 0, 1, 2, 250 and 251.
//
// Code partitions of 4, 4 and 6 blocks; the second and third carry block maps in the file-translation
// format, only the second in FDM 4.5, where the third is tagged "RESB".
ImagePlan FirstLayoutPlan(uint32_t scheme, uint32_t bits = 8, uint32_t version = 1);

// Partitions 1 to 5 of 2, 2, 3, 3 and 2 blocks at 0, 2, 4, 7 and 11. Partition 4 is the first with Max
// blocks (4): it follows partition 3 on the device, and partition 5 starts 4 blocks behind partition
// 4's first block. Logical block 10 lies between them, and has no place.
ImagePlan SecondLayoutPlan(uint32_t bits = 8, uint32_t version = 1);

// The image's blocks up to the table block, and every setting. The device's image ends with the table.
Job FileTransJob(const ImagePlan& plan, const std::vector<Blocks>& bad = {{}});

// Block F + L + R, where the table lies.
uint32_t TableBlock(const ImagePlan& plan);

// Overwrites placement value `index` in the job's image, in the bus order of the device.
void PutPlacementValue(Job& job, const ImagePlan& plan, uint32_t index, uint32_t value);

// What a rebuilt page's spare area should be.
enum class Spare { kNone, kVersion1, kVersion2 };

struct Patch {
    uint32_t offset;
    ByteVector bytes;
};

// Image page `page` of logical block `block` with the patches applied to its main area in 8-bit order,
// and its spare area rebuilt; on a 16-bit device in bus order again.
ByteVector BuiltPage(Programmer& programmer, uint32_t block, uint32_t page, const std::vector<Patch>& patches,
                     Spare spare, bool pattern = false, uint32_t value = 0);

// `count` blocks from `first` on.
Blocks BlocksFrom(uint32_t first, uint32_t count);

// Little-endian bytes.
ByteVector Le(uint32_t value, uint32_t bytes = 4);
// u32 entries one behind the other.
ByteVector LeWords(const Blocks& values);

}  // namespace test::mtk_filetrans
