// For the i.MX51 with 2048-byte pages: plain skipping over the whole device, and the socket's own
// bad-block table in page 0 of the last block, mirrored in the block before. The tables never move.
// Partitions, given in bytes, only decide which blocks are programmed.
#include <algorithm>

#include "bbm/BBMgr_Skip.h"
#include "bbm/Bbt2BitPage.h"
#include "bbm/HostServices.h"
#include "bbm/Partitions.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/bootarea/LayoutLimits.h"
#include "bbm/ecc/Bch.h"

namespace {

using namespace layout_limits;

constexpr uint32_t kMainBytes = 2048;
constexpr const char* kCountSetting = "SMP Partition Number";
constexpr uint32_t kMostPartitions = 16;

// A table page, the same on any bus:
//
//   0     the two-bit table
//   512   "1tbB" in the mirror, "Bbt0" in the main copy
//   516   the version
//   520   the code of all before; 0xFF everywhere else
constexpr std::array kSignatures{Bbt2BitPage::kMirrorSignature, Bbt2BitPage::kMainSignature};
constexpr uint32_t kTableBlocks = kSignatures.size();
constexpr uint32_t kSignatureAt = 512;
constexpr U8 kVersion{516};
constexpr uint32_t kCodeAt = 520;

void BuildTablePage(Bytes page, std::string_view signature, BadBlockList bad) {
    Bbt2BitPage::MarkBadBlocks(Sector(page, 0), bad);
    PutText(page, kSignatureAt, signature);
    kVersion.Put(page, Bbt2BitPage::kVersion);
    PutBytes(page, kCodeAt, ecc::ECC_Skip_iMX51_8BYTE(page.first(kCodeAt)));
}

class BBMgr_Skip_iMX51_2Kpage : public BBMgr_Skip {
public:
    using BBMgr_Skip::BlockNumTranslate;

    BBMgr_Skip_iMX51_2Kpage(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : BBMgr_Skip(params, bb_mark_offset) {
        m_bb_mark_offset = Setting("Bad Block Marker Offset").value_or(0);
    }
    ~BBMgr_Skip_iMX51_2Kpage() override { DebugPrint("BBMgr_Skip_iMX51_2Kpage: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        const Partitions partitions = ReadPartitions();
        CheckGeometry();
        m_blk_map = BlockMaps(m_dev_blocks);
        Select(partitions);
        RequireImageReachesSelection(m_img_blocks, m_dev_blocks);
        if (IsSelected(FirstTableBlock()) || IsSelected(m_dev_blocks - 1))
            RequireAtMost("The number of blocks", m_dev_blocks, Bbt2BitPage::kBlocksPerSector);
        m_bbt_buf = SocketPages(m_page_sz_bytes, kTableBlocks);
    }

    SocketBlocks BlockNumTranslate(uint32_t logical) override { return m_blk_map.Translate(logical); }
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        for (const uint32_t socket : kSockets) {
            const BadBlockList bad = m_bad_blk_list[socket];
            for (uint32_t logical = 0; logical < m_dev_blocks; ++logical)
                m_blk_map.Set(socket, logical, PlaceOf(logical, bad));
            for (uint32_t copy = 0; copy < kTableBlocks; ++copy)
                BuildTablePage(m_bbt_buf.Erased(socket, copy), kSignatures[copy], bad);
        }
        return RefuseMisplacedSockets([&](uint32_t socket, uint32_t logical) {
            const uint32_t physical = m_blk_map.Get(socket, logical);
            return physical == m_dev_blocks ? kNoBlock : physical;
        });
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        const PageData image_page = BadBlockMgr::PageDataGet(blk, page, img);
        const uint32_t copy = blk - FirstTableBlock();
        return copy < kTableBlocks && page == 0 ? m_bbt_buf.Data(copy) : image_page;
    }

    // The table byte of the block, and that byte's value with the block's two bits cleared.
    static void ParseBlockNum(uint32_t blk, uint32_t& byte, uint32_t& mask) {
        byte = blk / Bbt2BitPage::kBlocksPerByte;
        mask = ~(uint32_t{Bbt2BitPage::kGood} << 2 * (blk % Bbt2BitPage::kBlocksPerByte)) & 0xFF;
    }

private:
    uint32_t FirstTableBlock() const { return m_dev_blocks - kTableBlocks; }

    Partitions ReadPartitions() const {
        const uint32_t count = SFValueGetPrivate(kCountSetting, __LINE__);
        RequireAtLeast(kCountSetting, count, 1);
        RequireAtMost(kCountSetting, count, kMostPartitions);

        const uint32_t block_bytes = m_pages_per_blk * m_mainarea_sz_bytes;
        Partitions partitions;
        for (uint32_t number = 1; number <= count; ++number) {
            const Partition bytes = ReadPartition("SMP", number, __LINE__);
            Partition blocks = InBlocks(bytes, block_bytes);
            blocks.end = (bytes.end + 1) / block_bytes - 1;  // the last whole block, or all ones
            CheckPartitionEnd(blocks, m_dev_blocks, __LINE__);
            partitions.push_back(blocks);
        }
        return partitions;
    }

    void CheckGeometry() const {
        if (m_mainarea_sz_bytes != kMainBytes) {
            DebugPrint("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
            Raise(ERR_ADDRESS_RANGE, __LINE__, "Pages have %u bytes of main area; this scheme needs %u",
                  m_mainarea_sz_bytes, kMainBytes);
        }
        RequireAtLeast("The number of blocks", m_dev_blocks, kTableBlocks);
    }

    // Blocks before and between the partitions stay as the host has them.
    void Select(const Partitions& partitions) const {
        uint32_t behind = 0;
        for (uint32_t n = 0; n < partitions.size(); ++n) {
            const Partition& partition = partitions[n];
            RequireDataOnDevice(partition, n + 1, m_dev_blocks);
            behind = std::min(std::max(partition.DataEnd(), partition.end + 1), m_dev_blocks);
            SelectBlocks(partition.start, partition.DataEnd());
            DeselectBlocks(partition.DataEnd(), behind);
        }
        DeselectBlocks(behind, FirstTableBlock());
        SelectBlocks(std::max(behind, FirstTableBlock()), m_dev_blocks);
        Host().BlockSelApply();
    }

    // The blocks that make room for bad ones are usually padding. Those that reach the tables go past the
    // end of the device instead, where a socket fails only if they hold data.
    uint32_t PlaceOf(uint32_t logical, BadBlockList bad) const {
        if (logical >= FirstTableBlock()) return logical;
        const uint32_t physical = SkipUp(bad, logical);
        const bool makes_room = m_dev_blocks - logical <= m_blk_bad_max;
        return makes_room && physical >= FirstTableBlock() ? m_dev_blocks : physical;
    }

    BlockMaps m_blk_map;
    SocketPages m_bbt_buf;  // the mirror, then the main copy
};

const RegisterScheme<BBMgr_Skip_iMX51_2Kpage, 0xC5> registration("Skip_iMX51_2Kpage");

}  // namespace
