/*
 * Turns one layout, given in blocks, into the settings that a partition scheme reads. WithLayout
 * picks the family of names, the first number and the unit from the scheme's id, and leaves the
 * writing to SetNumbered; the tests can then run the same layout under many schemes.
 */
#include "tests/bbm/partition/PartitionJobs.h"

namespace test::partition_jobs {
namespace {

void SetNumbered(Job& job, const std::string& family, uint32_t number, const Layout& layout) {
    for (const PartitionSettings& partition : layout) {
        const std::string name = family + " Partition " + std::to_string(number++);
        job.settings[name + " Start"] = partition.start;
        job.settings[name + " End"] = partition.end;
        job.settings[name + " Length"] = partition.length;
    }
}

// Start and End name the last page of their block, and Length ends in a first page, so that rounding
// any of them the wrong way shows.
Layout InPages(Layout layout, uint32_t pages) {
    for (auto& [start, end, length] : layout) {
        // With four pages a block, blocks 8 to 11 with two of data become start 35, end 47 and
        // length 5.
        start = start * pages + pages - 1;
        end = end * pages + pages - 1;
        // Zero is kept apart because subtracting 1 from it would wrap around.
        length = length == 0 ? 0 : (length - 1) * pages + 1;
    }
    return layout;
}

}  // namespace

Job WithLayout(uint32_t scheme, const Geometry& geometry, const Layout& layout,
               const std::vector<Blocks>& bad_blocks) {
    // The third argument is capped at 64 however large the device is.
    Job job = SchemeJob(scheme, geometry, std::min(geometry.blocks, 64U), bad_blocks);
    if (scheme == 0x73 || scheme == 0xB6) {
        job.settings["QMP Max Partitions"] = layout.size();
        job.settings["QMP Data Offset"] = 0;
        SetNumbered(job, "QMP", 0, layout);
    } else if (scheme == 0x42 || scheme == 0x78 || scheme == 0x95 || scheme == 0xD7) {
        job.settings["SMP Partition Number"] = layout.size();
        SetNumbered(job, "SMP", 1, InPages(layout, geometry.pages_per_block));
    } else {
        Layout sixteen = layout;
        // These schemes have sixteen slots, and the rest are marked unused. A longer layout would
        // lose its tail here.
        sixteen.resize(16, {kNoBlock, kNoBlock, 0});
        SetNumbered(job, scheme == 0x88 ? "IMP" : "QMP", 1, sixteen);
    }
    return job;
}

Layout SixteenEndingWith(const PartitionSettings& last) {
    Layout layout;
    // Blocks 0 to 14 are taken, so `last` should start at 15 or above.
    for (uint32_t block = 0; block < 15; ++block) layout.push_back({block, block, 1});
    layout.push_back(last);
    return layout;
}

Blocks SelectedBlocks(Programmer& programmer) {
    Blocks selected;
    for (uint32_t block = 0; block < programmer.Shape().blocks; ++block) {
        if (programmer.host.BlockSelGet(BLOCK_SEL_PROG, block)) selected.push_back(block);
    }
    return selected;
}

}  // namespace test::partition_jobs
