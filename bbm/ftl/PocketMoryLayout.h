// How the PocketMory settings divide a device: one, two or four banks, each with the same seven
// partitions. Partition bounds count from the start of their bank.
#pragma once

#include "bbm/Partitions.h"

namespace pocketmory {

constexpr uint32_t kNumPartitions = 7;

// The settings number them from 1.
enum PartitionIndex : uint32_t { kPlain, kToc, kPairs, kFirstData, kContexts, kReserved, kSecondData };

struct Layout {
    // Reads the 28 settings. Raises ERR_ALG_CONFIG for partitions that a bank or the image cannot hold.
    static Layout FromSettings(uint32_t dev_blocks, uint32_t img_blocks);

    const Partition& operator[](uint32_t index) const { return partitions[index]; }

    uint32_t PhysicalStart(uint32_t bank) const { return bank * bank_blocks; }
    // In the image a bank ends with its last partition.
    uint32_t LogicalStart(uint32_t bank) const { return bank * (partitions[kSecondData].end + 1); }
    // From a partition's start to that of the next.
    uint32_t Extent(uint32_t index) const { return partitions[index + 1].start - partitions[index].start; }

    std::array<Partition, kNumPartitions> partitions{};
    uint32_t banks = 1;
    uint32_t bank_blocks = 0;
    uint32_t context_step = 1;
};

}  // namespace pocketmory
