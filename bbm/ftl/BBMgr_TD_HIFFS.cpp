// The HIFFS file system. The top of the device is reserved: as many blocks as may be bad, and two more.
// Its two lowest good blocks hold a map sector in page 0, and the others, from the top down, replace the
// bad blocks below the reserve. Every other block keeps its number.
#include <algorithm>

#include "bbm/Fields.h"
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/SocketBuffers.h"

namespace {

constexpr uint32_t kMostBadBlocks = 120;
constexpr uint32_t kMapBlocks = 2;

// The map sector, in the same order on either bus.
//
//   0     0E C7 B3 5D
//   4     copy number: 1 in the lower map block, 0 in the upper
//   5     seven zeros
//   12    for each reserved block, 32 bits: the block it replaces, or its role; then 0xFF
//   492   sixteen zeros, less the slots of a 121st and 122nd reserved block
//   508   the sum of the 127 words before it
constexpr Be32 kSignature{0};
constexpr U8 kCopyNumber{4};
constexpr Le32 kSlots{12};
constexpr uint32_t kTailOffset = 492;
constexpr Le32 kSum{508};
constexpr uint32_t kSignatureMagic = 0x0EC7B35D;
constexpr uint32_t kFreeBlock = 0xFFFFFF;
constexpr uint32_t kMapBlock = 0xFFFFFC;
constexpr uint32_t kBadBlock = 0xFFFFF9;

void HiffsMapSector(Bytes sector, uint32_t copy, std::span<const uint32_t> slots) {
    FillBytes(sector.first(kSlots.offset), 0);
    FillBytes(sector.subspan(kTailOffset), 0);
    kSignature.Put(sector, kSignatureMagic);
    kCopyNumber.Put(sector, copy);
    for (uint32_t k = 0; k < slots.size(); ++k) kSlots.At(k).Put(sector, slots[k]);

    uint32_t sum = 0;
    for (Le32 word{0}; word.offset < kSum.offset; word = word.At(1)) sum += word.Get(sector);
    kSum.Put(sector, sum);
}

void PrintBlocks(const char* name, const SocketBlocks& blocks) {
    DebugPrint("%s[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", name, blocks[0], blocks[1], blocks[2], blocks[3]);
}

class BBMgr_TD_HIFFS : public BadBlockMgr {
public:
    BBMgr_TD_HIFFS(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : BadBlockMgr(params, bb_mark_offset) {
        DebugPrint("BBMgr_TD_HIFFS: ctor\n");
    }
    ~BBMgr_TD_HIFFS() override { DebugPrint("BBMgr_TD_HIFFS: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        DebugPrint("BBMgr_TD_HIFFS::Initialize()\n");
        m_map_pages = SocketPages(m_page_sz_bytes, kMapBlocks);
        CheckLayout();

        m_Map_LogBlk_2 = NumBlocksProgGet() - ReservedBlocks();
        m_Map_LogBlk_1 = m_Map_LogBlk_2 + 1;
        Post(
            "The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and there should be "
            "empty in your data file\n",
            m_Map_LogBlk_1, m_Map_LogBlk_2);
        m_RsvStartBlk = m_dev_blocks - ReservedBlocks();
        SelectBlocks(m_Map_LogBlk_2, m_Map_LogBlk_2 + kMapBlocks);
        m_api_p->BlockSelApply();
    }

    uint32_t NumBlocksProgGet() override { return std::min(m_dev_blocks, m_img_blocks); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Or a bad block in the reserve would fail the blank check.
    bool BBMDisturbBlankCheck() override { return true; }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        m_Map_PhyBlk_1 = BlockNumTranslate_Skip(m_RsvStartBlk + 1, m_RsvStartBlk);
        m_Map_PhyBlk_2 = BlockNumTranslate_Skip(m_RsvStartBlk, m_RsvStartBlk);
        PrintBlocks("m_Map_PhyBlk_1", m_Map_PhyBlk_1);
        PrintBlocks("m_Map_PhyBlk_2", m_Map_PhyBlk_2);
        for (const uint32_t socket : kSockets) {
            AssignReserve(socket);
            for (const uint32_t copy : {0, 1})
                HiffsMapSector(Sector(m_map_pages.Erased(socket, copy), 0), copy, m_slots[socket]);
        }
        return false;
    }

    SocketBlocks BlockNumTranslate(uint32_t logical) override {
        if (logical == m_Map_LogBlk_1) return m_Map_PhyBlk_1;
        if (logical == m_Map_LogBlk_2) return m_Map_PhyBlk_2;
        SocketBlocks phys{};
        for (const uint32_t socket : kSockets) phys[socket] = PlaceOf(m_bad_blk_list[socket], logical);
        return phys;
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        const PageData image = BadBlockMgr::PageDataGet(blk, page, img);
        if (blk == m_Map_LogBlk_1 || blk == m_Map_LogBlk_2)
            return page == 0 ? m_map_pages.Data(blk == m_Map_LogBlk_1 ? 0 : 1) : image;
        if (blk < m_RsvStartBlk) return image;
        // An image that was just read holds the reserve of one socket, which tells nothing of another's.
        // The blocks that a reserve stands in for are verified in their own places.
        if (m_api_p->CurOpGet() == kOpVerifyAfterRead) return PageData::None();
        return WhereReserveIsFree(image.data[0], blk);
    }

private:
    uint32_t ReservedBlocks() const { return m_blk_bad_max + kMapBlocks; }

    void CheckLayout() {
        if (m_blk_bad_max > kMostBadBlocks) {
            Post("ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n",
                 m_blk_bad_max);
            Raise(ERR_ALG_CONFIG, __LINE__, "Too many bad block allowed");
        }
        if (NumBlocksProgGet() < ReservedBlocks()) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "Device and image share %u blocks; the reserved area needs at least %u", NumBlocksProgGet(),
                  ReservedBlocks());
        }
        if (m_mainarea_sz_bytes < kSectorBytes) {
            Raise(ERR_ALG_CONFIG, __LINE__, "The main area has %u bytes; the map sector needs at least %u",
                  m_mainarea_sz_bytes, kSectorBytes);
        }
    }

