// MediaTek's FDM 4.5: the file-translation format (MtkFileTransScheme.h) with a fifth setting for each
// partition, "MTK Partition n Max blocks", the room the partition may take on the device. The FS
// partition's Max blocks is its number of file-system blocks; MRFlag takes the place of MFlag, and 2
// tags a list entry "RESB" without giving it a block map. "Version" 2 gives every rebuilt page the
// version 2 spare area, any other value version 1. Bit 0 of "Feature set" chooses the layout:
//
// 1: as the file-translation format, but the list page counts its code partitions in 32 bits.
//
// 0: pages 0 to 2 of partition 2's first block are a super-block header, an entries page and a list
//    page of partitions 3 to 12. The code partitions of the run from partition 3 on (CodeFlag 1) are
//    placed from the first of them with a Max blocks: each starts right behind the last block of the
//    one before, or, when that one has a Max blocks, that many blocks behind its first block. Blocks
//    in front of the placed ones skip bad blocks from block 0; blocks between them have no place.
//
//   page 0, super-block header and page 1, entries: the super-block pages of MtkSuperBlock.h, the
//   header alone (the spare area stays too) and the space page for C - 2 partitions: slot i for
//   partition 3 + i (numbered from 1) while that one holds code, no images between.
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/mediatek/MtkFileTransMaps.h"
#include "bbm/mediatek/MtkFileTransScheme.h"
#include "bbm/mediatek/MtkSuperBlock.h"

namespace {

using mtk::FileTransPartition;

constexpr mtk::FileTransVariant kFdm45{
    .settings = {.map_flag = "MRFlag", .has_max_blocks = true, .fs_blocks_from_max = true},
    .list_page = {.first = 1, .count_bytes = 4, .knows_resb = true},
    .debug_lines = false,
};

constexpr mtk::ListPageFormat kSecondListPage{.first = 2, .count_bytes = 4, .knows_resb = true};

// The scheme's own pages, by their page number in partition 2's first block.
enum OwnPage : uint32_t { kHeaderPage, kEntriesPage, kListPage, kOwnPages };

constexpr uint32_t kFirstEntry = 2;

// Which code partitions the second layout places, from the settings alone.
struct Placement {
    uint32_t run_end = 0;       // G: behind the run of CodeFlag 1 from partition index 2
    uint32_t first_placed = 0;  // H: the first of the run with Max blocks; G without one
    uint32_t skip_end = 0;      // P: the blocks below skip bad blocks from block 0

    bool PlacesAny() const { return first_placed < run_end; }
};

Placement PlacementOf(const mtk::FileTransLayout& layout) {
    Placement placement;
    uint32_t g = kFirstEntry;
    if (layout.partitions[g].code_flag == 1) {
        for (++g; g < mtk::kFileTransPartitions && layout.partitions[g].code_flag == 1;) ++g;
    }
    uint32_t h = kFirstEntry;
    while (h < g && layout.partitions[h].max_blocks == 0) ++h;
    placement.run_end = g;
    placement.first_placed = h;
    placement.skip_end = h == g ? layout.fs_start : layout.partitions[h].start;
    return placement;
}

class BBMgr_MTK_FDM45 : public mtk::FileTransScheme {
public:
    BBMgr_MTK_FDM45(const BB_SCHEME_PARAMS& params, uint32_t mark_offset)
        : FileTransScheme(params, mark_offset, kFdm45) {
        DebugPrint("BBMgr_MTK_FDM45: ctor\n");
    }
    ~BBMgr_MTK_FDM45() override { DebugPrint("BBMgr_MTK_FDM45: dtor\n"); }

private:
    bool SecondLayout() const { return (m_feature_set & 1) == 0; }

    void ReadOwnSettings() override {
        m_version = RequiredSetting("Version", __LINE__);
        m_feature_set = RequiredSetting("Feature set", __LINE__);
        m_placement = PlacementOf(Layout());
        if (!SecondLayout()) return;
        if (Layout().partitions[1].start < Layout().fs_start && m_pages_per_blk < kOwnPages) {
            Raise(ERR_ALG_CONFIG, __LINE__, "Feature set %u needs %u pages in a block; this device has %u",
                  m_feature_set, kOwnPages, m_pages_per_blk);
        }
        if (m_placement.PlacesAny()) CheckPlacedPartitions();
    }

