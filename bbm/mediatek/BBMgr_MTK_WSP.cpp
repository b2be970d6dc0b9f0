// The image covers the whole device, and every data block keeps its number: a bad one is stood in
// for by a block of the reserved area (RBA) at the top, which holds "Bad Block Table Size" + 2 blocks.
// The training loader learns of the replacements from two table blocks, the two highest good blocks
// of the socket, which carry the image's last two blocks with a few pages changed:
//
//   blocks 0 .. R - 1     data, a bad one replaced        R = blocks - (table size + 2)
//   R upward              the replacements, in the order of the bad blocks, stepping over bad ones
//   two highest good      the table blocks: the image's last block, then the one before it
//
// Table pages, the same in both table blocks. Offsets are those of an 8-bit device; a 16-bit device
// gets every pair of bytes exchanged. H is half the main area, the most a table page carries.
//
//   page    bytes             what
//   0       12-13             the reserved block after the last replacement, LE16 (R for none)
//   3       0 .. M - 1        the bit mask, M = "Bit Mask Table Size": bit b % 8 of byte b / 8 is 0
//                             for a bad data block b
//   4 + k   0 .. min(H, ...)  bytes kH on of the bad-block table: the bad data blocks as LE16,
//                             ascending, then 0xFF up to the table size
//
// On pages of more than 512 bus words these pages also get the spare code of WspSpareCode.h.
// Everything else on them, and every other page, is the image's.
#include <algorithm>

#include "bbm/Fields.h"
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/SocketBuffers.h"
#include "bbm/mediatek/WspSpareCode.h"

namespace {

constexpr const char* kBbtSizeSetting = "Bad Block Table Size";
constexpr const char* kBitMaskSizeSetting = "Bit Mask Table Size";

constexpr uint32_t kTableBlocks = 2;
constexpr uint32_t kNextReplPage = 0;
constexpr uint32_t kBitMaskPage = 3;
constexpr uint32_t kFirstBbtPage = 4;
constexpr Le16 kNextRepl{12};
// The tables hold block numbers of 16 bits.
constexpr uint64_t kMostBlocks = 0x10000;
constexpr uint32_t kLargePageWords = 512;

constexpr Le16 BbtEntry(uint32_t index) {
    return Le16{}.At(index);
}

class BBMgr_MTK_WSP : public BadBlockMgr {
public:
    BBMgr_MTK_WSP(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : BadBlockMgr(params, bb_mark_offset) {
        DebugPrint("BBMgr_MTK_WSP::ctor\n");
    }

    ~BBMgr_MTK_WSP() override { DebugPrint("BBMgr_MTK_WSP: dtor\n"); }

    void Initialize() override {
        ReadSettings();
        CheckLayout();
        m_rba_size = m_usBBTSize + kTableBlocks;
        m_rba_start = m_dev_blocks - m_rba_size;
        m_uba_start = 0;
        m_blk_bad_max = m_usBBTSize;
        BadBlockMgr::Initialize();

        m_bbt_list = SocketPages(m_usBBTSize);
        m_bit_mask = SocketPages(m_usBitMaskSize);
        m_page_buf = SocketPages(m_page_sz_bytes);
        m_user_blocks = m_img_blocks - m_uba_start - m_rba_size;
        SelectTableBlocksOnly();
    }

    SocketBlocks BlockNumTranslate(uint32_t logical) override {
        if (logical >= NumBlocksProgGet())
            RaiseOutsideLayout(__LINE__, logical, 0, NumBlocksProgGet(), m_pages_per_blk);
        SocketBlocks phys{};
        for (const uint32_t socket : kSockets) phys[socket] = PlaceOf(socket, logical);
        return phys;
    }

    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return m_dev_blocks; }

    uint32_t NumWordsProgPerPageGet(uint32_t blk, uint32_t /*page*/) override {
        return !m_prog_spare && blk < m_user_blocks ? m_page_size : m_page_words;
    }

    uint32_t NumWordsReadPerPageGet(uint32_t /*blk*/, uint32_t /*page*/) override {
        return m_prog_spare ? m_page_words : m_page_size;
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
            RaiseOutsideLayout(__LINE__, blk, page, NumBlocksProgGet(), m_pages_per_blk);
        if (blk < m_user_blocks) return BadBlockMgr::PageDataGet(blk, page, img);
        // The rest of the reserved area is deselected; its replacements come by BlockNumTranslate.
        if (blk < m_dev_blocks - kTableBlocks) return PageData::None();
        return TablePage(blk, page, ImagePage(blk, page, img));
    }

    bool BadBlocksReadNotify() override {
        m_served = {};
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        return CalculateReplacementBlks();
    }

    void NewImageDataNotify() override {}

