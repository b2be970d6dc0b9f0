#include "bbm/mediatek/MtkFileTransScheme.h"

#include <algorithm>

#include "bbm/Fields.h"
#include "bbm/HostServices.h"
#include "bbm/mediatek/MtkFileTransMaps.h"

namespace mtk {
namespace {

constexpr uint32_t kSmallestMain = 512;
constexpr uint32_t kSmallestSpare = 16;
constexpr uint32_t kLargePageWords = 2048;
constexpr uint32_t kLargePageSpare = 64;

}  // namespace

FileTransScheme::FileTransScheme(const BB_SCHEME_PARAMS& params, uint32_t mark_offset,
                                 const FileTransVariant& variant)
    : BBMgr_Qualcomm(params, mark_offset), m_variant(variant) {}

// Setting up

void FileTransScheme::Initialize() {
    BadBlockMgr::Initialize();
    CheckGeometry();
    m_layout = ReadFileTransLayout(m_variant.settings, m_dev_blocks);
    CheckMapTables();
    CheckImageBlocks();
    ReadOwnSettings();
    if (m_variant.debug_lines) {
        DebugPrint("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n", m_layout.regions,
                   m_layout.fs_blocks, m_layout.code_parts);
    }
    m_placement = m_layout.fs_valid
                      ? ReadPlacementTable(m_layout, ImageOffset(m_layout.FsEnd()), m_data_width)
                      : HostBuffer<uint32_t>();
    if (!m_buffers_made) {
        m_blk_map = BlockMaps(m_dev_blocks);
        m_page_buf = SocketPages(m_page_sz_bytes);
        m_buffers_made = true;
    }
    ChangeSelection();
    CheckImageHoldsTheCode();
}

// Without a file-system partition the whole device is code, and every selected block is the image's.
void FileTransScheme::CheckImageHoldsTheCode() const {
    if (m_layout.fs_valid) return;
    for (uint32_t block = m_img_blocks; block < ProgBlocks(); ++block) {
        if (!IsSelected(block)) continue;
        Raise(ERR_ALG_CONFIG, __LINE__,
              "The image has %u blocks, but without a partition of CodeFlag 0 the code fills %u: the image "
              "or the CodeFlags are wrong",
              m_img_blocks, ProgBlocks());
    }
}

void FileTransScheme::CheckGeometry() const {
    if (m_mainarea_sz_bytes < kSmallestMain) {
        Raise(ERR_ALG_CONFIG, __LINE__, "The MTK pages need a main area of %u bytes; this device has %u",
              kSmallestMain, m_mainarea_sz_bytes);
    }
    const uint32_t spare = m_page_size == kLargePageWords ? kLargePageSpare : kSmallestSpare;
    if (m_spare_sz_bytes < spare) {
        Raise(ERR_ALG_CONFIG, __LINE__, "The MTK pages need a spare area of %u bytes; this device has %u",
              spare, m_spare_sz_bytes);
    }
}

void FileTransScheme::CheckImageBlocks() const {
    if (!m_layout.fs_valid || m_img_blocks >= m_layout.FsEnd()) return;
    Raise(ERR_ALG_CONFIG, __LINE__,
          "The image has %u blocks; its file system needs %u, up to the last pattern block", m_img_blocks,
          m_layout.FsEnd());
}

// A map has to end within its block.
void FileTransScheme::CheckMapTables() const {
    const uint64_t room = uint64_t{EntriesPerMapPage()} * m_pages_per_blk;
    for (uint32_t k = 0; k < m_layout.code_parts; ++k) {
        const FileTransPartition& partition = m_layout.partitions[k];
        if (partition.code_flag != 1 || partition.map_flag != 1 || partition.size <= room) continue;
        Raise(ERR_ALG_CONFIG, __LINE__,
              "MTK Partition %u needs a block map of %u entries; a block holds %llu", k + 1, partition.size,
              static_cast<unsigned long long>(room));
    }
}

void FileTransScheme::ChangeSelection() {
    for (uint32_t k = 0; k < m_layout.code_parts; ++k)
        SelectBlocks(m_layout.partitions[k].start, m_layout.partitions[k].start + 1);
    ChangeOwnSelection();
    if (m_layout.fs_valid) {
        SelectBlocks(m_layout.PatternLogical(0), m_layout.FsEnd());
        // Between the code and the file system, and behind the pattern blocks, lies nothing to program.
        const uint32_t code_parts = m_layout.code_parts;
        const uint64_t code_end = code_parts > 0 ? m_layout.partitions[code_parts - 1].End() : 0;
        if (m_variant.debug_lines)
            DebugPrint("nBlk = %d, m_FS_Start = %d\n", static_cast<uint32_t>(code_end), m_layout.fs_start);
        if (code_end < m_layout.fs_start) DeselectBlocks(static_cast<uint32_t>(code_end), m_layout.fs_start);
        if (m_variant.debug_lines)
            DebugPrint("nBlk = %d, m_dev_blocks = %d\n", m_layout.FsEnd(), m_dev_blocks);
        DeselectBlocks(m_layout.FsEnd(), m_dev_blocks);
    }
    Host().BlockSelApply();
}

// Placement

SocketBlocks FileTransScheme::BlockNumTranslate(uint32_t logical) {
    SocketBlocks phys = m_blk_map.Translate(logical);
    for (const uint32_t socket : kSockets) {
        if (phys[socket] != kNoBlock) continue;
        DebugPrint("unused %d blk in %d has called\n", logical, socket);
        phys[socket] = m_dev_blocks - 1;
    }
    return phys;
}

uint32_t FileTransScheme::NumBlocksProgGet() {
    return ProgBlocks();
}

uint32_t FileTransScheme::ProgBlocks() const {
    const uint32_t usual = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return m_layout.fs_valid ? std::max(usual, m_layout.FsEnd()) : usual;
}

bool FileTransScheme::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify() || RefuseCrowdedFsAreas()) return true;
    bool refused = false;
    const SocketMask failed = MapBlocks(refused);
    return RefuseMisplacedSockets([&](uint32_t socket, uint32_t logical) {
               return HasSocket(failed, socket) ? kNoBlock : m_blk_map.Get(socket, logical);
           }) ||
           refused;
}

