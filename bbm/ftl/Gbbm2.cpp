#include "bbm/ftl/Gbbm2.h"

namespace xsr {

void Gbbm2::Initialize() {
    InitializePool();
    TakeBuffers();
    ReadAreaStarts();
    // A job must have these two, although the layout does not depend on them.
    SFValueGetPrivate("OS: Start block", __LINE__);
    SFValueGetPrivate("OS: Number of blocks", __LINE__);
    PostUnlockedStart();
    ReadOwnSettings();
    CheckAreas();
    // Special blocks that are read back count as part of the image, and stay the user's to select.
    SelectForProgramAndErase(NumBlocksReadGet(), NumBlocksProgGet());
    m_api_p->BlockSelApply();
}

std::optional<Contents> Gbbm2::ContentsOf(Special special) const {
    if (special == kFirstLpcb) return Contents{kLockedHeader, kFromImage, kLockedMap};
    return Scheme::ContentsOf(special);
}

}  // namespace xsr
