// Generic partitions, and in page 0 of the device's last two blocks the socket's bad-block table for
// the boot loader, whose NAND controller sees a page as a run of chunks. The rest of those two blocks
// is blank. The loader looks for the table in the last four blocks, so all of them must be good.
#include <algorithm>

#include "bbm/Bbt2BitPage.h"
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/ecc/ReedSolomon.h"
#include "bbm/partition/BBMgr_GenericMPF.h"

namespace {

constexpr uint32_t kTableBlocks = 2;
constexpr uint32_t kTableAreaBlocks = 4;

// A table's type is its distance from the end of the device.
constexpr uint32_t kMainTable = 1;
constexpr uint32_t kMirrorTable = 2;

// The table page is built flat, main area first, and then cut into chunks. The entries run through
// the main area; of each sector's 16 spare bytes:
//
//   0 to 3    "Bbt0" in the last block, "1tbB" in the one before; first sector only
//   4         the version; first sector only
//   7 to 15   Reed-Solomon parity of the sector and spare bytes 0 to 6
constexpr U8 kVersion{4};
constexpr uint32_t kParityAt = ecc::kNfcCoveredBytes - kSectorBytes;

// Chunks put data where the factory mark was, so a programmed block is bad only if, in page 0, these
// bytes are all marked: two of the first chunk's spare bytes, and the factory's own.
constexpr std::array<uint32_t, 3> kMarkBytes{512, 517, 2048};

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
public:
    using BBMgr_GenericMPF::BBMgr_GenericMPF;
    using BBMgr_GenericMPF::BlockNumTranslate;

    void Initialize() override {
        constexpr const char* kNoMemory = "Not Enough Available memory.";
        m_blank_page = {m_page_sz_bytes, kErased, {ERR_ALG_CONFIG, 75, kNoMemory}};
        m_tbl_buf = SocketPages(m_page_sz_bytes, 1, {ERR_ALG_CONFIG, 75, kNoMemory});
        m_bb_info = {m_dev_blocks, 0, {ERR_ALG_CONFIG, 92, kNoMemory}};
        BBMgr_GenericMPF::Initialize();
        CheckGeometry();
        for (uint32_t block = m_dev_blocks - kTableBlocks; block < m_dev_blocks; ++block) {
            SelectBlocks(block, block + 1);
            Host().BlockSelApply();
        }
    }

    SocketBlocks BlockNumTranslate(uint32_t logical) override {
        return IsTableBlock(logical) ? OnAllSockets(logical) : BBMgr_GenericMPF::BlockNumTranslate(logical);
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        if (!IsTableBlock(blk)) return BBMgr_GenericMPF::PageDataGet(blk, page, img);
        if (page != 0) return GetBlankPage();
        const PageData tables = GetBBTable(m_dev_blocks - blk);
        for (const uint32_t socket : kSockets) InsertECCInPage(m_tbl_buf.Page(socket));
        return tables;
    }

    bool BadBlocksReadNotify() override {
        const bool refused = BBMgr_GenericMPF::BadBlocksReadNotify();
        for (const uint32_t socket : kSockets) CheckTableArea(socket);
        return refused;
    }

    // Reading the marks of a programmed device

    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    void BB_InitialHandleBBMark() override { m_bb_info.Fill(0); }
    uint32_t BB_MarkGetNumPages(uint32_t /*blk*/) override { return 1; }

    uint32_t BB_MarkQueryPage(uint32_t i, uint32_t /*blk*/, std::span<uint16_t> expected,
                              std::span<uint16_t> ignored) override {
        const bool wide = m_dev_word_size == 2;
        std::ranges::fill(expected, wide ? 0xFFFF : 0x00FF);
        std::ranges::fill(ignored, wide ? 0xFFFF : 0x00FF);
        for (const uint32_t byte : kMarkBytes) {
            // A word's high byte comes first in the page.
            const uint16_t other_byte = byte % 2 == 0 ? 0x00FF : 0xFF00;
            if (WordOf(byte) < ignored.size()) ignored[WordOf(byte)] = wide ? other_byte : 0;
        }
        return i;
    }

    // A small page is judged by the mark bytes that it has.
    uint32_t BB_MarkAnalyzePageResult(uint32_t /*i*/, uint32_t blk,
                                      std::span<const uint16_t> differing) override {
        SocketMask marked = kAllSockets;
        for (const uint32_t byte : kMarkBytes) {
            if (WordOf(byte) < differing.size()) marked &= differing[WordOf(byte)];
        }
        m_bb_info[blk] = marked;
        return 0;
    }

    bool BB_GetBadBlockInfo(Bytes table) override {
        PutBytes(table, 0, m_bb_info);
        return true;
    }

    // The pages of the table blocks

