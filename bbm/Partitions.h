// Partitions from numbered settings ("QMP Partition 3 Start"). The image is laid out as if there were
// no bad blocks; on a device a partition's data takes its first good blocks, and the reserve behind
// the data absorbs the bad ones.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "bbm/BadBlockList.h"
#include "bbm/SocketBuffers.h"

struct Partition {
    uint32_t start = kNoBlock;
    uint32_t end = kNoBlock;  // the last block
    uint32_t length = 0;      // blocks of data

    bool IsPartitionUsed() const { return start != kNoBlock; }
    uint32_t Size() const { return end - start + 1; }
    uint32_t Reserve() const { return Size() - length; }
    uint32_t DataEnd() const { return start + length; }
    bool Holds(uint32_t block) const { return IsPartitionUsed() && block >= start && block <= end; }
    bool HoldsData(uint32_t block) const {
        return IsPartitionUsed() && block >= start && block - start < length;
    }
};

using Partitions = std::vector<Partition>;

constexpr uint32_t kNumQmpPartitions = 16;

// Settings

// ("QMP", 3, "Start") gives "QMP Partition 3 Start".
std::string PartitionSetting(const char* family, uint32_t number, const char* field);

// Start, End and Length, all required. `site` is that of a missing Start; the other two take the next
// lines.
Partition ReadPartition(const char* family, uint32_t number, ErrorSite site);
// The same for a scheme whose three errors lie `line_step` lines apart.
Partition ReadPartition(const char* family, uint32_t number, ErrorSite site, uint32_t line_step);

// For settings that count pages: the bounds round down and the length rounds up.
Partition InBlocks(const Partition& pages, uint32_t pages_per_block);

// "QMP Partition 1" to 16, each put through CheckPartitionEnd as it is read.
Partitions ReadQmpPartitions(uint32_t dev_blocks, ErrorSite missing_site, ErrorSite end_site);

// Checks. All raise ERR_ALG_CONFIG; `number` is the one in the settings' names.

// "Partition End Address exceeds device size." An End equal to the block count still passes.
void CheckPartitionEnd(const Partition& partition, uint32_t dev_blocks, ErrorSite site);
// A used partition must start at or below its end, and its data must fit both it and the device.
void CheckPartitionFits(const Partition& partition, uint32_t number, uint32_t dev_blocks);
// Each must fit; the used ones must come first, and none may start inside the data of the one before.
void CheckPartitionsAscend(std::span<const Partition> partitions, uint32_t dev_blocks,
                           uint32_t first_number = 1);

// The program list

bool IsDataBlock(std::span<const Partition> partitions, uint32_t block);

// Takes out every block that carries no partition's data, and leaves the others as the host has them.
void DeselectAllButData(std::span<const Partition> partitions, uint32_t dev_blocks);
// The list then holds exactly the data blocks, whatever the host had.
void SelectOnlyData(std::span<const Partition> partitions, uint32_t dev_blocks);

// Mapping

// "Not enough blocks in partition %d on DUT%d \n", when the reserve cannot absorb the bad blocks. Some
// schemes say "SKT " for "DUT". Answers like ReportSocket.
bool ReportIfReserveTooSmall(uint32_t socket, BadBlockList bad, const Partition& partition, uint32_t index,
                             const char* socket_word = "DUT");

// The two assertions of the map builder, at `site` and the line after it.
void AssertMappable(const Partition& partition, uint32_t dev_blocks, ErrorSite site);

// Logical start to end go to the good blocks from start upward; the reserve may land beyond the end.
void MapPartition(BlockMaps& maps, uint32_t socket, BadBlockList bad, const Partition& partition);

// Fresh maps from the three above, for every socket and used partition. The host's answers are not
// used.
void MapPartitions(BlockMaps& maps, const PerSocket<std::vector<BadBlkTable>>& bad,
                   std::span<const Partition> partitions, uint32_t dev_blocks, ErrorSite assert_site,
                   const char* socket_word = "DUT");
