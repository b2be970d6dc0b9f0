// The layout of XsrScheme.h behind a boot area. In blocks 0 to 7 the boot code skips bad blocks; from
// block 8 on they are replaced, and logical numbers are physical ones. There are six special blocks, a
// partition table beside the locked header, maps of one sector, and a check code of its own on large
// pages.
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/ftl/XsrPartitions.h"
#include "bbm/ftl/XsrScheme.h"

namespace {

using namespace xsr;

constexpr uint32_t kBootAreaBlocks = 8;
// A page to itself, so that it has a check code of its own.
constexpr Kind kEmptyMap = kOwnPage;

class BBMgr_ADI_XSR : public Scheme {
public:
    BBMgr_ADI_XSR(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : Scheme(params, bb_mark_offset, {.code = LargePageCode::kAdi}) {
        m_first_replaced_blk = kBootAreaBlocks;
    }
    ~BBMgr_ADI_XSR() override { DebugPrint("BBMgr_ADI_XSR: dtor\n"); }

    void Initialize() override {
        DebugPrint("BBMgr_ADI_XSR::Initialize\n");
        InitializePartInfo();
        InitializePool();
        TakeBuffers();
        ReadLayout();
        CheckLayout();
        m_UserBlkAmount = m_img_blocks - m_usRBABlkAmount;
        SelectUsedBlocks();
    }

    // Block 0 is never skipped.
    SocketBlocks BlockNumTranslate(uint32_t logical) override {
        return logical < kBootAreaBlocks ? BlockNumTranslate_Skip(logical, 1)
                                         : Scheme::BlockNumTranslate(logical);
    }

private:
    void InitializePartInfo() {
        m_partitions = ReadPartitionsUpToGap();
        DebugPrint("m_partition_num = %d\n", static_cast<uint32_t>(m_partitions.size()));
    }

    void ReadLayout() {
        m_usRBAStartNo = SFValueGetPrivate(m_spec_func_RBA_start, __LINE__);
        const uint32_t rba_blocks = SFValueGetPrivate(m_spec_func_RBA_size, __LINE__);
        m_dwBootLoaderBlks = SFValueGetPrivate("BootCode SizeBlock", __LINE__);
        Post("m_usRBAStartNo=%d, m_usRBABlkAmount=%d m_dwBootLoaderBlks = %d", m_usRBAStartNo, rba_blocks,
             m_dwBootLoaderBlks);
        PostUnlockedStart();
        Require(rba_blocks == m_usRBABlkAmount, "RBA block number does not match");
    }

    void CheckLayout() const {
        CheckImageFitsDevice();
        CheckRbaFitsDevice();
        CheckUnlockedStart(kBootAreaBlocks);
        Require(m_dwBootLoaderBlks < kBootAreaBlocks, "bootloader block size overlaps with XSR area");
        Require(m_usRBAStartNo + m_usRBABlkAmount >= m_img_blocks,
                "RBA area is not at the end of the device");
        CheckImageReachesRba(kBootAreaBlocks);
        CheckGeometry();
    }

    // The special blocks follow the user blocks, which with a short image end below the RBA.
    void SelectUsedBlocks() {
        DeselectBlocks(m_dwBootLoaderBlks, kBootAreaBlocks);
        SelectBlocks(m_UserBlkAmount, m_UserBlkAmount + kSpecials);
        SelectBlocks(m_usRBAStartNo, m_usRBAStartNo + kSpecials);
        DeselectBlocks(m_usRBAStartNo + kSpecials, m_dev_blocks);
        m_api_p->BlockSelApply();
    }

    bool PCBBufferGenerate() override {
        bool refused = false;
        for (const uint32_t socket : kSockets) refused |= CheckBootArea(socket);
        return refused || Scheme::PCBBufferGenerate();
    }

    // Answers like ReportSocket.
    bool CheckBootArea(uint32_t socket) const {
        const uint32_t bad = CountListed(m_bad_blk_list[socket], 0, kBootAreaBlocks - 1);
        if (bad <= kBootAreaBlocks - m_dwBootLoaderBlks) return false;
        return ReportSocket(socket,
                            "There are too many bad blocks in BootLoader Area on the device need:%d blocks "
                            "of padding on DUT%d \n",
                            bad, OperatorNumber(socket));
    }

    void PutOwnSectors(uint32_t socket) override {
        PartInfoPage(Page(socket, kPartitionTable), PartitionVersion::kXsr,
                     PartitionsInBlocks(m_partitions, BlockMainBytes()));
        PcbMapPage(Page(socket, kEmptyMap).first(m_mainarea_sz_bytes), {});
    }

    std::optional<Contents> ContentsOf(Special special) const override {
        std::optional<Contents> contents = Scheme::ContentsOf(special);
        if (contents) contents->second_map_sector = kEmptyMap;
        return contents;
    }

    PartitionList m_partitions;
    uint32_t m_dwBootLoaderBlks = 0;
};

const RegisterScheme<BBMgr_ADI_XSR, 0xAC> registration("XSR with ADI solution");

}  // namespace
