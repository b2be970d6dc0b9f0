#include "bbm/mediatek/WctScheme.h"

#include <algorithm>

#include "bbm/Fields.h"
#include "bbm/HostServices.h"

void WctScheme::Initialize() {
    BadBlockMgr::Initialize();
    m_geometry = {m_dev_blocks,        m_img_blocks,     m_pages_per_blk,
                  m_mainarea_sz_bytes, m_spare_sz_bytes, m_dev_word_size};
    m_layout = wct::ReadLayout(m_geometry, m_variant);
    m_pages.emplace(*m_layout, m_variant, m_geometry);
    for (wct::SocketMap& map : m_maps) map = wct::SocketMap(m_dev_blocks);
    m_page_buf = SocketPages(m_page_sz_bytes);
    ChangeSelection();
    if (m_variant.debug_lines) PrintLayout();
}

// Header blocks and the gaps behind the partitions stay out; what the file system needs goes in.
void WctScheme::ChangeSelection() const {
    const wct::Layout& layout = *m_layout;
    DeselectBlocks(0, layout.S0());
    ApplyOften();
    if (layout.fs_exist && layout.fdm5) {
        for (const wct::Fdm5Region& region : layout.regions) {
            DeselectBlocks(region.first, region.table_block);
            ApplyOften();
            SelectBlocks(region.table_block, region.table_block + 1);
            Host().BlockSelApply();
        }
    } else if (layout.fs_exist) {
        const uint32_t patterns = layout.fs_start_l + layout.logical_blocks;
        SelectBlocks(patterns, layout.FsEnd());
        ApplyOften();
        DeselectBlocks(layout.FsEnd(), m_dev_blocks);
        ApplyOften();
    }
    for (uint32_t i = 0; i < layout.num_code; ++i) {
        const wct::Partition& p = layout.partitions[i];
        const uint32_t next = i + 1 < layout.num_code ? layout.partitions[i + 1].start : layout.fs_start_l;
        SelectBlocks(p.start, p.start + 1);
        DeselectBlocks(p.start + p.size, std::min(next, m_dev_blocks));
        Host().BlockSelApply();
    }
    Host().BlockSelApply();
}

void WctScheme::ApplyOften() const {
    if (m_variant.applies_often) Host().BlockSelApply();
}

void WctScheme::PrintLayout() const {
    const wct::Layout& layout = *m_layout;
    DebugPrint("%s: format %u, FDM %u, ECC version %u, %u code and %u file-system partitions\n",
               m_variant.name, layout.format, layout.fdm5 ? 5 : 4, layout.spare_v2 ? 2 : 1, layout.num_code,
               layout.num_partitions - layout.num_code);
    for (uint32_t i = 0; i < layout.num_partitions; ++i) {
        const wct::Partition& p = layout.partitions[i];
        DebugPrint("Partition %u: start %u, size %u, attribute 0x%X, max %u\n", i, p.start, p.size,
                   p.attribute, p.max_blocks);
    }
}

// Blocks that no rule placed pile onto the last block, where PageDataGet gives them nothing.
SocketBlocks WctScheme::BlockNumTranslate(uint32_t logical) {
    SocketBlocks phys{};
    for (const uint32_t socket : kSockets) {
        const uint32_t physical = m_maps[socket].Physical(logical);
        phys[socket] = physical == kNoBlock ? m_dev_blocks - 1 : physical;
    }
    return phys;
}

// The file system may reach into the blocks that the bad ones would otherwise cut off.
uint32_t WctScheme::NumBlocksProgGet() {
    const uint32_t usual = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return m_layout ? std::max(usual, m_layout->FsEnd()) : usual;
}

bool WctScheme::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify() || CheckFileSystemBadBlocks()) return true;
    const bool stop = MapSockets();
    return RefuseCollisions() || stop;
}

