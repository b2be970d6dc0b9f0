#include "bbm/bootarea/LayoutLimits.h"

#include "bbm/HostServices.h"

namespace layout_limits {

void RequireAtLeast(const char* what, uint32_t value, uint64_t least, ErrorSite site) {
    if (value >= least) return;
    Raise(ERR_ALG_CONFIG, site, "%s is %u; this scheme needs at least %llu", what, value,
          static_cast<unsigned long long>(least));
}

void RequireAtMost(const char* what, uint32_t value, uint32_t most, ErrorSite site) {
    if (value > most)
        Raise(ERR_ALG_CONFIG, site, "%s is %u; this scheme allows at most %u", what, value, most);
}

void RequireDataOnDevice(const Partition& partition, uint32_t number, uint32_t dev_blocks) {
    if (partition.length == 0) return;
    CheckPartitionFits({.start = partition.start, .end = kNoBlock, .length = partition.length}, number,
                       dev_blocks);
}

void RequireImageReachesSelection(uint32_t img_blocks, uint32_t dev_blocks, ErrorSite site) {
    uint32_t end = dev_blocks;
    while (end > 0 && !IsSelected(end - 1)) --end;
    RequireAtLeast("The number of image blocks", img_blocks, end, site);
}

}  // namespace layout_limits
