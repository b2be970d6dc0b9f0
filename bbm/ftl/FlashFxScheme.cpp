#include "bbm/ftl/FlashFxScheme.h"

#include <bit>
#include <limits>

#include "bbm/Fields.h"
#include "bbm/HostServices.h"
#include "bbm/ftl/FlashFxCommon.h"

namespace {

// The block-map page, in 8-bit order. In the fields marked P the top bit makes the parity odd.
//
//   0        DB C0 95 77 7A 5C F7 2C
//   8, 16    blocks of the user area, P
//   12, 20   block size, P
//   14       0x0000 in the lower copy, 0xFFFF in the upper
//   22       sector size: 512 on small pages, else 2048
//   26, 28   blocks of the reserved area, P
//   32       the entries, to the end of the main area
//   else     0xFF
namespace BMPPage {
constexpr std::array<uint8_t, 8> kSignature{0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
constexpr std::array kUserBlocks{Le32{8}, Le32{16}};
constexpr std::array kBlockSize{Le16{12}, Le16{20}};
constexpr Le16 kCopyFlag{14};
constexpr Le16 kSectorSize{22};
constexpr std::array kReserve{Le16{26}, Le16{28}};
constexpr Le32 kEntries{32};
}  // namespace BMPPage

constexpr uint32_t kUbaStart = 0;

template <class T>
void SetParityBit(T& value, int odd, int bit) {
    if (bit < 0 || bit >= std::numeric_limits<T>::digits)
        Raise(ERR_ALG_CONFIG, __LINE__, "parity bit location invalid");
    const T mask = T{1} << bit;
    value &= ~mask;
    if ((std::popcount(value) % 2 == 0) == (odd == 1)) value |= mask;
}

// 32 KB to 2 MB go by their logarithm, all other sizes as they are.
uint32_t BlockSizeField(uint32_t bytes) {
    const bool by_logarithm = std::has_single_bit(bytes) && bytes >= 1U << 15 && bytes <= 1U << 21;
    return by_logarithm ? std::countr_zero(bytes) : bytes;
}

}  // namespace

void FlashFxScheme::InsertParityBit(uint16_t& value, int odd, int bit) {
    SetParityBit(value, odd, bit);
}

void FlashFxScheme::InsertParityBit(uint32_t& value, int odd, int bit) {
    SetParityBit(value, odd, bit);
}

uint32_t FlashFxScheme::WithOddParity(uint32_t value, int bit) {
    InsertParityBit(value, 1, bit);
    return value;
}

// The areas

void FlashFxScheme::Initialize() {
    m_blk_bad_max = flashfx::ReserveFor(m_dev_blocks);
    BadBlockMgr::Initialize();
    SetUpAreas();
    SelectMapBlocks();
    if (m_dev_word_size == 2) {
        m_bbmark_codes = {MARK_LOW_AND, MARK_IGNORE, MARK_LOW_AND, MARK_IGNORE,
                          MARK_IGNORE,  MARK_IGNORE, MARK_END};
    }
    Post("Max user data size = %llu bytes", static_cast<unsigned long long>(ImageOffset(m_map_blk)));
}

void FlashFxScheme::SetUpAreas() {
    m_rba_size = m_blk_bad_max;
    m_rba_start = m_dev_blocks - m_rba_size;
    CheckAreas();
    CheckReserve();
    m_map_blk = m_img_blocks - m_rba_size;
    m_page_buf = SocketPages(m_page_sz_bytes, kMapCopies);
    m_ff_page = {m_page_sz_bytes, kErased};
}

void FlashFxScheme::CheckAreas() const {
    const char* file = m_variant.file;
    if (m_img_blocks > m_dev_blocks) Raise(ERR_ALG_CONFIG, {__LINE__, file}, "Image blks exceed device blks");
    if (kUbaStart >= m_dev_blocks) Raise(ERR_ALG_CONFIG, {__LINE__, file}, "UBA area exceeds device size.");
    if (m_rba_size > m_dev_blocks) Raise(ERR_ALG_CONFIG, {__LINE__, file}, "RBA area exceeds device size.");
    if (m_rba_start == kUbaStart) Raise(ERR_ALG_CONFIG, {__LINE__, file}, "UBA start block is in RBA area.");
}

void FlashFxScheme::CheckReserve() const {
    const uint32_t most = std::min(NumEntries(), m_variant.most_reserve);
    if (m_rba_size < m_variant.least_reserve || m_rba_size > most) {
        Raise(ERR_ALG_CONFIG, {__LINE__, m_variant.file},
              "The reserve is %u of %u blocks; the block map needs a reserve of %u to %u", m_rba_size,
              m_dev_blocks, m_variant.least_reserve, most);
    }
    if (m_img_blocks < m_rba_size) {
        Raise(ERR_ALG_CONFIG, {__LINE__, m_variant.file},
              "The image has %u blocks; it needs at least the %u of the reserve", m_img_blocks, m_rba_size);
    }
}

void FlashFxScheme::SelectMapBlocks() const {
    SelectBlocks(m_map_blk, m_map_blk + kMapCopies);
    m_api_p->BlockSelApply();
}

// Blocks and pages

SocketBlocks FlashFxScheme::BlockNumTranslate(uint32_t logical) {
    SocketBlocks phys{};
    for (const uint32_t socket : kSockets) phys[socket] = PhysicalBlock(socket, logical);
    return phys;
}

uint32_t FlashFxScheme::PhysicalBlock(uint32_t socket, uint32_t logical) const {
    if (logical < m_map_blk) return ReplacementOf(m_bad_blk_list[socket], logical);
    const uint32_t lower = m_map_phys_blk[socket];
    return lower == kNoBlock ? kNoBlock : lower + (logical - m_map_blk);
}

PageData FlashFxScheme::PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) {
    if (blk < m_map_blk) return BadBlockMgr::PageDataGet(blk, page, img);
    if (page != 0) return PageData::Common(m_ff_page);
    const uint32_t copy = blk - m_map_blk;
    if (copy >= kMapCopies)
        Raise(ERR_ASSERT, {__LINE__, m_variant.file}, "assert failed: bmp_copy<2 && bmp_copy>=0");
    return m_page_buf.Data(copy);
}