    // Each placed partition, and the one in front of it, must lie on the device; and the code behind
    // them would have no place.
    void CheckPlacedPartitions() const {
        const uint32_t g = m_placement.run_end;
        if (g < Layout().code_parts) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "MTK Partition %u holds code with CodeFlag %u; behind partitions placed by Max blocks, "
                  "code needs CodeFlag 1",
                  g + 1, Layout().partitions[g].code_flag);
        }
        for (uint32_t k = m_placement.first_placed - 1; k < g; ++k) {
            const FileTransPartition& partition = Layout().partitions[k];
            if (!partition.IsPartitionUsed() || partition.End() > m_dev_blocks) {
                Raise(ERR_ALG_CONFIG, __LINE__,
                      "MTK Partition %u is placed by Max blocks, but does not lie within the %u blocks",
                      k + 1, m_dev_blocks);
            }
        }
    }

    // The blocks between the partition in front and the first placed one would land on the latter.
    void ChangeOwnSelection() override {
        if (!SecondLayout() || !m_placement.PlacesAny()) return;
        const FileTransPartition& before = Layout().partitions[m_placement.first_placed - 1];
        const uint32_t first = Layout().partitions[m_placement.first_placed].start;
        if (before.max_blocks == 0 && before.End() < first)
            DeselectBlocks(static_cast<uint32_t>(before.End()), first);
    }

    mtk::SpareLayout Spare() const override {
        return m_version == 2 ? mtk::SetSpareAreaValues_Ver2 : mtk::SetSpareAreaValues;
    }

    void MapCodeArea(uint32_t socket) override {
        if (!SecondLayout()) return FileTransScheme::MapCodeArea(socket);
        const BadBlockList bad = m_bad_blk_list[socket];
        mtk::MapOntoGoodBlocks(m_blk_map, {0, m_placement.skip_end}, socket, bad, 0);
        for (uint32_t k = m_placement.first_placed; k < m_placement.run_end; ++k) {
            const FileTransPartition& partition = Layout().partitions[k];
            mtk::MapOntoGoodBlocks(m_blk_map,
                                   mtk::LogicalBlocks::Within(partition.start, partition.size, m_dev_blocks),
                                   socket, bad, PlaceBehind(socket, Layout().partitions[k - 1]));
        }
    }

    uint64_t PlaceBehind(uint32_t socket, const FileTransPartition& before) const {
        const bool reserved = before.max_blocks != 0;
        const uint32_t base = m_blk_map.Get(socket, reserved ? before.start : before.Last());
        if (base >= mtk::kPastAnyDevice) return mtk::kPastAnyDevice;
        return uint64_t{base} + (reserved ? before.max_blocks : 1);
    }

    PagePlan PlanCodePage(uint32_t blk, uint32_t page) override {
        if (!SecondLayout()) return FileTransScheme::PlanCodePage(blk, page);
        if (blk == Layout().partitions[1].start && page < kOwnPages)
            return {.kind = PagePlan::kOwn, .index = page, .new_spare = page != kHeaderPage};
        return PlanMapPage(blk, page);
    }

    void FillOwnPage(uint32_t kind, uint32_t socket, Bytes main) override {
        switch (kind) {
            case kHeaderPage: mtk::PutSuperBlockHeader(main); break;
            case kEntriesPage: PutEntriesPage(main, MapOf(socket)); break;
            default: mtk::PutListPage(main, Layout(), MapOf(socket), kSecondListPage);
        }
    }

    void PutEntriesPage(Bytes main, const mtk::SocketMap& map) const {
        mtk::SpacePage page{.count = Layout().code_parts - kFirstEntry};
        for (uint32_t k = kFirstEntry; k < Layout().code_parts; ++k) {
            const FileTransPartition& partition = Layout().partitions[k];
            page.slots[k - kFirstEntry] =
                mtk::SlotOf(map(partition.start), map(partition.Last()), partition.max_blocks);
        }
        mtk::PutSpacePage(main, page);
    }

    uint32_t m_version = 0;
    uint32_t m_feature_set = 0;
    Placement m_placement;
};

const RegisterScheme<BBMgr_MTK_FDM45, 0x9D> registration("MTK NAND FDM 4.5");

}  // namespace
