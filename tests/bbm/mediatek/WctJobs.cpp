/*
 * Sets up three WCT jobs whose bad blocks differ by socket, with socket 1 free of them. Each calls
 * WctJob first and then adds its tables.
 */
#include "tests/bbm/mediatek/WctJobs.h"

namespace test::wct {

Job Format3Job() {
    constexpr Geometry kDevice{.blocks = 320, .pages_per_block = 4, .max_bad_blocks = 16};
    Job job = WctJob(kWctV306, kDevice, 3, false, {{2, 4}, {6, 3}, {9, 5, 0x09}}, 22,
                     {{}, {3, 33}, {1, 2, 40, 287}, {32, 34, 300}});
    // The region covers physical blocks 32 to 287, so bad block 287 is its last one and 300 lies
    // outside.
    SetFdm4FileSystem(job, 16, 32, 256, BlockOffset(job, 21, 1), {0, 1, 2});
    return job;
}

Job Format2Job() {
    constexpr Geometry kDevice{.blocks = 300, .pages_per_block = 4, .bus_width = 16, .max_bad_blocks = 16};
    Job job = WctJob(kWctV306, kDevice, 2, false, {{1, 3}, {4, 2}, {6, 2, 0, 4}, {8, 3, 0x01}}, 17,
                     {{}, {2, 7, 41}, {5, 6, 10, 295}, {12, 13, 40}});
    job.settings["ECC Version"] = 2;
    // The region ends on 40 + 256 - 1 = 295, which is bad on socket 3.
    SetFdm4FileSystem(job, 12, 40, 256, BlockOffset(job, 16, 1), {0, 1});
    return job;
}

Job Format1Job(uint32_t scheme) {
    constexpr Geometry kDevice{.blocks = 64, .pages_per_block = 4, .max_bad_blocks = 8};
    const bool v306 = scheme == kWctV306;
    const std::vector<PartitionEntry> partitions{
        {1, 2},       {3, 2, 0x40}, {5, 2}, {7, 2, v306 ? 0x10U : 0U, 4}, {9, 3, v306 ? 0x81U : 0x11U},
        {12, 5, 0x04}};
    Job job = WctJob(scheme, kDevice, 1, true, partitions, 17, {{}, {1, 41}, {2, 3, 4, 49}, {40, 42, 44}});
    job.settings["Ex-Header Block"] = 3 | 4 << 16;
    job.settings["Ex-Header Addr"] = v306 ? 1984 : 1920;
    std::vector<uint32_t> table(40);
    // Blocks 8 to 19 are left out, so from entry 8 on index and block differ: entry 11 is block
    // 23.
    for (uint32_t i = 0; i < table.size(); ++i) table[i] = i < 8 ? i : i + 12;
    PutCodeTable(job, 0, table);
    // Tags alternate between the two groups up to block 45. A bad block 41 has tag 1 and gets 45,
    // the first reserve entry of that group.
    PutFdm5Region(job, 12,
                  {.blocks_before = 1,
                   .groups = 2,
                   .data_blocks = 3,
                   .reserve_start = 4,
                   .table_bytes = 2080,
                   .entries = {40 << 8, 41 << 8 | 1, 42 << 8, 43 << 8 | 1, 44 << 8, 45 << 8 | 1, 46 << 8,
                               47 << 8, 48 << 8, 49 << 8}});
    return job;
}

}  // namespace test::wct
