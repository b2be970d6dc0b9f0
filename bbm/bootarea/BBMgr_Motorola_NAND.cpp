// Good blocks keep their numbers, and bad ones are replaced from a pool that starts five blocks below
// the reserve at the top of the device. The five highest good blocks receive tables: from the top
// down the NFI block, two copies of the bad-block table (BBT) and two of the bad-block map (BBM).
// In the program list they take the place of the image's last five blocks below its own reserve.
#include <algorithm>
#include <array>

#include "bbm/Bbt2BitPage.h"
#include "bbm/Fields.h"
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/SocketBuffers.h"
#include "bbm/bootarea/TableLimits.h"
#include "bbm/ecc/Hamming.h"

namespace {

// The tables run through the main areas of their pages, with the pairs exchanged on a 16-bit device.
//
//   BBT, NFI   two bits for each block (Bbt2BitPage.h)
//   BBM        16 bits for each block, low byte first: the replacement, counted from the start of the
//              pool, or FF FF
//
// The spare area of a table page:
//
//   1          00, in page 0 only
//   40 + 3q    the code of sector q; all of them with their pairs exchanged on a 16-bit device
//   last four  the table's marker, in page 0 only and never exchanged
constexpr Le16 kMapEntries{0};
constexpr uint32_t kMapEntryBytes = 2;
constexpr U8 kInUse{1};
constexpr uint32_t kCodesOffset = 40;
constexpr uint32_t kCodeBytes = 3;
constexpr uint32_t kMarkerBytes = 4;

constexpr std::string_view NFI_MARKER = "fN0i";
constexpr std::string_view BBT0_MARKER = "bB0t";
constexpr std::string_view BBT1_MARKER = "t1Bb";
constexpr std::string_view BBM0_MARKER = "bB0m";
constexpr std::string_view BBM1_MARKER = "m1Bb";

struct TableBlock {
    std::string_view marker;
    bool holds_map;
};
// By ascending logical and descending physical block.
constexpr std::array<TableBlock, 5> kTables{{{NFI_MARKER, false},
                                             {BBT0_MARKER, false},
                                             {BBT1_MARKER, false},
                                             {BBM0_MARKER, true},
                                             {BBM1_MARKER, true}}};
constexpr uint32_t kTableBlocks = kTables.size();

constexpr uint32_t kMostDeviceBlocks = 8192;
constexpr uint32_t kSmallPageMark = 5;

constexpr uint32_t DivideUp(uint32_t amount, uint32_t unit) {
    return (amount + unit - 1) / unit;
}

class BBMgr_Motorola_NAND : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (m_data_width != 8 && m_data_width != 16)
            Raise(ERR_ALG_CONFIG, __LINE__, "device data width specified niether 16 nor 8!?");
        CheckBlockCounts();
        SizeTables();
        TakeBuffers();
        m_pBBmarkCodes = m_mainarea_sz_bytes == kSectorBytes
                             ? MarkCodesFromSettings(m_dev_word_size, m_spare_size, {0, kSmallPageMark})
                             : MarkCodesFromSettings(m_dev_word_size, m_spare_size, {0});
    }

    SocketBlocks BlockNumTranslate(uint32_t logical) override {
        SocketBlocks phys{};
        for (const uint32_t socket : kSockets) phys[socket] = PlaceOf(logical, m_bad_blk_list[socket]);
        return phys;
    }

    uint32_t NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool HasSpecialBBmark() override { return true; }
    const BBmark_code_list* GetSpecialBBmark() override { return &m_pBBmarkCodes; }

    bool BadBlocksReadNotify() override {
        const bool refused = BadBlockMgr::BadBlocksReadNotify();
        if (!refused) {
            SelectTablesAndNotReserve();
            MapTableGenerate();
        }
        m_api_p->BlockSelApply();
        return refused;
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        if (!IsTable(blk)) return BadBlockMgr::PageDataGet(blk, page, img);
        const bool map = TableAt(blk).holds_map;
        if (page >= (map ? m_dwBBMPages : m_dwBBTPages))
            return PageData::ForEachSocket(OnAllSockets<ConstBytes>(m_pBlankPage));

        SocketPages& pages = map ? m_pBBM : m_pBBT;
        for (const uint32_t socket : kSockets) {
            PutCodes(pages.Page(socket, page));
            // The copies share their pages, so the marker is the last one asked for.
            if (page == 0) InsertTableMarker(blk, pages.Page(socket));
        }
        return pages.Data(page);
    }

