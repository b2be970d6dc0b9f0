// xsr::Scheme: building the pool-control pages and laying them into the special blocks.
#include "bbm/HostServices.h"
#include "bbm/ftl/XsrScheme.h"

namespace xsr {
namespace {

constexpr uint32_t kLargePageSectors = 4;
constexpr uint32_t kLargePageBytes = kLargePageSectors * kSectorBytes;

// The store is groups of four pages, one for each socket. This is each kind's group.
constexpr std::array<uint32_t, kKinds> kGroupOfKind{0, 1, 4, 2, 3, 6, 5};

void RequireAtLeast(uint32_t value, uint32_t least, const char* what) {
    if (value >= least) return;
    Raise(ERR_ALG_CONFIG, __LINE__, "The device has %u %s; the pool-control blocks need at least %u", value,
          what, least);
}

// The record in the n-th pair of sectors, on pages of one or two sectors.
Kind RecordAt(const Contents& contents, uint32_t pair) {
    if (pair == 0) return contents.header;
    return pair == 1 ? contents.companion : contents.map;
}

}  // namespace

// Geometry and buffers

uint32_t Scheme::SectorsPerPage() const {
    if (m_page_size == 1024 || m_page_size == 2048) return kLargePageSectors;
    if (m_page_size != kSmallPageWords) return 0;
    return m_data_width == 16 && m_variant.wide_pages == WidePages::kTwoSectors ? 2 : 1;
}

// A page size without a layout is left to CheckPageSize, at power-up.
void Scheme::CheckGeometry() const {
    const uint32_t sectors = SectorsPerPage();
    if (sectors == 0) return;
    if (sectors == kLargePageSectors && m_mainarea_sz_bytes != kLargePageBytes) {
        Raise(ERR_ALG_CONFIG, __LINE__, "The main area has %u bytes; large pool-control pages need %u",
              m_mainarea_sz_bytes, kLargePageBytes);
    }
    RequireAtLeast(m_spare_sz_bytes, sectors * kChunkSpareBytes, "spare bytes per page");
    // The map begins at the fifth sector and, but for single sectors, fills four.
    RequireAtLeast(m_pages_per_blk, sectors == 1 ? 5 : 8 / sectors, "pages per block");
}

void Scheme::CheckPageSize() const {
    if (SectorsPerPage() != 0) return;
    if (m_page_size == 256) Raise(ERR_ALG_INTERNAL, __LINE__, "Under development.");
    DebugPrint("m_page_size = %d\n", m_page_size);
    Raise(ERR_ALG_INTERNAL, __LINE__, "Not defined spare area.");
}

void Scheme::TakeBuffers(Bytes store) {
    if (store.empty()) m_own_store = {uint64_t{kPages} * m_page_sz_bytes, kErased};
    m_store = store.empty() ? Bytes(m_own_store) : store;
    FillBytes(m_store, kErased);
    m_output = SocketPages(m_page_sz_bytes);
    m_erased_page = {m_page_sz_bytes, kErased};
}

Bytes Scheme::Page(uint32_t socket, Kind kind) const {
    return Slice(m_store, uint64_t{kGroupOfKind[kind] * kNumSockets + socket} * m_page_sz_bytes,
                 m_page_sz_bytes);
}

// Building

bool Scheme::PCBBufferGenerate() {
    CalculateReplacementBlks();
    CheckPageSize();
    FillBytes(m_store, kErased);
    bool refused = false;
    for (const uint32_t socket : kSockets) refused |= BuildPages(socket);
    return refused;
}

// Answers like ReportSocket.
bool Scheme::BuildPages(uint32_t socket) {
    const uint32_t listed = m_bad_blk_list[socket].size();
    const uint32_t map_sectors = SectorsPerPage() == kLargePageSectors ? 2 : 1;
    const std::vector<MapEntry> unlocked = MapOf(socket, Area::kUnlocked);
    const std::vector<MapEntry> locked = MapOf(socket, Area::kLocked);
    if (listed > m_variant.most_bad_blocks ||
        std::max(unlocked.size(), locked.size()) > map_sectors * kMapSectorEntries) {
        return ReportSocket(socket, "Map table is too small for %d blocks on DUT%d \n", listed, socket + 1);
    }

    PutHeaders(socket);
    PcbMapPage(Page(socket, kUnlockedMap).first(map_sectors * kSectorBytes), unlocked);
    PcbMapPage(Page(socket, kLockedMap).first(map_sectors * kSectorBytes), locked);
    PutOwnSectors(socket);
    for (uint32_t kind = 0; kind < kKinds; ++kind) FinishPage(Page(socket, Kind{kind}), Kind{kind});
    return false;
}

void Scheme::PutHeaders(uint32_t socket) {
    const auto& special = m_special_blks[socket];
    PcbHeaderPage(Page(socket, kUnlockedHeader), Area::kUnlocked, special[kSecondUpcb]);
    PcbHeaderPage(Page(socket, kSecondUnlockedHeader), Area::kUnlocked, special[kFirstUpcb]);
    PcbHeaderPage(Page(socket, kLockedHeader), Area::kLocked, special[kSecondLpcb]);
}

// Adds the spare area, then brings the whole page into the byte order of the image.
void Scheme::FinishPage(Bytes page, Kind kind) const {
    const ConstBytes sector = Sector(page, 0);
    const Bytes spare = page.subspan(m_mainarea_sz_bytes);
    if (m_page_size != kSmallPageWords) {
        SetSpareAreaValuesLargeDW(spare, sector, m_variant.code);
    } else if (m_data_width == 8 || m_variant.wide_pages == WidePages::kOneSector) {
        SetSpareAreaValues(sector, spare, kind);
    } else if (m_variant.wide_pages == WidePages::kTwoSectors) {
        PutWideSpare(spare);
    }
    if (m_data_width == 16 && !m_api_p->ParamFlagGet(kParamLowByteFirst)) SwapEndianBuff(page);
}

// The addresses are those of a device without bad blocks, wherever the page really goes.
void Scheme::SetSpareAreaValues(ConstBytes sector, Bytes spare, Kind kind) const {
    switch (kind) {
        case kPartitionTable: return;
        case kUnlockedHeader: return PutSmallSpare(spare, sector, m_usRBAStartNo * m_pages_per_blk);
        case kLockedHeader: return PutSmallSpare(spare, sector, (m_dev_blocks - 1) * m_pages_per_blk);
        case kUnlockedMap: return PutSmallSpare(spare, sector, m_usRBAStartNo * m_pages_per_blk + 2);
        default: return PutSmallSpare(spare, sector);
    }
}

// Placing

std::optional<Contents> Scheme::ContentsOf(Special special) const {
    if (special == kFirstUpcb) return Contents{kUnlockedHeader, kLeftErased, kUnlockedMap};
    if (special == kFirstLpcb) return Contents{kLockedHeader, kPartitionTable, kLockedMap};
    return std::nullopt;
}

PageData Scheme::PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) {
    if (page >= m_pages_per_blk) RaiseOutsideLayout(__LINE__, blk, page, m_img_blocks, m_pages_per_blk);
    if (blk < m_UserBlkAmount) return BadBlockMgr::PageDataGet(blk, page, img);
    const Special special = SpecialAt(blk);
    if (blk == 511) DebugPrint("block_num = 511, blk_num = %d\n", blk - m_UserBlkAmount);
    CheckPageSize();

    if (special < kFirstUpcb) return PageData::Common(m_erased_page);
    const std::optional<Contents> contents = ContentsOf(special);
    if (!contents) return AsBuilt(kLeftErased);
    switch (SectorsPerPage()) {
        case 1: return OneSectorPage(*contents, blk, page, img);
        case 2: return TwoSectorPage(*contents, page);
        default: return FourSectorPage(*contents, blk, page, img);
    }
}

