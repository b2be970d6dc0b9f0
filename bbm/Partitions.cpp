#include "bbm/Partitions.h"

#include "bbm/HostServices.h"
#include "platform/Text.h"

// Settings

std::string PartitionSetting(const char* family, uint32_t number, const char* field) {
    return Format("%s Partition %u %s", family, number, field);
}

Partition ReadPartition(const char* family, uint32_t number, ErrorSite site) {
    return ReadPartition(family, number, site, 1);
}

Partition ReadPartition(const char* family, uint32_t number, ErrorSite site, uint32_t line_step) {
    const auto read = [&](const char* field, uint32_t line) {
        return RequiredSetting(PartitionSetting(family, number, field).c_str(), {line, site.file});
    };
    return {.start = read("Start", site.line),
            .end = read("End", site.line + line_step),
            .length = read("Length", site.line + 2 * line_step)};
}

Partition InBlocks(const Partition& pages, uint32_t pages_per_block) {
    return {.start = pages.start / pages_per_block,
            .end = pages.end / pages_per_block,
            .length = pages.length / pages_per_block + (pages.length % pages_per_block != 0 ? 1 : 0)};
}

Partitions ReadQmpPartitions(uint32_t dev_blocks, ErrorSite missing_site, ErrorSite end_site) {
    Partitions partitions;
    for (uint32_t number = 1; number <= kNumQmpPartitions; ++number) {
        partitions.push_back(ReadPartition("QMP", number, missing_site));
        CheckPartitionEnd(partitions.back(), dev_blocks, end_site);
    }
    return partitions;
}

// Checks

void CheckPartitionEnd(const Partition& partition, uint32_t dev_blocks, ErrorSite site) {
    if (partition.end > dev_blocks && partition.end != kNoBlock)
        Raise(ERR_ALG_CONFIG, site, "Partition End Address exceeds device size.");
}

void CheckPartitionFits(const Partition& partition, uint32_t number, uint32_t dev_blocks) {
    if (!partition.IsPartitionUsed()) return;
    const uint64_t data_end = uint64_t{partition.start} + partition.length;
    if (data_end > dev_blocks) {
        Raise(ERR_ALG_CONFIG, __LINE__,
              "Partition %u: %u blocks from block %u do not fit the %u blocks of the device", number,
              partition.length, partition.start, dev_blocks);
    }
    if (data_end > uint64_t{partition.end} + 1) {
        Raise(ERR_ALG_CONFIG, __LINE__,
              "Partition %u: %u blocks from block %u do not fit up to its end, block %u", number,
              partition.length, partition.start, partition.end);
    }
}

void CheckPartitionsAscend(std::span<const Partition> partitions, uint32_t dev_blocks,
                           uint32_t first_number) {
    if (partitions.empty() || !partitions[0].IsPartitionUsed()) {
        Raise(ERR_ALG_CONFIG, __LINE__, "Partition %u is unused; the partitions in use must begin with it",
              first_number);
    }
    for (uint32_t n = 0; n < partitions.size(); ++n) {
        const uint32_t number = first_number + n;
        CheckPartitionFits(partitions[n], number, dev_blocks);
        if (n == 0 || !partitions[n].IsPartitionUsed()) continue;
        if (!partitions[n - 1].IsPartitionUsed()) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "Partition %u follows an unused one; the partitions in use must come first", number);
        }
        if (partitions[n].start < partitions[n - 1].DataEnd()) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "Partition %u starts at block %u; the data before it needs it to start at %u or above",
                  number, partitions[n].start, partitions[n - 1].DataEnd());
        }
    }
}

// The program list

bool IsDataBlock(std::span<const Partition> partitions, uint32_t block) {
    return std::ranges::any_of(partitions,
                               [&](const Partition& partition) { return partition.HoldsData(block); });
}

void DeselectAllButData(std::span<const Partition> partitions, uint32_t dev_blocks) {
    for (uint32_t block = 0; block < dev_blocks; ++block) {
        if (!IsDataBlock(partitions, block)) DeselectBlocks(block, block + 1);
    }
}

void SelectOnlyData(std::span<const Partition> partitions, uint32_t dev_blocks) {
    for (uint32_t block = 0; block < dev_blocks; ++block)
        Host().BlockSelSet(BLOCK_SEL_PROG, block, IsDataBlock(partitions, block));
}

// Mapping

bool ReportIfReserveTooSmall(uint32_t socket, BadBlockList bad, const Partition& partition, uint32_t index,
                             const char* socket_word) {
    return CountListed(bad, partition.start, partition.end) > partition.Reserve() &&
           ReportSocket(socket, "Not enough blocks in partition %d on %s%d \n", index, socket_word,
                        OperatorNumber(socket));
}

void AssertMappable(const Partition& partition, uint32_t dev_blocks, ErrorSite site) {
    if (partition.end >= dev_blocks) Raise(ERR_ASSERT, site, "assert failed: endPart<m_dev_blocks");
    if (static_cast<int32_t>(partition.start) < 0)
        Raise(ERR_ASSERT, {site.line + 1, site.file}, "assert failed: logBlock>=0");
}

void MapPartition(BlockMaps& maps, uint32_t socket, BadBlockList bad, const Partition& partition) {
    uint32_t physical = partition.start;
    for (uint32_t logical = partition.start; logical <= partition.end; ++logical, ++physical) {
        physical = NextGoodBlock(bad, physical);
        maps.Set(socket, logical, physical);
    }
}

void MapPartitions(BlockMaps& maps, const PerSocket<std::vector<BadBlkTable>>& bad,
                   std::span<const Partition> partitions, uint32_t dev_blocks, ErrorSite assert_site,
                   const char* socket_word) {
    maps.Clear();
    for (const uint32_t socket : kSockets) {
        for (uint32_t index = 0; index < partitions.size(); ++index) {
            if (!partitions[index].IsPartitionUsed()) continue;
            ReportIfReserveTooSmall(socket, bad[socket], partitions[index], index, socket_word);
            AssertMappable(partitions[index], dev_blocks, assert_site);
            MapPartition(maps, socket, bad[socket], partitions[index]);
        }
    }
}
