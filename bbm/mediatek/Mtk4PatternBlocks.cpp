#include "bbm/mediatek/Mtk4PatternBlocks.h"

#include <algorithm>

namespace mtk {

uint32_t PatternBlock(BadBlockList bad, const PatternRegion& region) {
    return NextGoodBlock(bad, region.first);
}

uint32_t RegionDataBlock(BadBlockList bad, const PatternRegion& region, uint32_t n) {
    if (n >= kNoBlock - region.first) return kNoBlock;
    return SkipUp(bad, region.first + n, region.first);
}

uint32_t BadInRegion(BadBlockList bad, const PatternRegion& region) {
    if (region.blocks == 0) return 0;
    return CountListed(bad, region.first, static_cast<uint32_t>(region.End() - 1));
}

uint32_t PatternValue(BadBlockList bad, const PatternRegion& region) {
    return BadInRegion(bad, region) + kPatternBias;
}

void PutPatternValue(Bytes main, uint32_t value) {
    kPatternCount.Put(main, value);
    kPatternCountAgain.Put(main, value);
}

uint32_t TargetRegion(std::span<const int64_t> capacity, uint32_t value) {
    return std::ranges::count_if(capacity, [&](int64_t sum) { return value >= sum; });
}

namespace {

void CountRegions(BadBlockList bad, const PatternRegions& regions, FsPlaces& places) {
    int64_t sum = 0;
    for (uint32_t r = 0; r < regions.count; ++r) {
        places.bad_in_region.push_back(BadInRegion(bad, regions.At(r)));
        sum += int64_t{kRegionRoom} - places.bad_in_region.back();
        places.capacity.push_back(sum);
    }
}

}  // namespace

std::optional<FsFault> PlaceFileSystem(BadBlockList bad, const PatternRegions& regions,
                                       std::span<const uint32_t> placement, Recount recount,
                                       FsPlaces& places) {
    places = {};
    CountRegions(bad, regions, places);
    for (uint32_t r = 0; r < regions.count; ++r) {
        const uint32_t pattern = PatternBlock(bad, regions.At(r));
        if (!regions.At(r).Holds(pattern)) return FsFault{FsFault::kNoPatternBlock, r, 0};
        places.pattern.push_back(pattern);
    }
    uint32_t current = recount == Recount::kOnLaterRegion ? 0 : kNoBlock;
    uint32_t placed = 0;
    for (uint32_t i = 0; i < placement.size(); ++i) {
        const uint32_t target = TargetRegion(places.capacity, placement[i]);
        if (target >= regions.count) return FsFault{FsFault::kPastLastRegion, 0, i};
        const bool recounts = recount == Recount::kOnLaterRegion ? target > current : target != current;
        if (recounts) {
            current = target;
            placed = 0;
        }
        const uint32_t block = RegionDataBlock(bad, regions.At(target), ++placed);
        if (!regions.At(target).Holds(block)) return FsFault{FsFault::kNoRoomInRegion, target, i};
        places.data.push_back(block);
    }
    return std::nullopt;
}

}  // namespace mtk
