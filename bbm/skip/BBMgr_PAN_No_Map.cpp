// A boot area with its own reserve; see PanNoMap.h. The whole device, not just the boot area, may have
// no more bad blocks than that reserve has blocks.
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/skip/PanNoMap.h"

namespace {

class BBMgrPAN_No_Map : public skipping::PanNoMap {
public:
    BBMgrPAN_No_Map(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : PanNoMap(params, bb_mark_offset, 158) {}
    ~BBMgrPAN_No_Map() override { DebugPrint("BBMgrPAN_No_Map: dtor\n"); }

private:
    bool ReportIfOverBound(uint32_t socket) override {
        const uint32_t bad = m_bad_blk_list[socket].size();
        return bad > m_reserve_blocks && ReportSocket(socket, "Too many bad blocks in SKT%d (%d bad blks)",
                                                      OperatorNumber(socket), bad);
    }
};

const RegisterScheme<BBMgrPAN_No_Map, 0x7F> registration("PAN No Map style");

}  // namespace
