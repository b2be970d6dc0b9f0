#include "bbm/mediatek/WctPages.h"

#include <algorithm>

#include "bbm/Fields.h"
#include "bbm/ecc/Hamming.h"
#include "bbm/mediatek/MtkFileTransPages.h"
#include "bbm/mediatek/MtkSpare.h"
#include "bbm/mediatek/MtkSuperBlock.h"
#include "platform/Host.h"
#include "platform/Text.h"

namespace wct {
namespace {

constexpr uint32_t kListHeaderPage = 0;
constexpr uint32_t kSpacePage = 1;
constexpr uint32_t kListPage = 2;

// Boot page
constexpr uint32_t kBootCopies = 8;
constexpr uint32_t kBootCopyBytes = 64;
constexpr Le32 kBootCheck{24};

// List page
constexpr uint32_t kListEntries = 10;
constexpr uint32_t kListEntryBytes = 16;
constexpr Le32 kListBlock{8};
constexpr uint32_t kListTag = 12;
constexpr Le32 kListCount{160};

// Ex-header record
constexpr Le32 kExBlocks{32};
constexpr uint32_t kExBlockCount = 10;
constexpr uint32_t kExBlockStep = 8;
constexpr Le32 kExLastBlock{108};

constexpr uint32_t kGroupWordBytes = 16;
constexpr uint32_t kLargeHalf = 1024;

struct FotaTable {
    uint32_t first;
    uint32_t count;
    uint32_t limit;
};

}  // namespace

// Which page is what

PageRule PageMaker::Classify(uint32_t blk, uint32_t page) const {
    if (blk == m_layout.S0() && page == 0) return {PageKind::kBoot};
    return blk < m_layout.fs_start_l ? ClassifyCode(blk, page) : ClassifyFileSystem(blk, page);
}

PageRule PageMaker::ClassifyCode(uint32_t blk, uint32_t page) const {
    const auto& partitions = m_layout.partitions;
    switch (m_layout.format) {
        case 3:
            if (blk == partitions[1].start && page == m_geometry.pages_per_blk - 1) return {PageKind::kList};
            return BlockMapRule(blk, page, 2, kCarriesMap);
        case 2:
            if (blk == partitions[1].start && page <= kListPage) {
                return {page == kListHeaderPage ? PageKind::kListHeader
                        : page == kSpacePage    ? PageKind::kSpace
                                                : PageKind::kList};
            }
            return BlockMapRule(blk, page, 3, kCarriesMap);
        case 1: {
            const ExHeader& ex = *m_layout.ex_header;
            if (blk == ex.block0 || blk == ex.block1) return ExHeaderRule(page);
            if (blk == partitions[2].start && page <= kListPage) {
                return {page == kListHeaderPage ? PageKind::kListHeader
                        : page == kSpacePage    ? PageKind::kSpace
                                                : PageKind::kList};
            }
            return BlockMapRule(blk, page, 4, m_variant.format1_map_bits);
        }
        default: return {};
    }
}

PageRule PageMaker::BlockMapRule(uint32_t blk, uint32_t page, uint32_t first_index, uint32_t bits) const {
    for (uint32_t i = first_index; i < m_layout.num_code; ++i) {
        const Partition& p = m_layout.partitions[i];
        if (p.start != blk || !p.Has(bits)) continue;
        const bool from_page1 = m_layout.format == 1 && p.Has(kMapOnPage1);
        if (from_page1 && page == 0) return {};
        const uint64_t first = uint64_t{from_page1 ? page - 1 : page} * (m_geometry.main_bytes / 4);
        if (first > p.size) return {};
        return {PageKind::kBlockMap, i, static_cast<uint32_t>(first)};
    }
    return {};
}

// The pages that hold some of the record.
PageRule PageMaker::ExHeaderRule(uint32_t page) const {
    const uint64_t addr = m_layout.ex_header->addr;
    const uint64_t page_start = uint64_t{page} * m_geometry.main_bytes;
    const bool holds = addr < page_start + m_geometry.main_bytes && page_start < addr + kExRecordBytes;
    const bool behind =
        m_variant.rebuilds_page_behind_record && page == (addr + kExRecordBytes) / m_geometry.main_bytes;
    return holds || behind ? PageRule{PageKind::kExHeader, 0, 0, page} : PageRule{};
}

PageRule PageMaker::ClassifyFileSystem(uint32_t blk, uint32_t page) const {
    if (m_layout.fdm5) {
        for (uint32_t q = 0; q < m_layout.regions.size(); ++q) {
            const Fdm5Region& region = m_layout.regions[q];
            if (region.table_block != blk) continue;
            if (uint64_t{page} * m_geometry.main_bytes >= region.table_bytes) return {};
            return {PageKind::kMappingTable, q, page};
        }
        return {};
    }
    const uint32_t p0 = m_layout.fs_start_l + m_layout.logical_blocks;
    if (page != 0 || blk < p0 || blk - p0 >= m_layout.region_count) return {};
    return {PageKind::kPattern, blk - p0};
}

// Outside format 1 a region's mapping table changes only where the socket moved a block.
bool PageMaker::RebuildsFor(const PageRule& rule, const SocketMap& map) const {
    if (rule.kind == PageKind::kImage) return false;
    if (rule.kind != PageKind::kMappingTable || m_layout.format == 1) return true;
    return std::ranges::any_of(map.replacements,
                               [&](const Replacement& r) { return r.region == rule.index; });
}

ConstBytes PageMaker::Source(const PageRule& rule, ConstBytes image_page) const {
    return rule.kind == PageKind::kPattern ? ConstBytes(m_layout.pattern_page) : image_page;
}

void PageMaker::Build(const PageRule& rule, const SocketMap& map, Bytes page) const {
    switch (rule.kind) {
        case PageKind::kBoot: MakeBootPage(page, map); break;
        case PageKind::kListHeader: mtk::PutSuperBlockHeader(page); return;  // the image's spare stays
        case PageKind::kList: MakeListPage(page, map); break;
        case PageKind::kSpace: MakeSpacePage(page, map); break;
        case PageKind::kExHeader: MakeExHeaderPage(page, rule.page, map); break;
        case PageKind::kBlockMap: MakeBlockMapPage(page, rule, map); break;
        case PageKind::kMappingTable:
            MakeMappingTablePage(page, rule, map);
            PutSpare(page, true, 0);
            return;
        case PageKind::kPattern: MakePatternPage(page, rule.index, map); return;
        case PageKind::kImage: return;
    }
    PutSpare(page, false, 0);
}

// Page builders

uint32_t PageMaker::MapOf(const SocketMap& map, uint64_t logical) const {
    if (logical >= kNoBlock) return kNoBlock;
    const auto block = static_cast<uint32_t>(logical);
    return m_layout.fdm5 ? map.Entry(block) : map.Physical(block);
}

void PageMaker::MakeBootPage(Bytes page, const SocketMap& map) const {
    uint32_t check = 0;
    if (m_layout.format == 1) {
        std::array<uint8_t, kExRecordBytes> record = m_layout.ex_header->record;
        MakeExRecord(record, map);
        for (uint32_t w = 0; w < kExRecordBytes / 4; ++w) check ^= Le32{0}.At(w).Get(record);
    }
    const uint32_t s0 = m_layout.S0();
    const uint32_t partition1 = m_layout.partitions[1].start;
    mtk::PutBootPage(
        page, [&](uint32_t k) { return map.Physical(s0 + k); }, partition1 > s0 ? partition1 - s0 : 0);
    if (m_layout.format != 1) return;
    for (uint32_t c = 0; c < kBootCopies; ++c) {
        const Le32 field = kBootCheck.At(c, kBootCopyBytes);
        field.Put(page, field.Get(m_layout.ex_header->boot_page) ^ check);
    }
}

namespace {

// The FOTA tables leave out the partition that ends the code partitions as a B-image (or, for the
// older scheme, as a U-image), and skip a U-image in front of it.
struct FotaPartitions {
    FotaPartitions(const Layout& layout, const Variant& variant)
        : n(layout.num_code),
          ends_with_image(layout.LastCode().Has(variant.b_image ? kBImage : kUImage)),
          left_out(layout.format == 1 && ends_with_image),
          limit(n - (left_out ? 1 : 0)),
          uimage(layout.format == 1 && layout.uimage && *layout.uimage > 0 && *layout.uimage < limit
                     ? layout.uimage
                     : std::nullopt) {}

