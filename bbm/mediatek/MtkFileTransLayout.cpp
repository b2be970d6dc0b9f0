#include "bbm/mediatek/MtkFileTransLayout.h"

#include "bbm/HostServices.h"
#include "bbm/Partitions.h"

namespace mtk {
namespace {

// A missing setting is raised at the line that asks for it.
uint32_t PartitionValue(uint32_t number, const char* field,
                        ErrorSite site = {__builtin_LINE(), __builtin_FILE()}) {
    return RequiredSetting(PartitionSetting("MTK", number, field).c_str(), site);
}

FileTransPartition ReadPartition(const FileTransSettings& settings, uint32_t number, uint32_t dev_blocks) {
    FileTransPartition partition;
    partition.start = PartitionValue(number, "Start");
    partition.size = PartitionValue(number, "Size");
    partition.code_flag = PartitionValue(number, "CodeFlag");
    partition.map_flag = PartitionValue(number, settings.map_flag);
    if (settings.has_max_blocks) partition.max_blocks = PartitionValue(number, "Max blocks");
    // A start equal to the block count still passes, as it always has.
    if (partition.start > dev_blocks && partition.IsPartitionUsed())
        Raise(ERR_ALG_CONFIG, __LINE__, "Partition Address exceeds device size.");
    return partition;
}

// The first partition with CodeFlag 0 is the FS area, unless it is not used; without one, the whole
// device is code.
void FindFsArea(FileTransLayout& layout, const FileTransSettings& settings, uint32_t dev_blocks) {
    layout.fs_start = dev_blocks;
    for (uint32_t k = 0; k < kFileTransPartitions; ++k) {
        const FileTransPartition& partition = layout.partitions[k];
        if (partition.code_flag != 0) continue;
        if (!partition.IsPartitionUsed()) return;
        layout.fs_valid = true;
        layout.fs_start = partition.start;
        layout.regions = partition.size / kRegionBlocks;
        layout.code_parts = k;
        layout.fs_blocks = settings.fs_blocks_from_max ? partition.max_blocks : partition.map_flag;
        return;
    }
}

void CheckCodePartitions(const FileTransLayout& layout, uint32_t dev_blocks) {
    for (uint32_t k = 0; k < layout.code_parts; ++k) {
        const FileTransPartition& partition = layout.partitions[k];
        if (!partition.IsPartitionUsed()) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "MTK Partition %u lies in front of the file system, so it holds code and needs a Start",
                  k + 1);
        }
        if (partition.End() > dev_blocks) {
            Raise(ERR_ALG_CONFIG, __LINE__, "MTK Partition %u ends at block %llu; the device has %u blocks",
                  k + 1, static_cast<unsigned long long>(partition.End()), dev_blocks);
        }
        if (partition.max_blocks > dev_blocks) {
            Raise(ERR_ALG_CONFIG, __LINE__, "MTK Partition %u Max blocks is %u; the device has %u blocks",
                  k + 1, partition.max_blocks, dev_blocks);
        }
    }
}

void CheckFsArea(const FileTransLayout& layout, uint32_t dev_blocks) {
    if (!layout.fs_valid) return;
    const uint32_t number = layout.code_parts + 1;
    if (uint64_t{layout.regions} * kRegionBlocks > dev_blocks - layout.fs_start) {
        Raise(ERR_ALG_CONFIG, __LINE__,
              "MTK Partition %u has %u regions of %u blocks from block %u; the device has %u blocks", number,
              layout.regions, kRegionBlocks, layout.fs_start, dev_blocks);
    }
    if (layout.fs_blocks > layout.FsRoom()) {
        Raise(ERR_ALG_CONFIG, __LINE__,
              "MTK Partition %u holds %u file-system blocks; its %u regions have room for %u", number,
              layout.fs_blocks, layout.regions, layout.FsRoom());
    }
}

}  // namespace

FileTransLayout ReadFileTransLayout(const FileTransSettings& settings, uint32_t dev_blocks) {
    FileTransLayout layout;
    for (uint32_t k = 0; k < kFileTransPartitions; ++k)
        layout.partitions[k] = ReadPartition(settings, k + 1, dev_blocks);
    FindFsArea(layout, settings, dev_blocks);
    CheckCodePartitions(layout, dev_blocks);
    CheckFsArea(layout, dev_blocks);
    return layout;
}

HostBuffer<uint32_t> ReadPlacementTable(const FileTransLayout& layout, uint64_t offset, uint32_t bus_bits) {
    HostBuffer<uint32_t> values(layout.fs_blocks, 0);
    const Bytes bytes(reinterpret_cast<uint8_t*>(values.data()), values.size() * sizeof(uint32_t));
    ReadImage(offset, bytes, __LINE__);
    if (bus_bits == 16) SwapPairs(bytes);
    for (uint32_t i = 0; i < values.size(); ++i) {
        values[i] = Le32{4 * i}.Get(bytes);
        if (values[i] >= layout.FsRoom()) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "The placement table sends file-system block %u to %u; %u regions have room for %u", i,
                  values[i], layout.regions, layout.FsRoom());
        }
    }
    return values;
}

}  // namespace mtk