bool FileTransScheme::RefuseCrowdedFsAreas() {
    if (!m_layout.fs_valid || m_layout.regions == 0) return false;
    bool refused = false;
    const uint32_t limit = m_layout.FsRoom() - m_layout.fs_blocks;
    const uint32_t last = m_layout.fs_start + m_layout.regions * kRegionBlocks - 1;
    for (const uint32_t socket : kSockets) {
        const uint32_t count = CountListed(m_bad_blk_list[socket], m_layout.fs_start, last);
        if (count <= limit) continue;
        refused |=
            ReportSocket(socket, "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                         count, SocketNumChange(socket + 1), limit);
    }
    return refused;
}

SocketMask FileTransScheme::MapBlocks(bool& refused) {
    m_blk_map.Clear();
    SocketMask failed = 0;
    for (const uint32_t socket : kSockets) {
        MapCodeArea(socket);
        const auto fault = m_layout.fs_valid ? MapFsArea(socket) : std::nullopt;
        if (!fault || !TakesPart(socket)) continue;
        refused |= ReportSocket(socket, "Skt%u: %s", OperatorNumber(socket), fault->c_str());
        failed |= SocketBit(socket);
    }
    return failed;
}

std::optional<std::string> FileTransScheme::MapFsArea(uint32_t socket) {
    auto fault = MapFileSystem(m_blk_map, socket, m_bad_blk_list[socket], m_layout,
                               {m_placement.data(), m_placement.size()});
    if (m_variant.debug_lines) PostRegions(socket);
    return fault ? fault : CodeInFsArea(socket);
}

// The code must stay clear of the regions, whose blocks the loader counts.
std::optional<std::string> FileTransScheme::CodeInFsArea(uint32_t socket) const {
    const uint32_t end = std::min(m_layout.fs_start, ProgBlocks());
    for (uint32_t logical = 0; logical < end; ++logical) {
        const uint32_t physical = m_blk_map.Get(socket, logical);
        if (physical == kNoBlock || physical < m_layout.fs_start || !IsSelected(logical)) continue;
        return Format("code block %u needs block %u, in the file-system area from block %u", logical,
                      physical, m_layout.fs_start);
    }
    return std::nullopt;
}

// The counts of all regions come first, as they are taken before any pattern block is chosen.
void FileTransScheme::PostRegions(uint32_t socket) const {
    for (uint32_t r = 0; r < m_layout.regions; ++r) {
        DebugPrint("m_BadBlksInRegion[%d][%d] = %d\n", socket, r,
                   BadInRegion(m_bad_blk_list[socket], m_layout.Region(r)));
    }
    for (uint32_t r = 0; r < m_layout.regions; ++r) {
        const uint32_t logical = m_layout.PatternLogical(r);
        DebugPrint("Make Pattern blk %d ==> %d\n", logical, m_blk_map.Get(socket, logical));
    }
}

void FileTransScheme::MapCodeArea(uint32_t socket) {
    MapOntoGoodBlocks(m_blk_map, {0, m_layout.fs_start}, socket, m_bad_blk_list[socket], 0);
}

// Pages

SocketMap FileTransScheme::MapOf(uint32_t socket) const {
    return [this, socket](uint32_t logical) { return m_blk_map.Get(socket, logical); };
}

PageData FileTransScheme::PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) {
    PageData data = BadBlockMgr::PageDataGet(blk, page, img);
    const PagePlan plan = PlanPage(blk, page);
    if (plan.kind != PagePlan::kImage) {
        PerSocket<ConstBytes> pages;
        for (const uint32_t socket : kSockets) pages[socket] = BuildPage(socket, data.data[0], plan, page);
        data = PageData::ForEachSocket(pages);
    }
    // A block that no rule placed is not written, wherever the translation sends it.
    for (const uint32_t socket : kSockets) {
        if (m_blk_map.Get(socket, blk) == kNoBlock) data.LeaveOut(socket);
    }
    return data;
}