PageData Scheme::AsBuilt(Kind kind) const {
    PerSocket<ConstBytes> pages = OnAllSockets<ConstBytes>(m_erased_page);
    if (kind != kLeftErased) {
        for (const uint32_t socket : kSockets) pages[socket] = Page(socket, kind);
    }
    return PageData::ForEachSocket(pages);
}

PageData Scheme::OneSectorPage(const Contents& contents, uint32_t blk, uint32_t page,
                               const ImagePageInfo& img) {
    const Kind kind = RecordAt(contents, page / 2);
    return kind == kFromImage ? BadBlockMgr::PageDataGet(blk, page, img) : AsBuilt(kind);
}

PageData Scheme::TwoSectorPage(const Contents& contents, uint32_t page) {
    if (page > 3) return PageData::Common(m_erased_page);
    const PageData built = AsBuilt(RecordAt(contents, page));
    for (const uint32_t socket : kSockets) {
        const Bytes out = m_output.CopyOf(built.For(socket), socket);
        PutBytes(out, kSectorBytes, Sector(out, 0));
    }
    return m_output.Data();
}

PageData Scheme::FourSectorPage(const Contents& contents, uint32_t blk, uint32_t page,
                                const ImagePageInfo& img) {
    if (page > 1)
        return m_variant.common_unused_pages ? PageData::Common(m_erased_page) : AsBuilt(kLeftErased);
    const Kind first = page == 0 ? contents.header : contents.map;
    const Kind second = page == 0 ? contents.companion : contents.second_map_sector;
    const ConstBytes background =
        second == kFromImage ? CompanionSource(blk, img) : ConstBytes(m_erased_page);
    for (const uint32_t socket : kSockets) {
        const Bytes out = m_output.CopyOf(background, socket);
        PutHalf(out, 0, Page(socket, first), 0);
        if (second < kKinds) PutHalf(out, 1, Page(socket, second), page == 0 ? 0 : 1);
    }
    return m_output.Data();
}

// Two copies of one sector of a built page. Both get that page's only spare chunk, so a code in it is
// always that of its first sector.
void Scheme::PutHalf(Bytes page, uint32_t half, Bytes source, uint32_t sector) const {
    for (const uint32_t index : {2 * half, 2 * half + 1}) {
        const Bytes chunk = Slice(page, kLargePageBytes + index * kChunkSpareBytes, kChunkSpareBytes);
        PutBytes(Sector(page, index), 0, Sector(source, sector));
        PutBytes(chunk, 0, Slice(source, kLargePageBytes, kChunkSpareBytes));
        if (m_variant.code == LargePageCode::kAsComposed) PutComposedCode(chunk, Sector(page, index));
    }
}

}  // namespace xsr
