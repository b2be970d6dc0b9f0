// Plain skipping with all blocks but the first and the last taken out of the program list. The last
// keeps the host's choice, and only a device without bad blocks has room for it.
#include "bbm/BBMgr_Skip.h"
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"

namespace {

class BBMgr_Block0OnlyType : public BBMgr_Skip {
public:
    BBMgr_Block0OnlyType(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : BBMgr_Skip(params, bb_mark_offset) {
        DebugPrint("BBMgr_Block0OnlyType: construct\n");
    }
    ~BBMgr_Block0OnlyType() override { DebugPrint("BBMgr_Block0OnlyType: dtor\n"); }

    using BBMgr_Skip::BlockNumTranslate;

    void Initialize() override {
        DebugPrint("*******StdNand was built at %s*******************\n", BuildTime());
        BadBlockMgr::Initialize();
        SelectBlocks(0, 1);
        DeselectBlocks(1, m_dev_blocks - 1);
        m_api_p->BlockSelApply();
    }

    SocketBlocks BlockNumTranslate(uint32_t logical, uint32_t start) override {
        SocketBlocks phys{};
        for (const uint32_t socket : kSockets) {
            const uint32_t block = SkipUp(m_bad_blk_list[socket], logical, start);
            phys[socket] = block < m_dev_blocks ? block : kNoBlock;
        }
        return phys;
    }

    uint32_t NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks); }
};

const RegisterScheme<BBMgr_Block0OnlyType, 0xD1> registration("Block 0 Only");

}  // namespace
