// Up to 16 partitions in any order, bad blocks skipped inside each. From the start of the last partition
// in use upward, page 0 of every block is the socket's own bad-block table. Bad blocks are filled with
// zeros.
#include <algorithm>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/Bbt2BitPage.h"
#include "bbm/HostServices.h"
#include "bbm/Partitions.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/bootarea/LayoutLimits.h"
#include "bbm/ecc/ReedSolomon.h"

namespace {

using namespace layout_limits;

// The table page is one chunk, and 0xFF wherever nothing is listed.
//
//   0     the two-bit table
//   512   "Bbt0", the version and 0xFF; only these three pairs are exchanged on a 16-bit device
//   519   the parity of all before
constexpr U8 kVersionInSpare{4};
constexpr uint32_t kSignatureBytes = 6;

class BBMgr_NFC_GMPF_LinBBT : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BlockNumTranslate;

    BBMgr_NFC_GMPF_LinBBT(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : BBMgr_Qualcomm(params, bb_mark_offset) {
        if (m_dev_word_size != 1 && m_dev_word_size != 2)
            Raise(ERR_ALG_CONFIG, __LINE__, "device data width specified niether 16 nor 8!?");
        m_bbmark_codes = MarkCodesAt(WholeWordAndCode(m_dev_word_size), {0, SecondMarkPosition()});
    }
    ~BBMgr_NFC_GMPF_LinBBT() override { DebugPrint("BBMgr_NFC_GMPF_LinBBT: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        m_partitions = ReadQmpPartitions(m_dev_blocks, __LINE__, __LINE__);
        for (const Partition& partition : m_partitions) CheckPartition(partition);
        m_table_blk = FindTableBlock();
        SelectOnlyData(m_partitions, m_dev_blocks);
        CheckGeometry();

        const OutOfMemory failure{ERR_ALG_CONFIG, __LINE__, "No Enough memory allocated\n"};
        m_blk_map = BlockMaps(m_dev_blocks, failure);
        m_bbt_page = SocketPages(m_page_sz_bytes, 1, failure);
    }

    SocketBlocks BlockNumTranslate(uint32_t logical, uint32_t /*start*/) override {
        // Only the data blocks are programmed. A read visits every block, and the others have no
        // place: a block outside every partition has none, and the reserve that follows the data runs
        // on into the next partition, or past the device, on a socket with bad blocks. Their image bytes
        // stay as they are.
        if (!IsDataBlock(m_partitions, logical)) return OnAllSockets(kNoBlock);
        const SocketBlocks phys = m_blk_map.Translate(logical);
        for (const uint32_t socket : kSockets) {
            if (phys[socket] >= m_dev_blocks && TakesPart(socket))
                RaisePastDevice(__LINE__, socket, logical, phys[socket], m_dev_blocks);
        }
        return phys;
    }

    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
            RaiseOutsideLayout(__LINE__, blk, page, NumBlocksProgGet(), m_pages_per_blk);
        const PageData image_page = BadBlockMgr::PageDataGet(blk, page, img);
        if (blk < m_table_blk || page != 0) return image_page;
        DebugPrint("\n Location of BBT is Block# %d; page %d\n", blk, page);
        return m_bbt_page.Data();
    }

    bool BadBlocksReadNotify() override {
        DebugPrint("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        DebugPrint("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n");
        for (const uint32_t socket : kSockets) BuildTablePage(socket);
        DebugPrint("\nCall:  BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
        MapBlocks();
        // Partitions may overlap, and data that is longer than its partition has no place at all.
        return RefuseMisplacedSockets([&](uint32_t socket, uint32_t logical) {
            return std::min(m_blk_map.Get(socket, logical), m_dev_blocks);
        });
    }

    bool FillBadBlocksWithZeros() override { return true; }
    bool HasSpecialBBmark() override { return true; }
    const BBmark_code_list* GetSpecialBBmark() override { return &m_bbmark_codes; }

private:
    // A block is bad when both this word of the spare area and word 0 are marked.
    uint32_t SecondMarkPosition() const { return m_dev_word_size == 1 ? 53 : 5; }

    void CheckPartition(const Partition& partition) const {
        if (!partition.IsPartitionUsed()) return;
        if (partition.start > m_dev_blocks)
            Raise(ERR_ALG_CONFIG, __LINE__, "Partition Start Address is invalid value.");
        if (partition.length > m_dev_blocks - partition.start)
            Raise(ERR_ALG_CONFIG, __LINE__, "Partition Length is invalid value.");
    }

    // Partition 1 never holds the table, so a job with no other has none.
    uint32_t FindTableBlock() const {
        const auto last =
            std::find_if(m_partitions.rbegin(), m_partitions.rend(),
                         [](const Partition& partition) { return partition.IsPartitionUsed(); });
        if (last == m_partitions.rend())
            Raise(ERR_ALG_CONFIG, __LINE__, "No partition is in use; this scheme needs at least 1");
        return last->start == m_partitions[0].start ? m_dev_blocks : last->start;
    }

    void CheckGeometry() const {
        // Behind the page a device reads all ones, so every block would pass for good.
        RequireAtLeast("The number of spare words", m_spare_size, SecondMarkPosition() + 1);
        RequireAtLeast("The number of bytes in a page", m_page_sz_bytes, kChunkBytes);
        RequireImageReachesSelection(m_img_blocks, m_dev_blocks);
        if (m_table_blk < m_dev_blocks)
            RequireAtMost("The number of blocks", m_dev_blocks, Bbt2BitPage::kBlocksPerSector);
    }

    void BuildTablePage(uint32_t socket) {
        const Chunk chunk(m_bbt_page.Erased(socket), 0);
        Bbt2BitPage::MarkBadBlocks(chunk.data, m_bad_blk_list[socket]);
        PutText(chunk.spare, 0, Bbt2BitPage::kMainSignature);
        kVersionInSpare.Put(chunk.spare, Bbt2BitPage::kVersion);
        BBMgr_SwapEndian(chunk.spare, kSignatureBytes);
        ecc::calc_ecc(chunk.whole, chunk.spare);

        DebugPrint("\n ECC for Socket# %d: ", OperatorNumber(socket));
        for (const uint8_t byte : chunk.whole.subspan(ecc::kNfcCoveredBytes)) DebugPrint("%02X ", byte);
        DebugPrint("\n");
    }

    void MapBlocks() {
        DebugPrint("BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
        MapPartitions(m_blk_map, m_bad_blk_list, m_partitions, m_dev_blocks, __LINE__);
    }

    Partitions m_partitions;
    BlockMaps m_blk_map;
    BBmark_code_list m_bbmark_codes;
    uint32_t m_table_blk = 0;
    SocketPages m_bbt_page;
};

const RegisterScheme<BBMgr_NFC_GMPF_LinBBT, 0xA0> registration("Multi-Partition w NFC an BBT");

}  // namespace