private:
    // The layout

    uint32_t FirstTable() const { return m_img_blocks - m_blk_bad_max - kTableBlocks; }  // logical
    uint32_t PoolStart() const { return m_dev_blocks - m_blk_bad_max - kTableBlocks; }
    bool IsTable(uint32_t logical) const {
        return logical >= FirstTable() && logical < FirstTable() + kTableBlocks;
    }
    const TableBlock& TableAt(uint32_t logical) const { return kTables[logical - FirstTable()]; }
    uint32_t Sectors() const { return m_mainarea_sz_bytes / kSectorBytes; }
    uint32_t CodeAreaBytes() const {
        return DivideUp(Sectors() * kCodeBytes, m_dev_word_size) * m_dev_word_size;
    }

    // Image blocks behind the tables have no place, which fails the socket if they hold data.
    uint32_t PlaceOf(uint32_t logical, BadBlockList bad) const {
        if (logical < FirstTable()) return ReplacementOf(bad, logical);
        if (!IsTable(logical)) return m_dev_blocks;
        return SkipDown(bad, m_dev_blocks - 1 - (logical - FirstTable()), m_dev_blocks - 1);
    }

    // Initialize

    void CheckBlockCounts() const {
        if (m_img_blocks > m_dev_blocks) Raise(ERR_ALG_CONFIG, __LINE__, "Image blks exceed device blks");
        if (m_img_blocks < uint64_t{m_blk_bad_max} + kTableBlocks) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "The image has %u blocks; it needs at least the %u that may be bad and %u for the tables",
                  m_img_blocks, m_blk_bad_max, kTableBlocks);
        }
    }

    // The map's length is not rounded up: large pages get one page more, even one without entries.
    void SizeTables() {
        table_limits::RequireSpareBytes(m_spare_sz_bytes, kCodesOffset + CodeAreaBytes() + kMarkerBytes,
                                        __LINE__);
        m_dwBBTPages = DivideUp(m_dev_blocks, Bbt2BitPage::kBlocksPerByte * m_mainarea_sz_bytes);
        m_dwBBMPages = m_dev_blocks * kMapEntryBytes / m_mainarea_sz_bytes;
        if (m_dwBBMPages < 1024 && m_page_size > 512) ++m_dwBBMPages;

        const uint32_t used_pages = std::max(DivideUp(PoolStart() * kMapEntryBytes, m_mainarea_sz_bytes), 1U);
        if (used_pages > m_dwBBMPages) {
            Raise(ERR_ALG_CONFIG, __LINE__, "The device has %u blocks; the BBM table needs a multiple of %u",
                  m_dev_blocks, m_mainarea_sz_bytes / kMapEntryBytes);
        }
        table_limits::RequirePagesPerBlock(m_pages_per_blk, std::max(used_pages, m_dwBBTPages), __LINE__);
    }

    void TakeBuffers() {
        m_pBlankPage = {
            m_page_sz_bytes, kErased, {ERR_ALG_CONFIG, __LINE__, "Unable to allocate Blank Page memory"}};
        m_pBBM = SocketPages(m_page_sz_bytes, m_dwBBMPages,
                             {ERR_ALG_CONFIG, __LINE__, "Unable to allocate BBM table memory"});
        m_pBBT = SocketPages(m_page_sz_bytes, m_dwBBTPages,
                             {ERR_ALG_CONFIG, __LINE__, "Unable to allocate BBT table memory"});
    }

    // A new set of devices

    void SelectTablesAndNotReserve() const {
        SelectBlocks(FirstTable(), FirstTable() + kTableBlocks);
        for (uint32_t block = m_dev_blocks - m_blk_bad_max; block < m_dev_blocks; ++block) {
            m_api_p->BlockSelSet(BLOCK_SEL_ERASE, block, true);
            m_api_p->BlockSelSet(BLOCK_SEL_PROG, block, false);
        }
    }

    void MapTableGenerate() {
        if (m_dev_blocks > kMostDeviceBlocks)
            Raise(ERR_ALG_CONFIG, __LINE__, "BBM table is larger than one block");
        for (const uint32_t socket : kSockets) {
            FillBytes(m_pBBM.All(socket), kErased);
            FillBytes(m_pBBT.All(socket), kErased);
            auto& bad = m_bad_blk_list[socket];
            for (uint32_t j = 0; j < bad.size(); ++j) {
                UPDATE_BBT(bad[j].blk, socket);
                if (bad[j].blk >= PoolStart()) continue;
                bad[j].info = FindReplacement(j, socket);
                UPDATE_BBM(bad[j].blk, socket, bad[j].info);
            }
        }
    }

    // With no more bad blocks than allowed, the pool never reaches the tables.
    uint32_t FindReplacement(uint32_t list_index, uint32_t socket) const {
        return SkipUp(m_bad_blk_list[socket], PoolStart() + list_index, PoolStart());
    }

    void UPDATE_BBT(uint32_t block, uint32_t socket) {
        const uint32_t per_page = Bbt2BitPage::kBlocksPerByte * m_mainarea_sz_bytes;
        if (block / per_page >= m_dwBBTPages) Raise(ERR_ALG_CONFIG, __LINE__, "Bad BBT table");
        const uint32_t other_byte = m_dev_word_size == 2 ? Bbt2BitPage::kBlocksPerByte : 0;
        Bbt2BitPage::SetEntry(m_pBBT.Page(socket, block / per_page), (block % per_page) ^ other_byte,
                              Bbt2BitPage::kBad);
    }

    // Answers the entry's value.
    uint32_t UPDATE_BBM(uint32_t block, uint32_t socket, uint32_t replacement) {
        const uint32_t per_page = m_mainarea_sz_bytes / kMapEntryBytes;
        const Bytes page = m_pBBM.Page(socket, block / per_page);
        const Le16 entry = kMapEntries.At(block % per_page);
        const uint32_t value = replacement - PoolStart();
        entry.Put(page, value);
        ReverseUnits(Slice(page, entry.offset, kMapEntryBytes), m_dev_word_size);
        return value;
    }

    // The spare area

    void PutCodes(Bytes page) const {
        const Bytes codes = Slice(page, m_mainarea_sz_bytes + kCodesOffset, CodeAreaBytes());
        FillBytes(codes, kErased);
        for (uint32_t sector = 0; sector < Sectors(); ++sector)
            PutBytes(codes, sector * kCodeBytes,
                     ecc::ECC_Hamming_3BYTE(Sector(page, sector), m_dev_word_size));
        ReverseUnits(codes, m_dev_word_size);
    }

    void InsertTableMarker(uint32_t logical, Bytes page) const {
        kInUse.Put(page.last(m_spare_sz_bytes), 0);
        PutText(page, m_page_sz_bytes - kMarkerBytes, TableAt(logical).marker);
    }

    uint32_t m_dwBBTPages = 0;
    uint32_t m_dwBBMPages = 0;
    HostBuffer<uint8_t> m_pBlankPage;
    SocketPages m_pBBT;
    SocketPages m_pBBM;
    BBmark_code_list m_pBBmarkCodes;
};

const RegisterScheme<BBMgr_Motorola_NAND, 0xAE> registration("Motorola NAND");

}  // namespace
