// Zones of 1,000 logical blocks (see Zones.h), with logical block 0 as one more in zone 0. No whole
// zone may have more than 22 bad blocks, whether the image reaches it or not.
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/skip/Zones.h"

namespace {

constexpr uint32_t kMostBadBlocksInZone = 22;
constexpr uint32_t kMovedMarkOffset = 53;

class BBMgr_1000_Logical_Block_Skip : public skipping::Zones {
public:
    BBMgr_1000_Logical_Block_Skip(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : Zones(params, bb_mark_offset, {.extra_blocks = 1, .too_small_site = 227, .overrun_site = 336}) {
        // The usual setting, but these products keep a moved mark elsewhere.
        ApplyMarkerOffsetSetting(155);
        if (m_bb_mark_offset != bb_mark_offset) m_bb_mark_offset = kMovedMarkOffset;
    }
    ~BBMgr_1000_Logical_Block_Skip() override { DebugPrint("BBMgr_1000_Logical_Block_Skip: dtor\n"); }

private:
    bool JudgeSocket(uint32_t socket) override {
        for (uint32_t zone = 0; zone < m_zones; ++zone) {
            const uint32_t bad =
                CountListed(m_bad_blk_list[socket], zone * kZoneBlocks, (zone + 1) * kZoneBlocks - 1);
            if (bad <= kMostBadBlocksInZone) continue;
            return ReportSocket(socket, "Too many bad blocks in DUT%d (Zone %d: %d blks)", socket + 1, zone,
                                bad);
        }
        return Zones::JudgeSocket(socket);
    }
};

const RegisterScheme<BBMgr_1000_Logical_Block_Skip, 0x15> registration("1000 Logical Block Skip");

}  // namespace
