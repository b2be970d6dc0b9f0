// No bad-block handling: image block n goes to device block n, bad or not, and no socket is refused.
#include <algorithm>

#include "bbm/SchemeRegistry.h"

namespace {

class BBMgr_None : public BadBlockMgr {
public:
    BBMgr_None(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : BadBlockMgr(params, bb_mark_offset) {
        ApplyMarkerOffsetSetting(108);
    }
    ~BBMgr_None() override { DebugPrint("BBMgr_None: dtor\n"); }

    SocketBlocks BlockNumTranslate(uint32_t logical) override { return OnAllSockets(logical); }
    uint32_t NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks); }
    uint32_t NumBlocksReadGet() override { return m_img_blocks; }
    bool BadBlocksReadNotify() override { return false; }
};

const RegisterScheme<BBMgr_None, 0x00> registration("None");

}  // namespace