    // The replacements cannot reach the map blocks: a list is cut to m_blk_bad_max.
    void AssignReserve(uint32_t socket) {
        std::vector<uint32_t>& slots = m_slots[socket];
        slots.assign(ReservedBlocks(), kFreeBlock);
        slots[m_Map_PhyBlk_1[socket] - m_RsvStartBlk] = kMapBlock;
        slots[m_Map_PhyBlk_2[socket] - m_RsvStartBlk] = kMapBlock;

        ReplacementPool pool(m_bad_blk_list[socket], m_RsvStartBlk, m_dev_blocks,
                             ReplacementPool::From::kTop);
        for (BadBlkTable& entry : m_bad_blk_list[socket]) {
            const bool reserved = entry.blk >= m_RsvStartBlk;
            entry.info = reserved ? entry.blk : pool.Take();
            slots[entry.info - m_RsvStartBlk] = reserved ? kBadBlock : entry.blk;
        }
    }

    // A bad block in the reserve is its own replacement, but an erase would wipe its mark.
    uint32_t PlaceOf(BadBlockList bad, uint32_t logical) const {
        const uint32_t block = ReplacementOf(bad, logical);
        return m_api_p->CurOpGet() == AlgorithmTypes::ERASE && IsListed(bad, block) ? kNoBlock : block;
    }

    // The image may reach into the reserve. A socket that has another use for the block sits it out,
    // and fails if data is lost that way.
    PageData WhereReserveIsFree(ConstBytes page, uint32_t blk) const {
        PageData data = PageData::Common(page);
        for (const uint32_t socket : kSockets) {
            if (m_slots[socket].empty() || m_slots[socket][blk - m_RsvStartBlk] == kFreeBlock) continue;
            data.LeaveOut(socket);
            if (!TakesPart(socket) || IsBlank(page)) continue;
            ReportSocket(socket, "Skt%u: image block %u holds data, but that reserved block is bad or in use",
                         OperatorNumber(socket), blk);
        }
        return data;
    }

    uint32_t m_Map_LogBlk_1 = 0;  // carries copy 0
    uint32_t m_Map_LogBlk_2 = 0;  // the block below it; carries copy 1
    uint32_t m_RsvStartBlk = 0;
    SocketBlocks m_Map_PhyBlk_1{};
    SocketBlocks m_Map_PhyBlk_2{};
    PerSocket<std::vector<uint32_t>> m_slots;  // as in the map sector
    SocketPages m_map_pages;                   // by copy number
};

const RegisterScheme<BBMgr_TD_HIFFS, 0xD6> registration("MTK_MTD_MP");

}  // namespace
