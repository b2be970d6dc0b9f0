// Only a boot area at the bottom of the device is programmed, block for block. A bad block's data goes to
// the reserve at the top of that area, highest good block first. No table is written: the boot loader
// works the replacements out from the marks.
#pragma once

#include "bbm/BadBlockMgr.h"

namespace skipping {

class PanNoMap : public BadBlockMgr {
public:
    void Initialize() override;
    SocketBlocks BlockNumTranslate(uint32_t logical) override;
    uint32_t NumBlocksProgGet() override { return std::min(m_img_blocks, DataBlocks()); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;

protected:
    PanNoMap(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset, ErrorSite unknown_device_site);

    // The scheme's own bound on bad blocks. Answers like ReportSocket.
    virtual bool ReportIfOverBound(uint32_t socket) = 0;

    uint32_t m_boot_blocks = 0;  // the reserve included
    uint32_t m_reserve_blocks = 0;

private:
    uint32_t DataBlocks() const { return m_boot_blocks - m_reserve_blocks; }
    bool AssignReplacements(uint32_t socket);
};

}  // namespace skipping
