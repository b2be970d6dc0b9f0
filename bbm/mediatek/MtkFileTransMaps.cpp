#include "bbm/mediatek/MtkFileTransMaps.h"

#include <algorithm>

#include "platform/Text.h"

namespace mtk {

void MapOntoGoodBlocks(BlockMaps& maps, const LogicalBlocks& logical, uint32_t socket, BadBlockList bad,
                       uint64_t from) {
    auto next_bad = std::ranges::lower_bound(bad, from, {}, &BadBlkTable::blk);
    uint64_t physical = from;
    for (uint32_t block = logical.first; block < logical.end; ++block, ++physical) {
        for (; next_bad != bad.end() && next_bad->blk <= physical; ++next_bad) {
            if (next_bad->blk == physical) ++physical;
        }
        maps.Set(socket, block, physical < kPastAnyDevice ? static_cast<uint32_t>(physical) : kPastAnyDevice);
    }
}

uint32_t TargetRegion(std::span<const int64_t> capacity, uint32_t value) {
    return std::ranges::count_if(capacity, [&](int64_t sum) { return value >= sum; });
}

std::vector<int64_t> RegionCapacities(const FileTransLayout& layout, BadBlockList bad) {
    std::vector<int64_t> capacity(layout.regions);
    int64_t sum = 0;
    for (uint32_t r = 0; r < layout.regions; ++r) {
        const uint32_t bad_in_region = PatternValue(bad, layout.Region(r)) - kPatternBias;
        sum += int64_t{kFileTransRegionRoom} - bad_in_region;
        capacity[r] = sum;
    }
    return capacity;
}

std::optional<std::string> MapFileSystem(BlockMaps& maps, uint32_t socket, BadBlockList bad,
                                         const FileTransLayout& layout, std::span<const uint32_t> placement) {
    for (uint32_t r = 0; r < layout.regions; ++r) {
        const uint32_t pattern = PatternBlock(bad, layout.Region(r));
        if (!layout.Region(r).Holds(pattern)) return Format("region %u has no good block", r);
        maps.Set(socket, layout.PatternLogical(r), pattern);
    }
    const std::vector<int64_t> capacity = RegionCapacities(layout, bad);
    uint32_t current = 0;
    uint32_t placed = 0;
    for (uint32_t i = 0; i < placement.size(); ++i) {
        const uint32_t target = TargetRegion(capacity, placement[i]);
        if (target >= layout.regions) {
            return Format("file-system block %u is placed at %u, but the regions have room for %lld", i,
                          placement[i], static_cast<long long>(capacity.empty() ? 0 : capacity.back()));
        }
        if (target > current) {
            current = target;
            placed = 0;
        }
        const uint32_t block = RegionDataBlock(bad, layout.Region(target), ++placed);
        if (!layout.Region(target).Holds(block))
            return Format("file-system block %u does not fit into region %u", i, target);
        maps.Set(socket, layout.fs_start + i, block);
    }
    return std::nullopt;
}

}  // namespace mtk