    virtual PageData GetBlankPage() { return PageData::Common(m_blank_page); }

    virtual PageData GetBBTable(uint32_t type) {
        for (const uint32_t socket : kSockets)
            GenerateBBTable(type, m_tbl_buf.Page(socket), m_bad_blk_list[socket]);
        return m_tbl_buf.Data();
    }

    virtual void GenerateBBTable(uint32_t type, Bytes page, BadBlockList bad) {
        FillBytes(page, kErased);
        Bbt2BitPage::MarkBadBlocks(page.first(m_mainarea_sz_bytes), bad);
        if (type == kMainTable) PutText(SpareOf(page, 0), 0, Bbt2BitPage::kMainSignature);
        if (type == kMirrorTable) PutText(SpareOf(page, 0), 0, Bbt2BitPage::kMirrorSignature);
        kVersion.Put(SpareOf(page, 0), Bbt2BitPage::kVersion);
    }

    virtual void InsertECCInPage(Bytes page) {
        std::array<uint8_t, kChunkBytes> bytes{};
        const Chunk chunk(bytes, 0);
        for (uint32_t sector = 0; sector < Sectors(); ++sector) {
            PopulateSubPageBuffer(sector, page, chunk.whole);
            ecc::calc_ecc(chunk.whole, chunk.spare);
            CopyECCToPageBuffer(sector, page, chunk.spare);
        }
        RearrangePageBuffer(page);
    }

    virtual void PopulateSubPageBuffer(uint32_t sector, Bytes page, Bytes out) {
        PutBytes(out, 0, Sector(page, sector));
        PutBytes(out, kSectorBytes, SpareOf(page, sector).first(kParityAt));
    }

    virtual void CopyECCToPageBuffer(uint32_t sector, Bytes page, ConstBytes spare) {
        PutBytes(SpareOf(page, sector), kParityAt, spare.subspan(kParityAt));
    }

    // Each sector's spare bytes in turn move down to just behind it.
    virtual void RearrangePageBuffer(Bytes page) {
        for (uint32_t sector = 0; sector < Sectors(); ++sector) {
            const Bytes spare = SpareOf(page, sector);
            std::rotate(Chunk(page, sector).spare.data(), spare.data(), spare.data() + spare.size());
        }
    }

private:
    void CheckGeometry() const {
        if (m_dev_blocks / Bbt2BitPage::kBlocksPerByte > m_mainarea_sz_bytes)
            Raise(ERR_ALG_CONFIG, 120,
                  "Bad block manager does not support creating tables larger than 1 page.");
        if (m_dev_blocks < kTableBlocks) {
            Raise(ERR_ALG_CONFIG, __LINE__, "The device has %u blocks; the tables need %u", m_dev_blocks,
                  kTableBlocks);
        }
        if (m_mainarea_sz_bytes % kSectorBytes != 0 || m_spare_sz_bytes < Sectors() * kChunkSpareBytes) {
            Raise(ERR_ALG_CONFIG, __LINE__, "Pages have %u + %u bytes; the table needs sectors of 512 + 16",
                  m_mainarea_sz_bytes, m_spare_sz_bytes);
        }
    }

    // The host's answer does not stop the power-up.
    void CheckTableArea(uint32_t socket) const {
        for (const BadBlkTable& bad : m_bad_blk_list[socket]) {
            if (bad.blk + kTableAreaBlocks < m_dev_blocks) continue;
            ReportSocket(socket, {.op = AlgorithmTypes::BBDETECT, .data = 0},
                         "Device failed due to bad block in table area: skt:%d blkNum:%d", socket, bad.blk);
            return;
        }
    }

    // A bad table block is CheckTableArea's to report.
    uint32_t PlaceToCheck(uint32_t socket, uint32_t logical) override {
        if (IsTableBlock(logical) && IsListed(m_bad_blk_list[socket], logical)) return kNoBlock;
        return BBMgr_GenericMPF::PlaceToCheck(socket, logical);
    }

    bool IsTableBlock(uint32_t block) const { return block >= m_dev_blocks - kTableBlocks; }
    uint32_t WordOf(uint32_t byte) const { return byte / m_dev_word_size; }
    uint32_t Sectors() const { return m_mainarea_sz_bytes / kSectorBytes; }
    Bytes SpareOf(Bytes flat_page, uint32_t sector) const {
        return Slice(flat_page, m_mainarea_sz_bytes + sector * kChunkSpareBytes, kChunkSpareBytes);
    }

    HostBuffer<uint8_t> m_blank_page;
    SocketPages m_tbl_buf;
    HostBuffer<uint8_t> m_bb_info;  // for each block, the sockets on which it is marked
};

const RegisterScheme<BBMgr_MPF_Uboot, 0xB8> registration("Multiple Partition Uboot");

}  // namespace
