// Where each image block of a WCT layout goes on one socket, from its bad blocks alone.
//
//   code, format 3        the skip rule from S0
//   code, formats 1, 2    the skip rule from S0 up to the first partition with a reserve (from
//                         partition 2 on, or 4 in format 1); format 1 leaves five blocks free in front
//                         of partition 3. Each later partition takes the good blocks from the end of
//                         its predecessor's reserve.
//   code, FDM 5           partition 0 by the skip rule; the others take the good blocks that the
//                         image's code-block table lists, from the entry behind partition 0's last.
//   FDM 4 file system     per 256-block region a pattern block (its first good block), then the
//                         placement table's blocks in order: the walk of Mtk4PatternBlocks.h that
//                         the file-translation schemes share
//   FDM 5 file system     the region's block table; a bad block takes the next entry of its group
//                         from the reserve, which leaves a replacement record. The mapping-table
//                         block takes the highest good entry of group 0.
#pragma once

#include <string>
#include <vector>

#include "bbm/BadBlockList.h"
#include "bbm/mediatek/WctLayout.h"
#include "platform/HostBuffer.h"

namespace wct {

// One move of an FDM 5 data block off a bad block, in the order they are made.
struct Replacement {
    uint32_t region;       // counted over every region of every disk
    uint32_t block_index;  // of the data block within its region
    uint32_t tag;
    uint32_t row;  // of the replacement's entry: its index / the region's groups
};

class SocketMap {
public:
    SocketMap() = default;
    explicit SocketMap(uint32_t blocks);

    void Clear();
    // The FDM 5 code partitions also note the table entry that gave the block.
    void Assign(uint32_t logical, uint32_t physical, uint32_t entry = kNoBlock);
    bool IsAssigned(uint32_t logical) const { return logical < m_assigned.size() && m_assigned[logical]; }
    uint32_t Physical(uint32_t logical) const { return Get(m_physical, logical); }
    uint32_t Entry(uint32_t logical) const { return Get(m_entry, logical); }
    // The last block that a code rule assigned, if any.
    std::optional<uint32_t> last_code_block;

    std::vector<Replacement> replacements;
    std::vector<uint32_t> bad_in_region;  // FDM 4

private:
    static uint32_t Get(const HostBuffer<uint32_t>& map, uint32_t logical) {
        return logical < map.size() ? map[logical] : kNoBlock;
    }

    HostBuffer<uint32_t> m_physical;
    HostBuffer<uint32_t> m_entry;
    std::vector<bool> m_assigned;
};

// Fills the map. Answers why the socket cannot be served, as the event-log line, or nothing.
std::string PlaceSocket(const Layout& layout, const Variant& variant, BadBlockList bad, uint32_t socket,
                        SocketMap& map);

}  // namespace wct
