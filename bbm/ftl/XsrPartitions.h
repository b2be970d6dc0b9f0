// The settings "Partition n ID", Attribute, Start and Length, from which a partition sector is built.
#pragma once

#include <vector>

#include "bbm/ftl/XsrPages.h"

namespace xsr {

using PartitionList = std::vector<PartitionEntry>;

// As many as "NumOfPartEntry" says, all required.
PartitionList ReadCountedPartitions();

// Up to the first partition that lacks a setting.
PartitionList ReadPartitionsUpToGap();

// With "Partition Table Format start size" on, starts and lengths are bytes and round down to blocks.
PartitionList PartitionsInBlocks(PartitionList partitions, uint32_t block_main_bytes);

}  // namespace xsr
