// The image starts with a header page, so every device page receives the image page behind its own.
// The highest good block is the table block: the header in page 0, then a slot for every device block.
// Bad blocks are replaced by the good blocks below the table block, from the top downward.
#include <algorithm>
#include <utility>

#include "bbm/Fields.h"
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/SocketBuffers.h"
#include "bbm/bootarea/TableLimits.h"
#include "bbm/ecc/Hamming.h"

namespace {

// The table, from page 1 of the table block: 16-bit slots, low byte first, that run through the main
// areas only.
//
//   slot 0      the count: every bad block, and those passed on the way down from the top once more
//   slot 1 + j  the replacement of block j, FF FF for a good block
//
// A page whose slots are all used gets the header's spare area, with a code of its first 512 bytes at
// spare byte 8. The last page keeps a blank one.
namespace BBFITable {

constexpr Le16 kSlots{0};
constexpr Le16 kCount = kSlots;
constexpr uint32_t kKeepsItsNumber = 0xFFFF;
constexpr uint32_t kCodeOffset = 8;
constexpr uint32_t kCodeBytes = 3;

}  // namespace BBFITable

constexpr uint32_t kMarkOffset = 2;

class BBMgr_SamMS : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_SamMS() override { DebugPrint("BBMgr_SamMS: dtor\n"); }

    void Initialize() override {
        CheckPagesHoldTable();
        CheckImageReachesTable();
        m_pHeaderPage = {m_page_sz_bytes, kErased};
        m_pNextPage = {m_page_sz_bytes, kErased};
        ReadImage(0, m_pHeaderPage);
        m_pBBFI = SocketPages(m_page_sz_bytes, m_pages_per_blk - 1);
        BadBlockMgr::Initialize();
    }

    SocketBlocks BlockNumTranslate(uint32_t logical) override {
        if (logical == TableLogicalBlock()) return m_dwTableBlk;
        SocketBlocks phys{};
        for (const uint32_t socket : kSockets) {
            const uint32_t slot = GetPointerToBlockInBBFI(logical).Get(m_pBBFI.All(socket));
            phys[socket] = slot == BBFITable::kKeepsItsNumber ? logical : slot;
        }
        return phys;
    }

    uint32_t NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        bool refused = false;
        for (const uint32_t socket : kSockets) {
            if (BuildTable(socket) < m_blk_bad_max) continue;
            refused |=
                ReportSocket(socket, "Number of bad blocks exceeds maximum on dut%d", OperatorNumber(socket));
        }
        return refused;
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        if (blk != TableLogicalBlock()) return PageData::Common(ImagePageBehind(blk, page, img));
        if (page == 0) return PageData::ForEachSocket(OnAllSockets<ConstBytes>(m_pHeaderPage));
        return m_pBBFI.Data(page - 1);
    }

    // Each page goes back to the image page it was taken from. The last page of a block belongs to
    // the next block, which may lie in the next window: it waits here until that window comes.
    Bytes PageDataGetRead(uint32_t blk, uint32_t page, ImagePageInfo& img) override {
        // It waits for the very next page only: a read that ended early leaves nothing behind.
        if (std::exchange(m_carried_for, kNoBlock) == blk && page == 0)
            PutBytes(ImagePageToRead(blk, 0, img), 0, m_pNextPage);
        if (blk == TableLogicalBlock()) {
            // Its own table is no page of the image; the header is the image's first.
            return page == 0 && img.first_blk == 0 ? ImagePageToRead(0, 0, img) : Bytes{};
        }
        if (page + 1 < m_pages_per_blk) return ImagePageToRead(blk, page + 1, img);
        if (blk + 1 < img.first_blk + img.num_blks) return ImagePageToRead(blk + 1, 0, img);
        m_carried_for = blk + 1;
        return m_pNextPage;
    }