bool WctScheme::CheckFileSystemBadBlocks() const {
    const wct::Layout& layout = *m_layout;
    if (!layout.fs_exist || layout.format == 1) return false;
    // The count takes in the block behind the area as well.
    const uint32_t last = std::min<uint64_t>(uint64_t{layout.fs_start_p} + layout.fs_blocks_p, kNoBlock);
    const uint32_t limit = layout.Fdm4Regions().Room() - layout.logical_blocks;
    bool stop = false;
    for (const uint32_t socket : kSockets) {
        const uint32_t count = CountListed(m_bad_blk_list[socket], layout.fs_start_p, last);
        if (!TakesPart(socket) || count <= limit) continue;
        stop |=
            ReportSocket(socket, "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                         count, SocketNumChange(socket + 1), limit);
    }
    return stop;
}

// Every socket gets a map, so that one without a chip reads like one without bad blocks.
bool WctScheme::MapSockets() {
    bool stop = false;
    for (const uint32_t socket : kSockets) {
        const std::string fault =
            wct::PlaceSocket(*m_layout, m_variant, m_bad_blk_list[socket], socket, m_maps[socket]);
        if (!fault.empty() && TakesPart(socket)) stop |= ReportSocket(socket, "%s", fault.c_str());
        if (m_variant.debug_lines) PrintMap(socket);
    }
    return stop;
}

void WctScheme::PrintMap(uint32_t socket) const {
    const wct::Layout& layout = *m_layout;
    const wct::SocketMap& map = m_maps[socket];
    for (uint32_t i = 0; i < layout.num_code; ++i) {
        const wct::Partition& p = layout.partitions[i];
        if (p.size == 0) continue;
        DebugPrint("%s: Skt%u partition %u: blocks %u to %u go to %u to %u\n", m_variant.name,
                   OperatorNumber(socket), i, p.start, p.Last(), map.Physical(p.start),
                   map.Physical(p.Last()));
    }
    if (!layout.fs_exist) return;
    if (layout.fdm5) {
        DebugPrint("%s: Skt%u file system: %u replacements\n", m_variant.name, OperatorNumber(socket),
                   static_cast<uint32_t>(map.replacements.size()));
        return;
    }
    for (uint32_t r = 0; r < map.bad_in_region.size(); ++r) {
        DebugPrint("%s: Skt%u region %u: %u bad blocks\n", m_variant.name, OperatorNumber(socket), r,
                   map.bad_in_region[r]);
    }
}

// A table's 0xFFFFFFFF lies past the device like any other number there.
bool WctScheme::RefuseCollisions() {
    return RefuseMisplacedSockets([&](uint32_t socket, uint32_t logical) {
        const wct::SocketMap& map = m_maps[socket];
        if (!map.IsAssigned(logical)) return kNoBlock;
        const uint32_t physical = map.Physical(logical);
        return physical == kNoBlock ? m_dev_blocks : physical;
    });
}

PageData WctScheme::PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) {
    // Nothing is asked of the image for a block that no socket has a place for.
    const auto placed = [&](const wct::SocketMap& map) { return map.IsAssigned(blk); };
    if (std::ranges::none_of(m_maps, placed)) return PageData::None();
    PageData data = BadBlockMgr::PageDataGet(blk, page, img);
    const wct::PageRule rule = m_pages->Classify(blk, page);
    if (rule.kind != wct::PageKind::kImage) data = BuildPages(blk, rule, data.data[0]);
    for (const uint32_t socket : kSockets) {
        if (!m_maps[socket].IsAssigned(blk)) data.LeaveOut(socket);
    }
    return data;
}

// Only for the sockets that have a place for the block: a map that stopped halfway has nothing to
// build from.
PageData WctScheme::BuildPages(uint32_t blk, const wct::PageRule& rule, ConstBytes image_page) {
    PageData data = PageData::Common(image_page);
    for (const uint32_t socket : kSockets) {
        if (!m_maps[socket].IsAssigned(blk) || !m_pages->RebuildsFor(rule, m_maps[socket])) continue;
        if (m_variant.debug_lines) PrintPage(socket, blk, rule);
        const Bytes page = m_page_buf.CopyOf(m_pages->Source(rule, image_page), socket);
        if (m_dev_word_size == 2) SwapPairs(page);
        m_pages->Build(rule, m_maps[socket], page);
        if (m_dev_word_size == 2) SwapPairs(page);
        data.Set(socket, page);
    }
    return data;
}

void WctScheme::PrintPage(uint32_t socket, uint32_t blk, const wct::PageRule& rule) const {
    if (rule.kind == wct::PageKind::kBoot) {
        DebugPrint("%s: Skt%u boot page, blk = %d\n", m_variant.name, OperatorNumber(socket), blk);
    } else if (rule.kind == wct::PageKind::kMappingTable) {
        DebugPrint("%s: Skt%u mapping table of region %u, blk = %d, page = %d\n", m_variant.name,
                   OperatorNumber(socket), rule.index, blk, rule.first_entry);
    }
}
