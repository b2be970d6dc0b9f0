// Jobs of the schemes for NAND controllers' tables and boot structures, for tests to vary, and the
// pages that they should leave on a chip.
#pragma once

#include "tests/support/Support.h"

namespace test::nfc_jobs {

using BadBlocks = std::vector<Blocks>;

// 16 blocks of two pages, 3 of which may be bad.
constexpr Geometry kDevice{.blocks = 16, .pages_per_block = 2, .max_bad_blocks = 3};
constexpr Geometry kSgDevice{.blocks = 10, .pages_per_block = 3, .max_bad_blocks = 5};
constexpr Geometry kMx31Device{.blocks = 10, .pages_per_block = 9, .max_bad_blocks = 3};
constexpr Geometry kMx51Device{
    .blocks = 10, .pages_per_block = 5, .main_bytes = 4096, .spare_bytes = 224, .max_bad_blocks = 3};

// Two data blocks each in blocks 0 to 3 and 5 to 8, and the top two of a table partition of four.
Job Imx35Job(const BadBlocks& bad, const Geometry& device = kDevice);
// Two data blocks in blocks 0 to 3, and all of a table partition of the top two.
Job ImageTableJob(const BadBlocks& bad, const Geometry& device = kDevice);
// Two data blocks each in blocks 0 to 3 and in the table partition, 8 to the top.
Job LinBbtJob(const BadBlocks& bad, const Geometry& device = kDevice);
// Entries 0, 8, 9 and 15 of the structure are in use, and name blocks 1, 2, 2 and the last.
Job Mx31Job(const BadBlocks& bad, const Geometry& device = kMx31Device);
// Entries 0 and 9 name blocks 1 and 2; block 2 holds the table page.
Job Mx51Job(const BadBlocks& bad, const Geometry& device = kMx51Device);
// One partition, in blocks.
Job Imx51Job(const BadBlocks& bad, const PartitionSettings& partition, const Geometry& device = kDevice);

void Put(Bytes to, size_t offset, ConstBytes bytes);
void PutHex(Bytes to, size_t offset, std::string_view hex);
void PutWord(Bytes to, size_t offset, uint32_t little_endian);

// Zero in that byte of every page of a block of the chip in socket 1.
void MarkSpareByte(Programmer& programmer, uint32_t block, uint32_t byte);

// `table` is the start of the two-bit table, in hex.
ByteVector Imx35Page(const Geometry& device, std::string_view table, std::string_view signature);
constexpr std::string_view kMain = "42 62 74 30 01 FF";
constexpr std::string_view kMirror = "31 74 62 42 01 FF";

}  // namespace test::nfc_jobs
