// For the partition schemes that write tables: jobs to start from, and the pages they should write.
#pragma once

#include "tests/support/Support.h"

namespace test::tables {

void Put(ByteVector& page, size_t offset, ConstBytes bytes);
Blocks BlocksFrom(uint32_t first, uint32_t count);

// Loads the module anew and powers up with "bad block detection" on the chips as they are.
Outcome ReadBack(Programmer& programmer, uint32_t detection = 1);
// Whatever is known about bad blocks after this cannot come from their marks.
void WipeFactoryMarks(Programmer& programmer, uint32_t socket);

struct MixedPartition {
    uint32_t start;
    uint32_t end;
    uint32_t length;
    uint32_t attribute = 0xFFFFFFFF;
};
Job MixedJob(const Geometry& device, const std::vector<MixedPartition>& partitions,
             const std::vector<Blocks>& bad_blocks = {{}}, uint32_t image_blocks = 16);
// `entries` are the table's first bytes; all later ones say good.
ByteVector MixedTablePage(ByteVector image_page, const char* signature, const char* entries);

ByteVector UbootTablePage(uint32_t chunks, const char* signature, const char* entries);

constexpr Geometry kVoicemateDevice{
    .blocks = 2048, .pages_per_block = 2, .main_bytes = 512, .spare_bytes = 16, .max_bad_blocks = 70};
// The image is blank but for the given blocks.
Job VoicemateJob(uint32_t scheme, const Blocks& data_blocks, const std::vector<Blocks>& bad_blocks = {{}},
                 const Geometry& device = kVoicemateDevice);
ByteVector BigEndian(const Blocks& words);

// Fills in the fragment codes.
ByteVector WithIceraCodes(ByteVector page, uint32_t main_bytes);

struct PairTableSettings {
    uint32_t start;
    uint32_t length;
    uint32_t data_start;
    uint32_t free;
};
Job PairTableJob(const Geometry& device, const PairTableSettings& settings,
                 const std::vector<Blocks>& bad_blocks = {{}});
ByteVector PairFields(const Blocks& values);
ByteVector WithBchParity(ByteVector page, const Blocks& sectors);

}  // namespace test::tables
