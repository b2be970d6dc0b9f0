/*
 * Places a run's blocks on each socket and finds the sockets that lack room for them. Both methods
 * go through Place, so the power-up report and the later translation agree.
 */
#include "bbm/skip/SkipRun.h"

#include "bbm/HostServices.h"

namespace skipping {

SocketBlocks SkipRun::Translate(const PerSocket<std::vector<BadBlkTable>>& bad, uint32_t logical,
                                uint32_t dev_blocks, ErrorSite site) const {
    SocketBlocks phys{};
    for (const uint32_t socket : kSockets) {
        phys[socket] = Place(bad[socket], logical);
        // A socket that is out may get a block past the device here; raising for it would stop the
        // others.
        if (phys[socket] >= dev_blocks && TakesPart(socket))
            RaisePastDevice(site, socket, logical, phys[socket], dev_blocks);
    }
    return phys;
}

bool SkipRun::ReportOverrun(uint32_t socket, BadBlockList bad, uint32_t limit) const {
    // Deselected blocks at the end of the run need no room.
    uint32_t selected_end = end;
    while (selected_end > first && !IsSelected(selected_end - 1)) --selected_end;
    if (selected_end <= first || !TakesPart(socket)) return false;

    const uint32_t last = selected_end - 1;
    const uint32_t physical = Place(bad, last);
    return physical >= limit &&
           ReportSocket(socket, "Skt%u: image block %u needs block %u, but its room ends at block %u",
                        OperatorNumber(socket), last, physical, limit - 1);
}

}  // namespace skipping