private:
    uint32_t TableLogicalBlock() const { return m_dev_blocks - m_blk_bad_max - 1; }

    Bytes ImagePageToRead(uint32_t blk, uint32_t page, ImagePageInfo& img) {
        return BadBlockMgr::PageDataGetRead(blk, page, img);
    }

    void CheckPagesHoldTable() const {
        if (m_data_width != 16) {
            Raise(ERR_ALG_CONFIG, __LINE__, "The bus has %u bits; the table is laid out for 16-bit devices",
                  m_data_width);
        }
        table_limits::RequireBlocksAtMost(m_dev_blocks, table_limits::kMostBlocks, __LINE__);
        table_limits::RequireSpareBytes(m_spare_sz_bytes, BBFITable::kCodeOffset + BBFITable::kCodeBytes,
                                        __LINE__);
        const uint32_t table_pages = m_dev_blocks / m_page_size + 1;
        table_limits::RequirePagesPerBlock(m_pages_per_blk, 1 + table_pages, __LINE__);
    }

    void CheckImageReachesTable() const {
        if (m_blk_bad_max >= m_dev_blocks) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "%u bad blocks are allowed; it must be fewer than the device's %u", m_blk_bad_max,
                  m_dev_blocks);
        }
        if (m_img_blocks <= TableLogicalBlock()) {
            Raise(ERR_ALG_CONFIG, __LINE__, "The image has %u blocks; header and table need at least %u",
                  m_img_blocks, TableLogicalBlock() + 1);
        }
    }

    ConstBytes ImagePageBehind(uint32_t blk, uint32_t page, const ImagePageInfo& img) {
        if (page + 1 < m_pages_per_blk) return ImagePage(blk, page + 1, img);
        if (blk + 1 < img.first_blk + img.num_blks) return ImagePage(blk + 1, 0, img);
        ReadImage(ImageOffset(blk + 1), m_pNextPage);
        return m_pNextPage;
    }

    // The block's slot within a socket's table.
    Le16 GetPointerToBlockInBBFI(uint32_t block) const {
        const uint32_t slot = block + 1;
        return BBFITable::kSlots.At(slot + slot / m_page_size * m_spare_size);
    }

    // Answers the count, which must stay below the most bad blocks allowed.
    uint32_t BuildTable(uint32_t socket) {
        const BadBlockList bad = m_bad_blk_list[socket];
        const Bytes table = m_pBBFI.All(socket);
        FillBytes(table, kErased);
        m_dwTableBlk[socket] = PreviousGoodBlock(bad, m_dev_blocks - 1);
        uint32_t count = m_dev_blocks - 1 - m_dwTableBlk[socket];
        if (count >= m_blk_bad_max) return count;

        uint32_t candidate = m_dwTableBlk[socket] - 1;
        for (const BadBlkTable& entry : bad) {
            for (++count; IsListed(bad, candidate) && count <= m_blk_bad_max; ++count) --candidate;
            GetPointerToBlockInBBFI(entry.blk).Put(table, candidate--);
        }
        const uint32_t full_pages = (1 + m_dev_blocks) / m_page_size;
        for (uint32_t page = 0; page < full_pages; ++page) CloseTablePage(m_pBBFI.Page(socket, page));
        // Only now: devices in the field carry a first code that was taken without the count.
        BBFITable::kCount.Put(table, count);
        return count;
    }

    void CloseTablePage(Bytes page) const {
        PutBytes(page, m_mainarea_sz_bytes, ConstSlice(m_pHeaderPage, m_mainarea_sz_bytes, m_spare_sz_bytes));
        PutBytes(page, m_mainarea_sz_bytes + BBFITable::kCodeOffset, ecc::make_ecc_512(Sector(page, 0)));
    }

    SocketBlocks m_dwTableBlk{};
    SocketPages m_pBBFI;
    HostBuffer<uint8_t> m_pHeaderPage;
    HostBuffer<uint8_t> m_pNextPage;
    uint32_t m_carried_for = kNoBlock;  // the block whose first image page a read holds in m_pNextPage
};

const RegisterScheme<BBMgr_SamMS, 0x10, kMarkOffset> registration("Samsung Windows CE style");

}  // namespace
