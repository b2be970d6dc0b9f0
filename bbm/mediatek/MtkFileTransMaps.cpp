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

std::optional<std::string> MapFileSystem(BlockMaps& maps, uint32_t socket, BadBlockList bad,
                                         const FileTransLayout& layout, std::span<const uint32_t> placement) {
    FsPlaces places;
    const auto fault = PlaceFileSystem(bad, layout.Regions(), placement, Recount::kOnLaterRegion, places);
    for (uint32_t r = 0; r < places.pattern.size(); ++r)
        maps.Set(socket, layout.PatternLogical(r), places.pattern[r]);
    for (uint32_t i = 0; i < places.data.size(); ++i) maps.Set(socket, layout.fs_start + i, places.data[i]);
    if (!fault) return std::nullopt;
    switch (fault->kind) {
        case FsFault::kNoPatternBlock: return Format("region %u has no good block", fault->region);
        case FsFault::kPastLastRegion:
            return Format("file-system block %u is placed at %u, but the regions have room for %lld",
                          fault->fs_block, placement[fault->fs_block],
                          static_cast<long long>(places.Total()));
        case FsFault::kNoRoomInRegion:
            return Format("file-system block %u does not fit into region %u", fault->fs_block, fault->region);
    }
    return std::nullopt;
}

}  // namespace mtk
