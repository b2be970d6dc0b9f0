// What the tests and the jobs of the skip schemes share.
#pragma once

#include <numeric>

#include "tests/support/Support.h"

namespace test::skip {

// Takes a count, not an end: BlocksFrom(993, 31) is 993 to 1023. A count of 0 gives an empty list.
inline Blocks BlocksFrom(uint32_t first, uint32_t count) {
    Blocks blocks(count);
    std::iota(blocks.begin(), blocks.end(), first);
    return blocks;
}

// Appends without sorting or dropping duplicates.
inline Blocks Joined(Blocks blocks, const Blocks& more) {
    blocks.insert(blocks.end(), more.begin(), more.end());
    return blocks;
}

// With the default of two pages, a block has only 1,024 main bytes, so even devices of 2,048
// blocks have small images.
constexpr Geometry SmallPageDevice(uint32_t blocks, uint32_t max_bad_blocks, uint32_t image_blocks,
                                   uint32_t pages_per_block = 2) {
    return {.blocks = blocks,
            .pages_per_block = pages_per_block,
            .main_bytes = 512,
            .spare_bytes = 16,
            .max_bad_blocks = max_bad_blocks,
            .image_blocks = image_blocks};
}

// Page and spare sizes come from Geometry's defaults, 2,048 and 64 bytes.
constexpr Geometry LargePageDevice(uint32_t blocks, uint32_t max_bad_blocks, uint32_t image_blocks,
                                   uint32_t pages_per_block = 2) {
    return {.blocks = blocks,
            .pages_per_block = pages_per_block,
            .max_bad_blocks = max_bad_blocks,
            .image_blocks = image_blocks};
}

// A pattern in all image blocks.
inline Job FullJob(uint32_t scheme, const Geometry& device, const std::vector<Blocks>& bad_blocks = {{}},
                   sim::Settings settings = {}) {
    Job job = SchemeJob(scheme, device, device.ImageBlocks(), bad_blocks);
    // merge does not replace a value that SchemeJob has already set under the same name.
    job.settings.merge(settings);
    return job;
}

inline Job ErasingSchemeBlocks(Job job) {
    // ORed in, so that the job's other flags stay as they are.
    job.device->parms.AlgFlags |= ALGF_ERASE_SCHEME_BLOCKS;
    return job;
}

// All three are plain block numbers or counts, so swapped arguments still compile.
inline sim::Settings EfsSettings(uint32_t boot_size, uint32_t image_start, uint32_t device_start) {
    return {{"EFS: Boot/Code Partition Size", boot_size},
            {"EFS: Image Start block", image_start},
            {"EFS: Device Start block", device_start}};
}

// Bootcode runs from block 0 to tokens_start - 1 and tokens from there to os_start - 1. For (2, 1,
// 5, 9) that is 0 to 4 and 5 to 8, with the OS image from 9. The names are looked up as text, so
// their spelling must stay as it is.
inline sim::Settings PalmSettings(uint32_t boot_budget, uint32_t tokens_budget, uint32_t tokens_start,
                                  uint32_t os_start) {
    return {{"PMP: BootCode Parition MaxBB", boot_budget},
            {"PMP: Tokens Parition MaxBB", tokens_budget},
            {"PMP: Tokens Parition Physical Block starts", tokens_start},
            {"PMP: OS Image Parition Physical Block starts", os_start}};
}

inline sim::Settings GoodArea(uint32_t start, uint32_t count) {
    return {{"Required good block area: Start block", start},
            {"Required good block area: Number of blocks", count}};
}

// A page that is blank but for the given bytes.
inline ByteVector PageWith(size_t page_bytes, const std::map<size_t, std::string>& hex_at) {
    ByteVector page = Filled(page_bytes);
    // The copy is not bounded: offset plus length must not exceed page_bytes.
    for (const auto& [offset, hex] : hex_at) std::ranges::copy(Hex(hex), page.begin() + offset);
    return page;
}

// Takes all other blocks out of the program list.
inline void SelectOnly(Programmer& programmer, const Blocks& logical) {
    // Goes over all blocks of the device and also switches the listed ones on, so it overwrites
    // whatever a scheme has selected before the call.
    for (uint32_t block = 0; block < programmer.Shape().blocks; ++block)
        programmer.host.BlockSelSet(BLOCK_SEL_PROG, block, std::ranges::count(logical, block) > 0);
}

// The result is in ascending order and includes blocks beyond the image.
inline Blocks Deselected(Programmer& programmer, BLOCK_SEL_E list = BLOCK_SEL_PROG) {
    Blocks blocks = BlocksFrom(0, programmer.Shape().blocks);
    std::erase_if(blocks, [&](uint32_t block) { return programmer.host.BlockSelGet(list, block); });
    return blocks;
}

// Exactly these blocks were written, with the image blocks from 0 up.
inline testing::AssertionResult HoldsOnly(Programmer& programmer, uint32_t socket, const Blocks& physical) {
    // The order of physical matters: entry n must hold image block n, so {0, 992} puts image block
    // 1 in block 992. Only the comparison with the written blocks uses a sorted copy.
    Blocks sorted = physical;
    std::ranges::sort(sorted);
    const Blocks written = WrittenBlocks(programmer, socket);
    if (written == sorted) return HoldsBlocks(programmer, socket, physical);
    return testing::AssertionFailure() << "socket " << socket << " holds " << testing::PrintToString(written);
}

}  // namespace test::skip
