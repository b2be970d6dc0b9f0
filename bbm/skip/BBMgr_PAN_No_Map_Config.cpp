// A boot area with its own reserve; see PanNoMap.h. A setting bounds the bad blocks inside that area.
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/skip/PanNoMap.h"

namespace {

class BBMgrPAN_No_Map_Config : public skipping::PanNoMap {
public:
    BBMgrPAN_No_Map_Config(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : PanNoMap(params, bb_mark_offset, 162) {}
    ~BBMgrPAN_No_Map_Config() override { DebugPrint("BBMgrPAN_No_Map_Config: dtor\n"); }

    void Initialize() override {
        PanNoMap::Initialize();
        m_boot_allowed_bad = Setting("# of Allowable Bad Blocks in Boot Area").value_or(m_reserve_blocks);
    }

private:
    bool ReportIfOverBound(uint32_t socket) override {
        const uint32_t bad = CountListed(m_bad_blk_list[socket], 0, m_boot_blocks - 1);
        return bad > m_boot_allowed_bad &&
               ReportSocket(socket, "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)",
                            OperatorNumber(socket), bad);
    }

    uint32_t m_boot_allowed_bad = 0;
};

const RegisterScheme<BBMgrPAN_No_Map_Config, 0xA9> registration("PAN No Map Config style");

}  // namespace
