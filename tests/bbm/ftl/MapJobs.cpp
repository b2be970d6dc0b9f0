/*
 * Builds the shared jobs for the FlashFX, TI X-Loader and PocketMory tests, and the bytes their
 * map pages should hold. The job builders start from SchemeJob or FfxJob and add the named
 * settings of the scheme. The byte helpers build on each other: BlockMapPage and HasEntries both
 * turn entries into bytes through LittleEndian.
 */
#include "tests/bbm/ftl/MapJobs.h"

namespace test::maps {

Job TiJob(Geometry geometry, const std::vector<Blocks>& bad) {
    // The image covers blocks 0 to 9 plus as many as the reserve has, so a larger max_bad_blocks
    // lengthens the image too.
    geometry.image_blocks = 10 + geometry.max_bad_blocks;
    Job job = FfxJob(kTiLoader, geometry, bad);
    job.settings["TI Parition: 1st Image Start Block"] = 0;
    job.settings["TI Partition: 2nd Image Start Block"] = 3;
    job.settings["TI Partition: FS Image Start Block"] = 6;
    job.settings["TI Partition: 1st Image Code Size (blocks)"] = 2;
    job.settings["TI Partition: 2nd Image Code Size (blocks)"] = 2;
    return job;
}

Job PocketMoryJob(const Geometry& geometry, uint32_t option, const std::vector<Blocks>& bad) {
    Job job = SchemeJob(kPocketMory, geometry, 0, bad);
    const std::vector<PartitionSettings> partitions{{0, 0, 1},   {1, 3, 1},   {4, 9, 2},  {10, 13, 4},
                                                    {14, 17, 1}, {18, 22, 4}, {22, 31, 8}};
    for (uint32_t n = 0; n < partitions.size(); ++n) {
        const std::string name = "PocketMory " + std::to_string(n + 1);
        job.settings[name + " Start"] = partitions[n].start;
        job.settings[name + " End"] = partitions[n].end;
        job.settings[name + " Length"] = partitions[n].length;
        job.settings[name + " Option"] = n == 0 ? option : 0xFFFFFFFF;
    }
    for (uint32_t bank = 0; bank < std::min(geometry.blocks, 128U); bank += 32) {
        for (const uint32_t block : {0, 1, 4, 5, 10, 11, 12, 13, 22, 23, 24, 25, 26, 27, 28, 29})
            PageIn(job.image, geometry, bank + block)[0] = bank + block;
        // Without a bank bit in the top byte of the option, only the first bank gets data.
        if ((option & 0xFF000000) == 0) break;
    }
    return job;
}

void Put(ByteVector& page, size_t offset, ConstBytes bytes) {
    for (const uint8_t byte : bytes) page.at(offset++) = byte;
}

ByteVector LittleEndian(const Blocks& values, uint32_t width) {
    ByteVector bytes;
    for (const uint32_t value : values) {
        // The lowest byte goes first: 0x80000005 becomes 05 00 00 80.
        for (uint32_t i = 0; i < width; ++i) bytes.push_back(value >> 8 * i);
    }
    return bytes;
}

ByteVector BlockMapPage(const Geometry& geometry, const char* header, const Blocks& entries) {
    ByteVector page = Filled(geometry.PageBytes());
    Put(page, 0, Hex("DB C0 95 77 7A 5C F7 2C"));
    Put(page, 8, Hex(header));
    Put(page, 32, LittleEndian(entries));
    return page;
}

testing::AssertionResult HasEntries(Programmer& programmer, uint32_t socket, uint32_t block,
                                    const Blocks& entries, uint32_t offset) {
    // Reads just as many bytes as there are expected entries; what follows them on the page is not
    // compared.
    const ByteVector found = BytesAt(programmer.Chip(socket).Page(block, 0), offset, 4 * entries.size());
    return testing::AssertionResult(found == LittleEndian(entries)) << testing::PrintToString(found);
}

}  // namespace test::maps