FileTransScheme::PagePlan FileTransScheme::PlanPage(uint32_t blk, uint32_t page) {
    if (blk == 0 && page == 0) return {.kind = PagePlan::kBoot};
    if (blk < m_layout.fs_start) return PlanCodePage(blk, page);
    if (page == 0 && m_layout.IsPatternBlock(blk))
        return {.kind = PagePlan::kPattern, .index = blk - m_layout.PatternLogical(0)};
    return {};
}

FileTransScheme::PagePlan FileTransScheme::PlanCodePage(uint32_t blk, uint32_t page) {
    if (blk == m_layout.partitions[1].start && page == m_pages_per_blk - 1) return {.kind = PagePlan::kList};
    return PlanMapPage(blk, page);
}

FileTransScheme::PagePlan FileTransScheme::PlanMapPage(uint32_t blk, uint32_t page) const {
    for (uint32_t k = 0; k < m_layout.code_parts; ++k) {
        const FileTransPartition& partition = m_layout.partitions[k];
        if (partition.start != blk || partition.code_flag != 1 || partition.map_flag != 1) continue;
        if (IsMapPage(partition, page, EntriesPerMapPage())) return {.kind = PagePlan::kMap, .index = k};
        break;
    }
    return {};
}

Bytes FileTransScheme::BuildPage(uint32_t socket, ConstBytes image, const PagePlan& plan, uint32_t page) {
    const Bytes built = m_page_buf.CopyOf(image, socket);
    const bool wide = m_dev_word_size == 2;
    if (wide) SwapPairs(built);
    const Bytes main = built.first(m_mainarea_sz_bytes);
    const uint32_t value = FillPage(plan, socket, main, page);
    if (plan.new_spare) {
        Spare()({main, built.subspan(m_mainarea_sz_bytes), m_page_size == kLargePageWords},
                plan.kind == PagePlan::kPattern, value);
    }
    if (wide) SwapPairs(built);
    return built;
}

// Answers the value of a pattern page.
uint32_t FileTransScheme::FillPage(const PagePlan& plan, uint32_t socket, Bytes main, uint32_t page) {
    const SocketMap map = MapOf(socket);
    switch (plan.kind) {
        case PagePlan::kBoot: PutBootPage(main, map, m_layout.partitions[0].size); break;
        case PagePlan::kList: PutListPage(main, m_layout, map, m_variant.list_page); break;
        case PagePlan::kMap:
            PutMapPage(main, m_layout.partitions[plan.index], page, EntriesPerMapPage(), map);
            break;
        case PagePlan::kPattern: {
            const uint32_t value = PatternValue(m_bad_blk_list[socket], m_layout.Region(plan.index));
            if (m_variant.debug_lines) {
                DebugPrint("m_BadBlksInRegion[%d][%d] = %d (%d)\n", socket, plan.index, value - kPatternBias,
                           value);
            }
            PutPatternValue(main, value);
            return value;
        }
        case PagePlan::kOwn: FillOwnPage(plan.index, socket, main); break;
        case PagePlan::kImage: break;
    }
    return 0;
}

}  // namespace mtk
