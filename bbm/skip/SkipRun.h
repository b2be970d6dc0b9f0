// For layouts in which a socket can keep the bad-block limit and still run out of room. Such a socket
// is reported at power-up, and from then on must not get in the way of the others.
#pragma once

#include <vector>

#include "bbm/BadBlockList.h"
#include "platform/Host.h"

namespace skipping {

// Consecutive logical blocks that go to consecutive good blocks.
struct SkipRun {
    uint32_t first;      // logical
    uint32_t end;        // logical, excluded
    uint32_t shift = 0;  // physical less logical block, on a perfect device
    uint32_t start = 0;  // the physical block from which bad blocks count

    uint32_t Place(BadBlockList bad, uint32_t logical) const { return SkipUp(bad, logical + shift, start); }

    // Past the end of a device that takes part it raises ERR_ADDRESS_RANGE at `site`.
    SocketBlocks Translate(const PerSocket<std::vector<BadBlkTable>>& bad, uint32_t logical,
                           uint32_t dev_blocks, ErrorSite site) const;

    // Reports a socket that still takes part if the last block to be programmed lands at or above the
    // physical block `limit`. Answers like ReportSocket.
    bool ReportOverrun(uint32_t socket, BadBlockList bad, uint32_t limit) const;
};

}  // namespace skipping
