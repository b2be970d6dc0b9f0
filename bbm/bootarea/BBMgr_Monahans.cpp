// Bad blocks are replaced from a pool at the top of the device, and listed in the last page of block 0
// (RelocTableScheme.cpp). That page can carry the controller's 6-byte code for each sector.
#include "bbm/SchemeRegistry.h"
#include "bbm/bootarea/MonahansScheme.h"

namespace {

class BBMgr_Monahans : public MonahansScheme {
public:
    using MonahansScheme::MonahansScheme;
    ~BBMgr_Monahans() override { DebugPrint("BBMgr_Monahans: dtor\n"); }

    void Initialize() override { InitializeAs("BBMgr_Monahans", kPoolSizeSetting); }

private:
    void ProtectSector(Bytes page, uint32_t sector) const override { PutMonahansCode(page, sector); }
};

const RegisterScheme<BBMgr_Monahans, 0x6C> registration("Monahans BBM");

}  // namespace