    // Builds every socket's replacements and tables. Answers like ReportSocket.
    virtual bool CalculateReplacementBlks() {
        bool refused = false;
        for (const uint32_t socket : kSockets) refused |= ServeSocket(socket);
        return refused;
    }

private:
    void ReadSettings() {
        m_usBBTSize = SFValueGetPrivate(kBbtSizeSetting, __LINE__);
        m_usBitMaskSize = SFValueGetPrivate(kBitMaskSizeSetting, __LINE__);
        DebugPrint("m_usBBTSize = %d\n", m_usBBTSize);
        DebugPrint("m_usBitMaskSize = %d\n", m_usBitMaskSize);
    }

    // The bad-block table goes into half of each page's main area.
    uint32_t BbtPageBytes() const { return m_mainarea_sz_bytes / 2; }
    uint32_t BbtPages() const { return (m_usBBTSize + BbtPageBytes() - 1) / BbtPageBytes(); }
    bool HasSpareCode() const { return m_page_size > kLargePageWords; }

    void CheckLayout() const {
        if (m_img_blocks > m_dev_blocks) Raise(ERR_ALG_CONFIG, __LINE__, "Image blks exceed device blks");
        if (m_img_blocks < m_dev_blocks) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "The image has %u blocks; it must cover all %u blocks of the device", m_img_blocks,
                  m_dev_blocks);
        }
        if (uint64_t{m_usBBTSize} + kTableBlocks >= m_dev_blocks) {
            Post("%s %u leaves no data blocks on a device of %u blocks; at most %u fit", kBbtSizeSetting,
                 m_usBBTSize, m_dev_blocks, m_dev_blocks - std::min(m_dev_blocks, kTableBlocks + 1));
            Raise(ERR_ALG_CONFIG, __LINE__, "UBA start block is in RBA area.");
        }
        if (m_dev_blocks > kMostBlocks) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "The device has %u blocks; the tables hold block numbers up to %u", m_dev_blocks,
                  static_cast<uint32_t>(kMostBlocks - 1));
        }
        if (m_usBitMaskSize > m_mainarea_sz_bytes) {
            Raise(ERR_ALG_CONFIG, __LINE__, "%s %u exceeds the main area of a page, %u bytes",
                  kBitMaskSizeSetting, m_usBitMaskSize, m_mainarea_sz_bytes);
        }
        if (kFirstBbtPage + uint64_t{BbtPages()} > m_pages_per_blk) {
            Raise(ERR_ALG_CONFIG, __LINE__, "%s %u needs pages %u to %u of a block; a block has %u pages",
                  kBbtSizeSetting, m_usBBTSize, kFirstBbtPage, kFirstBbtPage + BbtPages() - 1,
                  m_pages_per_blk);
        }
        if (HasSpareCode() &&
            (m_mainarea_sz_bytes < kWspCodedMainBytes || m_spare_sz_bytes < kWspCodedSpareBytes)) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "Pages of %u main and %u spare bytes cannot hold the table pages' code, which needs %u and "
                  "%u",
                  m_mainarea_sz_bytes, m_spare_sz_bytes, kWspCodedMainBytes, kWspCodedSpareBytes);
        }
    }

    // Blocks below the reserved area keep the host's selection.
    void SelectTableBlocksOnly() {
        DeselectBlocks(m_rba_start, m_dev_blocks - kTableBlocks);
        SelectBlocks(m_dev_blocks - kTableBlocks, m_dev_blocks);
        m_api_p->BlockSelApply();
    }

    // A new set of devices. Answers like ReportSocket.
    bool ServeSocket(uint32_t socket) {
        FillBytes(m_bit_mask.Page(socket), kErased);
        FindTableBlocks(socket);
        AssignReplacements(socket);
        if (const bool refused = RefuseUnservable(socket); refused || !m_served[socket]) return refused;
        BuildTables(socket);
        return false;
    }

    void FindTableBlocks(uint32_t socket) {
        const BadBlockList bad = m_bad_blk_list[socket];
        const uint32_t highest = PreviousGoodBlock(bad, m_dev_blocks - 1);
        m_table_blks[socket] = {highest, PreviousGoodBlock(bad, highest - 1)};
    }

    // Bad data blocks take the good reserved blocks in turn; a bad reserved block stands for itself.
    void AssignReplacements(uint32_t socket) {
        const BadBlockList bad = m_bad_blk_list[socket];
        m_next_repl[socket] = m_rba_start;
        for (BadBlkTable& entry : m_bad_blk_list[socket]) {
            if (entry.blk >= m_rba_start) {
                entry.info = entry.blk;
                continue;
            }
            m_next_repl[socket] = NextGoodBlock(bad, m_next_repl[socket]);
            entry.info = m_next_repl[socket]++;
        }
    }

    uint32_t BadDataBlocks(uint32_t socket) const {
        return CountListed(m_bad_blk_list[socket], 0, m_rba_start - 1);
    }

    // Sets m_served when the socket's tables can be built. Answers like ReportSocket.
    bool RefuseUnservable(uint32_t socket) {
        const uint32_t dut = socket + 1;
        if (m_next_repl[socket] - 1 >= m_table_blks[socket][1]) {
            return ReportSocket(socket, "Bad block Table overflow : %d bad blocks on DUT%d \n",
                                static_cast<uint32_t>(m_bad_blk_list[socket].size()), dut);
        }
        if (const uint32_t bad = BadDataBlocks(socket); bad > m_usBBTSize / 2) {
            const uint32_t first_left_out = m_bad_blk_list[socket][m_usBBTSize / 2].blk;
            return ReportSocket(
                socket, "DUT%u: %u bad data blocks, the bad block table holds %u: no room for block %u", dut,
                bad, m_usBBTSize / 2, first_left_out);
        }
        for (const BadBlkTable& entry : m_bad_blk_list[socket]) {
            if (entry.blk >= m_rba_start || entry.blk / 8 < m_usBitMaskSize) continue;
            return ReportSocket(socket, "DUT%u: bad block %u lies beyond the bit mask table of %u bytes", dut,
                                entry.blk, m_usBitMaskSize);
        }
        m_served[socket] = true;
        return false;
    }

    void BuildTables(uint32_t socket) {
        const Bytes mask = m_bit_mask.Page(socket);
        const Bytes table = m_bbt_list.Erased(socket);
        uint32_t entries = 0;
        for (const BadBlkTable& entry : m_bad_blk_list[socket]) {
            if (entry.blk >= m_rba_start) continue;
            mask[entry.blk / 8] &= ~(1U << entry.blk % 8);
            BbtEntry(entries++).Put(table, entry.blk);
        }
    }

    uint32_t PlaceOf(uint32_t socket, uint32_t logical) const {
        if (!m_served[socket]) return kNoBlock;
        if (logical < m_user_blocks) return ReplacementOf(m_bad_blk_list[socket], logical);
        if (logical == m_dev_blocks - 1) return m_table_blks[socket][0];
        if (logical == m_dev_blocks - 2) return m_table_blks[socket][1];
        return kNoBlock;
    }

    // Pages

    bool IsBbtPage(uint32_t page) const { return page >= kFirstBbtPage && page - kFirstBbtPage < BbtPages(); }

    PageData TablePage(uint32_t blk, uint32_t page, ConstBytes image) {
        if (page != kNextReplPage && page != kBitMaskPage && !IsBbtPage(page)) return PageData::Common(image);
        if (page == kBitMaskPage) DebugPrint("Make BitMaskTable : blk = %d, page = %d\n", blk, page);
        if (IsBbtPage(page)) DebugPrint("Make BadBlkTable : blk = %d, page = %d\n", blk, page);

        PageData data = PageData::ForEachSocket({});
        for (const uint32_t socket : kSockets) {
            if (!m_served[socket]) continue;
            const Bytes built = m_page_buf.CopyOf(image, socket);
            BBMgr_SwapEndian(built);
            WriteTableBytes(socket, page, built);
            if (HasSpareCode())
                UpdateECCLargeBlk(built.first(m_mainarea_sz_bytes), built.subspan(m_mainarea_sz_bytes));
            BBMgr_SwapEndian(built);
            data.Set(socket, built);
        }
        return data;
    }

    void WriteTableBytes(uint32_t socket, uint32_t page, Bytes built) {
        if (page == kNextReplPage) {
            kNextRepl.Put(built, m_next_repl[socket]);
        } else if (page == kBitMaskPage) {
            PutBytes(built, 0, m_bit_mask.Page(socket));
        } else {
            WriteBbtSlice(socket, page - kFirstBbtPage, built);
        }
    }

    void WriteBbtSlice(uint32_t socket, uint32_t k, Bytes built) {
        const uint64_t first = uint64_t{k} * BbtPageBytes();
        const uint64_t count = std::min<uint64_t>(BbtPageBytes(), m_usBBTSize - first);
        PutBytes(built, 0, ConstSlice(m_bbt_list.Page(socket), first, count));
    }

    uint32_t m_usBBTSize = 0;
    uint32_t m_usBitMaskSize = 0;
    uint32_t m_rba_start = 0;
    uint32_t m_rba_size = 0;
    uint32_t m_uba_start = 0;
    uint32_t m_user_blocks = 0;
    PerSocket<uint32_t> m_next_repl{};
    PerSocket<std::array<uint32_t, kTableBlocks>> m_table_blks{};
    PerSocket<bool> m_served{};  // its tables are built
    SocketPages m_bbt_list;
    SocketPages m_bit_mask;
    SocketPages m_page_buf;
};

const RegisterScheme<BBMgr_MTK_WSP, 0x94> registration("WSP NAND Training");

}  // namespace
