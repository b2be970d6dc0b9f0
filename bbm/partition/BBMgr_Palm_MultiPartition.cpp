// Three partitions at fixed blocks, with bad blocks skipped inside each. The image is laid out as for a
// perfect device.
//
//   boot code   from block 0            ends in a reserve as large as its bad-block budget
//   tokens      from the tokens start   likewise
//   OS image    from the OS start       its reserve is what those two leave of the device's budget
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/skip/SkipRun.h"
#include "bbm/skip/SpecialFeature.h"

namespace {

using skipping::SkipRun;

uint32_t StartSetting(const char* name, ErrorSite site) {
    const auto value = Setting(name);
    if (!value) Raise(ERR_ALG_CONFIG, site, "Missed %s'", name);
    return *value;
}

class BBMgr_PalmMP : public BadBlockMgr {
public:
    BBMgr_PalmMP(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : BadBlockMgr(params, bb_mark_offset) {
        DebugPrint("BBMgr_PalmMP: contruct\n");
    }
    ~BBMgr_PalmMP() override { DebugPrint("BBMgr_PalmMP: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        ReadSettings();
        CheckSettings();
        DeselectBlocks(BootCode().end, m_dwTokensPhyStartBlock);
        DeselectBlocks(Tokens().end, m_dwOSImagePhyStartBlock);
        m_api_p->BlockSelApply();
        DebugPrint("BBMgr_PalmMP::Initialize ()\n");
        DebugPrint("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", m_dwBootCodeMaxBB, m_dwTokensMaxBB,
                   m_dwTokensPhyStartBlock, m_dwOSImagePhyStartBlock);
    }

    // Reading and erasing also ask for the reserves, which all get one block behind the data. Where
    // there is none, an erase would wipe data; a read has nothing to bring back, since no reserve
    // holds any of the image.
    SocketBlocks BlockNumTranslate(uint32_t logical) override {
        const SkipRun data = PartitionOf(logical);
        if (logical < data.end || logical >= m_dwOSImagePhyStartBlock) {
            if (m_api_p->CurOpGet() == AlgorithmTypes::READ) return PlacesToRead(data, logical);
            return data.Translate(m_bad_blk_list, logical, m_dev_blocks, 282);
        }
        if (m_top_good_block == kNoBlock || m_top_good_block < NumBlocksProgGet()) {
            if (m_api_p->CurOpGet() == AlgorithmTypes::READ) return OnAllSockets(kNoBlock);
            Raise(ERR_ALG_CONFIG, 236, "Too many BadBlocks ERROR: Please use another chip to load!");
        }
        return OnAllSockets(m_top_good_block);
    }

    uint32_t NumBlocksProgGet() override {
        return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max + m_dwTokensMaxBB + m_dwBootCodeMaxBB);
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    bool BadBlocksReadNotify() override {
        const bool refused_by_base = BadBlockMgr::BadBlocksReadNotify();
        m_top_good_block = TopGoodBlock();
        if (refused_by_base) return true;
        bool refused = false;
        for (const uint32_t socket : kSockets) refused |= JudgeSocket(socket);
        return refused;
    }

private:
    void ReadSettings() {
        m_dwBootCodeMaxBB = skipping::SpecialFeature("PMP: BootCode Parition MaxBB", 149);
        m_dwTokensMaxBB = skipping::SpecialFeature("PMP: Tokens Parition MaxBB", 152);
        m_dwTokensPhyStartBlock = StartSetting("PMP: Tokens Parition Physical Block starts", 155);
        m_dwOSImagePhyStartBlock = StartSetting("PMP: OS Image Parition Physical Block starts", 158);
    }

    void CheckSettings() const {
        if (m_dwTokensPhyStartBlock < m_dwBootCodeMaxBB)
            Raise(ERR_ALG_CONFIG, 162, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
        if (uint64_t{m_dwTokensPhyStartBlock} + m_dwTokensMaxBB >= m_dwOSImagePhyStartBlock)
            Raise(ERR_ALG_CONFIG, 164,
                  "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
        if (m_dwOSImagePhyStartBlock > m_dev_blocks) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "The OS image partition starts at block %u; the device has %u blocks",
                  m_dwOSImagePhyStartBlock, m_dev_blocks);
        }
    }

    // The data blocks of each partition
    static SkipRun Data(uint32_t start, uint32_t end) { return {.first = start, .end = end, .start = start}; }
    SkipRun BootCode() const { return Data(0, m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB); }
    SkipRun Tokens() const {
        return Data(m_dwTokensPhyStartBlock, m_dwOSImagePhyStartBlock - m_dwTokensMaxBB);
    }
    SkipRun OsImage() { return Data(m_dwOSImagePhyStartBlock, NumBlocksProgGet()); }

    SkipRun PartitionOf(uint32_t logical) {
        if (logical < m_dwTokensPhyStartBlock) return BootCode();
        return logical < m_dwOSImagePhyStartBlock ? Tokens() : OsImage();
    }

    // A read visits the blocks that the host left out of the program list as well. Where such a block
    // would lie past the device on a socket, nothing was programmed: the socket's check at power-up
    // looked at the blocks to be programmed only.
    SocketBlocks PlacesToRead(const SkipRun& data, uint32_t logical) const {
        SocketBlocks phys{};
        for (const uint32_t socket : kSockets) {
            phys[socket] = data.Place(m_bad_blk_list[socket], logical);
            if (phys[socket] >= m_dev_blocks) phys[socket] = kNoBlock;
        }
        return phys;
    }

    // Answers like ReportSocket.
    bool JudgeSocket(uint32_t socket) {
        const BadBlockList bad = m_bad_blk_list[socket];
        const uint32_t in_tokens = CountListed(bad, m_dwTokensPhyStartBlock, m_dwOSImagePhyStartBlock - 1);
        const uint32_t in_boot_code = CountListed(bad, 0, m_dwOSImagePhyStartBlock - 1) - in_tokens;
        const auto report = [&](uint32_t count, const char* partition) {
            return ReportSocket(socket, "There are too many bad blocks#%d in %s partition on DUT%d \n", count,
                                partition, OperatorNumber(socket));
        };
        if (in_boot_code > m_dwBootCodeMaxBB) return report(in_boot_code, "bootcode");
        if (in_tokens > m_dwTokensMaxBB) return report(in_tokens, "tokens");
        return OsImage().ReportOverrun(socket, bad, m_dev_blocks);
    }

    // The highest block that no socket lists as bad, or kNoBlock. A refused socket counts too, so that
    // the block does not depend on when the host lets go of a socket.
    uint32_t TopGoodBlock() const {
        for (uint32_t block = m_dev_blocks; block-- > 0;) {
            const auto is_bad = [&](uint32_t socket) { return IsListed(m_bad_blk_list[socket], block); };
            if (std::ranges::none_of(kSockets, is_bad)) return block;
        }
        return kNoBlock;
    }

    uint32_t m_dwBootCodeMaxBB = 0;
    uint32_t m_dwTokensMaxBB = 0;
    uint32_t m_dwTokensPhyStartBlock = 0;
    uint32_t m_dwOSImagePhyStartBlock = 0;
    uint32_t m_top_good_block = kNoBlock;
};

const RegisterScheme<BBMgr_PalmMP, 0x5D> registration("Palm MultiPartition");

}  // namespace
