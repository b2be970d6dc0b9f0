#include "bbm/mediatek/Mtk4PatternBlocks.h"

namespace mtk {

uint32_t PatternBlock(BadBlockList bad, const PatternRegion& region) {
    return NextGoodBlock(bad, region.first);
}

uint32_t RegionDataBlock(BadBlockList bad, const PatternRegion& region, uint32_t n) {
    if (n >= kNoBlock - region.first) return kNoBlock;
    return SkipUp(bad, region.first + n, region.first);
}

uint32_t PatternValue(BadBlockList bad, const PatternRegion& region) {
    if (region.blocks == 0) return kPatternBias;
    return CountListed(bad, region.first, static_cast<uint32_t>(region.End() - 1)) + kPatternBias;
}

void PutPatternValue(Bytes main, uint32_t value) {
    kPatternCount.Put(main, value);
    kPatternCountAgain.Put(main, value);
}

}  // namespace mtk
