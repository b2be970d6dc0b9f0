// Plain skipping, and two copies of the socket's own bad-block table: copy 0 in the highest good block,
// copy 1 in the next good block below. A copy is the first two pages of its block, a header and a map.
#include "bbm/Bbt2BitPage.h"
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/bootarea/LayoutLimits.h"
#include "bbm/bootarea/SkipWithTopBlocks.h"
#include "bbm/ecc/Hamming.h"

namespace {

using namespace layout_limits;

constexpr uint32_t kMainWords = 2048;
constexpr uint32_t kMarkOffset = 48;  // clear of the codes
constexpr uint32_t kLeastWorkSpace = 0x8400;

constexpr uint32_t kCopies = 2;
enum PageOfCopy : uint32_t { kHeaderPage, kMapPage, kPagesPerCopy };

// The header page. Bus width makes no difference to either page.
//
//   0        "BBT", 0
//   8        the number of the copy
//   12       512
//   16       the number of bad blocks
//   others   0x00 up to byte 63, then 0xFF
constexpr std::string_view kSignature = "BBT";
constexpr Le32 kCopyNumber{8};
constexpr Le32 kSectorSize{12};
constexpr Le32 kBadCount{16};
constexpr uint32_t kHeaderBytes = 64;

// The map page is the two-bit table, in which the last two blocks of the device read as reserved even
// when they are bad and the copies lie lower.
constexpr uint32_t kReserved = 0b10;

// The spare area of both starts with eight codes, each over the first 256 bytes of an eighth of the
// main area.
constexpr Le16 kCodes{0};
constexpr uint32_t kNumCodes = 8;
constexpr uint32_t kBytesPerCode = 256;

class BBMgr_SG_BBT : public SkipWithTopBlocks {
public:
    BBMgr_SG_BBT(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : SkipWithTopBlocks(params, bb_mark_offset) {
        if (m_page_size != kMainWords) Raise(ERR_ALG_CONFIG, __LINE__, "Not supported NAND GEOMETRY ");
        m_bb_mark_offset = kMarkOffset;
    }
    ~BBMgr_SG_BBT() override { DebugPrint("BBMgr_SG_BBT: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        CheckGeometry();
        m_blk_map = BlockMaps(m_dev_blocks, {ERR_ALG_CONFIG});

        DeselectBlocks(m_dev_blocks - m_blk_bad_max, m_dev_blocks - kCopies);
        SelectBlocks(m_dev_blocks - kCopies, m_dev_blocks);
        Host().BlockSelApply();
        RequireImageReachesSelection(m_img_blocks, m_dev_blocks);

        if (WholeWorkSpace().size() < kLeastWorkSpace)
            Raise(ERR_WORKSPACE_SIZE, __LINE__, "Work Space not large enough, check Database !!!");
        m_workspace = WorkSpace(uint64_t{kNumSockets} * kCopies * kPagesPerCopy * m_page_sz_bytes);
    }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        MapBlocks(kCopies);
        for (const uint32_t socket : kSockets) BuildCopies(socket);
        return RefuseCrowdedSockets();
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        const uint32_t copy = m_dev_blocks - 1 - blk;
        if (copy >= kCopies || page >= kPagesPerCopy) return BadBlockMgr::PageDataGet(blk, page, img);
        PageData data;
        for (const uint32_t socket : kSockets) data.Set(socket, TablePage(socket, copy, page));
        return data;
    }

    // For work on the pages where they lie in the work space; offsets count from its start.
    static uint32_t SwapDWORD(uint32_t value, bool swap) {
        return swap ? (value >> 24 | (value >> 8 & 0xFF00) | (value << 8 & 0xFF0000) | value << 24) : value;
    }
    void PutWordIntoWorkspace(uint32_t value, uint32_t offset) const { Le32{offset}.Put(m_workspace, value); }
    // In the map that starts at `offset`, and in the other copy's map, two pages further on.
    void SetMarkerInBBT0_and_BBT1(uint8_t mark, uint32_t block, uint32_t offset) const {
        const uint64_t at = uint64_t{offset} + block / Bbt2BitPage::kBlocksPerByte;
        const Bytes byte = Slice(m_workspace, at, 1);
        Bbt2BitPage::SetEntry(byte, block % Bbt2BitPage::kBlocksPerByte, mark);
        PutBytes(Slice(m_workspace, at + uint64_t{kPagesPerCopy} * m_page_sz_bytes, 1), 0, byte);
    }

private:
    void CheckGeometry() const {
        RequireAtLeast("The number of blocks", m_dev_blocks, kCopies);
        RequireAtMost("The number of blocks", m_dev_blocks,
                      m_mainarea_sz_bytes * Bbt2BitPage::kBlocksPerByte);
        RequireAtLeast("The number of pages in a block", m_pages_per_blk, kPagesPerCopy);
    }

    Bytes TablePage(uint32_t socket, uint32_t copy, uint32_t page) const {
        const uint32_t index = (socket * kCopies + copy) * kPagesPerCopy + page;
        return Slice(m_workspace, index * m_page_sz_bytes, m_page_sz_bytes);
    }

    void BuildCopies(uint32_t socket) const {
        const BadBlockList bad = m_bad_blk_list[socket];
        for (uint32_t copy = 0; copy < kCopies; ++copy) {
            BuildHeader(TablePage(socket, copy, kHeaderPage), copy, bad.size());
            BuildMap(TablePage(socket, copy, kMapPage), bad);
        }
    }

    void BuildHeader(Bytes page, uint32_t copy, uint32_t bad_blocks) const {
        FillBytes(page, kErased);
        FillBytes(page.first(kHeaderBytes), 0x00);
        PutText(page, 0, kSignature);
        kCopyNumber.Put(page, copy);
        kSectorSize.Put(page, kSectorBytes);
        kBadCount.Put(page, bad_blocks);
        PutCodes(page);
    }

    void BuildMap(Bytes page, BadBlockList bad) const {
        FillBytes(page, kErased);
        Bbt2BitPage::MarkBadBlocks(page, bad);
        for (uint32_t block = m_dev_blocks - kCopies; block < m_dev_blocks; ++block)
            Bbt2BitPage::SetEntry(page, block, kReserved);
        PutCodes(page);
    }

    void PutCodes(Bytes page) const {
        const Bytes spare = page.subspan(m_mainarea_sz_bytes);
        for (uint32_t m = 0; m < kNumCodes; ++m) {
            const Bytes covered = Slice(page, m * (m_mainarea_sz_bytes / kNumCodes), kBytesPerCode);
            kCodes.At(m).Put(spare, ecc::NAND_m_Ecc1Calculate(covered));
        }
    }

    Bytes m_workspace;
};

const RegisterScheme<BBMgr_SG_BBT, 0xE3> registration("Skip_SG_BBT");

}  // namespace