    FotaTable List(uint32_t format) const {
        if (format == 3) return {1, n - 1, n};
        if (format == 2) return {2, n - 2, n};
        return {2, n - 2 - Reductions(), limit};
    }

    FotaTable Space(uint32_t format) const {
        if (format == 2) return {2, n - 2, n};
        return {3, n - 3 - Reductions(), limit};
    }

    uint32_t Reductions() const { return (left_out ? 1 : 0) + (uimage ? 1 : 0); }

    uint32_t n;
    bool ends_with_image;  // in every format its pair goes into the space page
    bool left_out;
    uint32_t limit;
    std::optional<uint32_t> uimage;
};

}  // namespace

void PageMaker::MakeListPage(Bytes page, const SocketMap& map) const {
    const FotaPartitions fota(m_layout, m_variant);
    const FotaTable table = fota.List(m_layout.format);
    for (uint32_t k = 0; k < kListEntries; ++k) {
        const uint32_t i = table.first + k;
        if (i == fota.uimage) continue;
        const Partition& p = m_layout.partitions[i];
        const Bytes entry = Slice(page, kListEntryBytes * k, kListEntryBytes);
        const bool named = i < table.limit && !(m_layout.format == 1 && k == 0);
        const uint32_t value = named ? MapOf(map, p.start) : 0;
        kListBlock.Put(entry, value);
        if (p.Has(kCarriesMap)) {
            PutText(entry, kListTag, "ENFB");
        } else if (p.Has(kReserved)) {
            PutText(entry, kListTag, "RESB");
        }
        if (p.Has(kFirstEntry)) kListBlock.Put(page, value);
    }
    kListCount.Put(page, table.count);
}

void PageMaker::MakeSpacePage(Bytes page, const SocketMap& map) const {
    const FotaPartitions fota(m_layout, m_variant);
    const FotaTable table = fota.Space(m_layout.format);
    mtk::SpacePage space{.count = table.count};
    for (uint32_t k = 0; k < mtk::kSpaceSlots; ++k) {
        const uint32_t i = table.first + k;
        if (i >= table.limit || i == fota.uimage) continue;
        const Partition& p = m_layout.partitions[i];
        space.slots[k] = mtk::SlotOf(MapOf(map, p.start), MapOf(map, p.Last()), p.max_blocks);
    }
    const auto pair = [&](std::optional<uint32_t> index) -> std::optional<mtk::BlockPair> {
        if (!index) return std::nullopt;
        const Partition& p = m_layout.partitions[*index];
        return mtk::BlockPair{MapOf(map, p.start), MapOf(map, p.Last())};
    };
    const std::optional<uint32_t> last_code =
        fota.ends_with_image ? std::optional<uint32_t>(m_layout.num_code - 1) : std::nullopt;
    space.images = {pair(m_variant.b_image ? fota.uimage : last_code),
                    pair(m_variant.b_image ? last_code : std::nullopt)};
    mtk::PutSpacePage(page, space);
}

void PageMaker::MakeExRecord(Bytes record, const SocketMap& map) const {
    const Partition& p1 = m_layout.partitions[1];
    const uint64_t first = m_layout.ex_header->block0 == 0 ? 0 : p1.start;
    const uint64_t last = p1.End() - 1;
    for (uint32_t k = 0; k < kExBlockCount; ++k) {
        if (first + k <= last) kExBlocks.At(k, kExBlockStep).Put(record, MapOf(map, first + k));
    }
    kExLastBlock.Put(record, MapOf(map, last));
}

// The record as this page holds it, or as block 0 of the two holds it, built and put back.
void PageMaker::MakeExHeaderPage(Bytes page, uint32_t page_no, const SocketMap& map) const {
    const uint64_t addr = m_layout.ex_header->addr;
    const uint64_t page_start = uint64_t{page_no} * m_geometry.main_bytes;
    const uint64_t from = std::max(addr, page_start);
    const uint64_t to = std::min(addr + kExRecordBytes, page_start + m_geometry.main_bytes);
    if (from >= to) return;
    const Bytes on_page = Slice(page, from - page_start, to - from);
    std::array<uint8_t, kExRecordBytes> record = m_layout.ex_header->record;
    const Bytes partition = Slice(record, from - addr, to - from);
    if (m_variant.own_ex_record) PutBytes(partition, 0, on_page);
    MakeExRecord(record, map);
    PutBytes(on_page, 0, partition);
}

void PageMaker::MakeBlockMapPage(Bytes page, const PageRule& rule, const SocketMap& map) const {
    const Partition& p = m_layout.partitions[rule.index];
    mtk::PutMapEntries(page, {p.start, p.size}, rule.first_entry, m_geometry.main_bytes / 4,
                       [&](uint32_t logical) { return MapOf(map, logical); });
}

// A u16 goes to the page that holds it.
void PageMaker::MakeMappingTablePage(Bytes page, const PageRule& rule, const SocketMap& map) const {
    const Fdm5Region& region = m_layout.regions[rule.index];
    const uint64_t page_start = uint64_t{rule.first_entry} * m_geometry.main_bytes;
    const auto put = [&](uint64_t table_byte, uint32_t value) {
        if (table_byte < page_start || table_byte - page_start >= m_geometry.main_bytes) return;
        Le16{static_cast<uint32_t>(table_byte - page_start)}.Put(page, value);
        if (m_variant.debug_lines) {
            DebugPrint("%s: mapping table of region %u, byte %u = %u\n", m_variant.name, rule.index,
                       static_cast<uint32_t>(table_byte), value);
        }
    };
    for (const Replacement& r : map.replacements) {
        if (r.region != rule.index) continue;
        put(2 * uint64_t{r.block_index}, r.row);
        put(region.table_bytes - kGroupWordBytes + 2 * r.tag, r.row + 1);
    }
}

void PageMaker::MakePatternPage(Bytes page, uint32_t region, const SocketMap& map) const {
    if (region >= map.bad_in_region.size())
        Raise(ERR_ALG_INTERNAL, __LINE__, "Region %u has no count", region);
    const uint32_t value = map.bad_in_region[region] + mtk::kPatternBias;
    mtk::PutPatternValue(page, value);
    PutSpare(page, true, value);
}

// Spare areas

void PageMaker::PutSpare(Bytes page, bool pattern, uint32_t value) const {
    const bool large = m_geometry.IsLarge();
    const Bytes main = page.first(m_geometry.main_bytes);
    const Bytes spare = Slice(page, m_geometry.main_bytes, m_geometry.spare_bytes);
    const mtk::PageView view{main, spare, large};
    if (!pattern) {
        m_layout.spare_v2 ? mtk::SetSpareAreaValues_Ver2(view, false, 0)
                          : mtk::SetSpareAreaValues(view, false, 0);
        return;
    }
    // The shared layouts code half of a large pattern page; here the loader checks all of it.
    if (m_layout.spare_v2) {
        mtk::SetSpareAreaValues_Ver2(view, true, 0);
        if (large) mtk::SetSpareAreaValues_Ver2({main.subspan(kLargeHalf), spare.subspan(32), true}, true, 0);
        return;
    }
    const Le32 value_field{large ? 4U : 12U};
    const uint32_t kept = value_field.Get(spare);
    mtk::SetSpareAreaValues(view, true, value);
    if (large) {
        for (const uint32_t sector : {2U, 3U})
            PutBytes(spare, 8 + 16 * sector, ecc::GetECCVal(Sector(main, sector)));
    }
    // FDM 5 pattern pages carry no value.
    if (m_layout.fdm5) value_field.Put(spare, kept);
}

}  // namespace wct