// The map

uint32_t FlashFxScheme::NumEntries() const {
    return (m_mainarea_sz_bytes - BMPPage::kEntries.offset) / sizeof(uint32_t);
}

// The page may declare a smaller reserve than ours, and all below that one is the user's.
uint32_t FlashFxScheme::LowestUsableBlock() const {
    return m_dev_blocks - std::min(m_rba_size, Header().reserve);
}

bool FlashFxScheme::BMPBufferGenerate() {
    HostBuffer<uint32_t> map(NumEntries(), kFreeEntry, m_variant.no_map_buffer);
    bool refused = false;
    for (const uint32_t socket : kSockets) {
        map.Fill(kFreeEntry);
        refused |= MapSocket(socket, map);
        for (uint32_t copy = 0; copy < kMapCopies; ++copy)
            WriteMapPage(m_page_buf.Erased(socket, copy), copy, map);
    }
    return refused;
}

// Answers like ReportSocket.
bool FlashFxScheme::MapSocket(uint32_t socket, Map map) {
    const uint32_t listed = m_bad_blk_list[socket].size();
    const bool too_many = listed > m_rba_size - kMapCopies;
    const uint32_t upper = too_many ? kNoBlock : PlaceInReserve(socket, map);
    if (upper != kNoBlock) {
        m_map_phys_blk[socket] = upper - 1;
        return false;
    }

    LeaveUnplaced(socket);
    if (!too_many) {
        return ReportSocket(socket, "Skt%u: no room for the map and the replacements from block %u up",
                            OperatorNumber(socket), LowestUsableBlock());
    }
    bool refused = ReportSocket(socket, "Reserved block array too small, need:%d blocks on DUT%d \n", listed,
                                socket + 1);
    if (listed > NumEntries() - kMapCopies)
        refused |=
            ReportSocket(socket, "Map table is too small for %d blocks on DUT%d \n", listed, socket + 1);
    return refused;
}

void FlashFxScheme::LeaveUnplaced(uint32_t socket) {
    m_map_phys_blk[socket] = kNoBlock;
    for (BadBlkTable& entry : m_bad_blk_list[socket]) entry.info = kNoBlock;
}

// The map blocks come first and the replacements below them. Only the bad blocks that the walk passes
// are entered; those further down stay free entries.
uint32_t FlashFxScheme::PlaceInOneWalk(uint32_t socket, Map map, uint32_t first_block) {
    auto& bad = m_bad_blk_list[socket];
    const uint32_t lowest = LowestUsableBlock();
    const uint32_t upper = WalkToMapBlocks(bad, map, lowest);
    if (upper == kNoBlock) return kNoBlock;

    uint32_t next = upper - kMapCopies;
    for (BadBlkTable& entry : bad) {
        if (entry.blk < first_block || entry.blk > m_rba_start) continue;
        for (; next >= m_rba_start && IsListed(bad, next); --next) map[EntryIndex(next)] = kBadEntry;
        // The first RBA block moves the walk on as well, but needs no replacement.
        if (entry.blk == m_rba_start) break;
        if (next < lowest) return kNoBlock;
        map[EntryIndex(next)] = ReplacementEntry(entry.blk);
        entry.info = next--;
    }
    return upper;
}

// A good block right above a bad one cannot be half of the pair, and is given up as bad.
uint32_t FlashFxScheme::WalkToMapBlocks(BadBlockList bad, Map map, uint32_t lowest) const {
    for (uint32_t upper = m_dev_blocks - 1; upper > lowest; --upper) {
        if (!IsListed(bad, upper) && !IsListed(bad, upper - 1)) {
            map[EntryIndex(upper)] = map[EntryIndex(upper - 1)] = kMapBlockEntry;
            return upper;
        }
        map[EntryIndex(upper)] = kBadEntry;
    }
    return kNoBlock;
}

FlashFxScheme::MapHeader FlashFxScheme::Header() const {
    return {m_rba_start, BlockSizeField(m_mainarea_sz_bytes * m_pages_per_blk), m_rba_size};
}

void FlashFxScheme::WriteMapPage(Bytes page, uint32_t copy, Map map) {
    const MapHeader header = Header();
    PutBytes(page, 0, BMPPage::kSignature);
    for (const Le32 field : BMPPage::kUserBlocks) field.Put(page, WithOddParity(header.user_blocks, 31));
    // The parity covers the bits that the field has no room for, too.
    for (const Le16 field : BMPPage::kBlockSize) field.Put(page, WithOddParity(header.block_size, 15));
    for (const Le16 field : BMPPage::kReserve) field.Put(page, WithOddParity(header.reserve, 15));
    BMPPage::kCopyFlag.Put(page, copy == 0 ? 0x0000 : 0xFFFF);
    BMPPage::kSectorSize.Put(page, m_mainarea_sz_bytes <= 512 ? 512 : 2048);
    for (uint32_t k = 0; k < map.size(); ++k) BMPPage::kEntries.At(k).Put(page, map[k]);

    FillMapSpare(page.first(m_mainarea_sz_bytes), page.subspan(m_mainarea_sz_bytes));
    BBMgr_SwapEndian(page);
}
