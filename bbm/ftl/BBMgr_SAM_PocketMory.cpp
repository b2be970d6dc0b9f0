// The PocketMory file system. Each bank has seven partitions:
//
//   1      stays where it is
//   2      the table of contents; its first block moves to the first good one
//   3      pairs of good blocks, in the first bank only
//   4, 7   data; a bad block is replaced from partition 6
//   5      page 0 of one block gets the bank's context, which lists the replacements
//   6      the reserved area
//
// Page 126 of a bank's first block tells which context blocks are good. Blank image pages are left out.
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/ftl/PocketMoryPages.h"

namespace {

using namespace pocketmory;

constexpr uint32_t kStatusPage = 126;
constexpr uint32_t kContextPage = 0;

class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
public:
    BBMgr_SAMSUNG_Pocketmory(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : BadBlockMgr(params, bb_mark_offset) {
        DebugPrint("BBMgr_SAMSUNG_Pocketmory: ctor\n");
    }
    ~BBMgr_SAMSUNG_Pocketmory() override { DebugPrint("BBMgr_SAMSUNG_Pocketmory: dtor\n"); }

    void Initialize() override {
        DebugPrint("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
        BadBlockMgr::Initialize();
        m_layout = Layout::FromSettings(m_dev_blocks, m_img_blocks);
        DebugPrint("m_dwTotBankNum = %d\n", m_layout.banks);
        CheckPageSize(m_mainarea_sz_bytes, m_spare_sz_bytes);
        LeaveOutPadding();
        m_pBlkMap = BlockMaps(m_dev_blocks);
        m_supplied_by = BlockMaps(m_dev_blocks);
        m_owner = BlockMaps(m_dev_blocks);
        m_pPageBuf = SocketPages(m_page_sz_bytes);
        m_pVFLCxt = SocketPages(VFLCxt::kBytes, m_layout.banks);
    }

    // A block that belongs to no bank lies past the device, where data fails the socket.
    SocketBlocks BlockNumTranslate(uint32_t logical) override {
        SocketBlocks phys = m_pBlkMap.Translate(logical);
        for (uint32_t& block : phys) block = std::min(block, m_dev_blocks);
        return phys;
    }

    uint32_t NumBlocksProgGet() override { return m_img_blocks; }
    uint32_t NumBlocksReadGet() override { return m_img_blocks; }

    bool BadBlocksReadNotify() override {
        m_supplied_by.Clear();
        return BadBlockMgr::BadBlocksReadNotify() || CheckSystemBlocks() || MapBlocks();
    }

    // A read brings back only what a program puts there. A block that the map leaves on a bad block, or
    // on one that another block was moved to (a reserved block that replaces a bad one, the first good
    // block of the table of contents), holds nothing of its own: its image bytes stay as they are.
    Bytes PageDataGetRead(uint32_t blk, uint32_t page, ImagePageInfo& img) override {
        for (const uint32_t socket : kSockets) {
            if (TakesPart(socket) && !HoldsItsOwn(socket, blk)) return {};
        }
        return BadBlockMgr::PageDataGetRead(blk, page, img);
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        PageData data = PageContents(blk, page, ImagePage(blk, page, img));
        for (const uint32_t socket : kSockets) {
            if (!data.For(socket).empty() && !ClaimBlock(socket, blk)) data.LeaveOut(socket);
        }
        return data;
    }

private:
    // True for a good block.
    bool CheckInitialBad(uint32_t block, uint32_t socket) const {
        return !IsListed(m_bad_blk_list[socket], block);
    }

    // The program list

    void LeaveOutPadding() const {
        for (uint32_t index = kNumPartitions; index-- > 0;) {
            for (uint32_t bank = 0; bank < m_layout.banks; ++bank) LeaveOutPadding(index, bank);
        }
        for (uint32_t bank = 0; bank < m_layout.banks; ++bank)
            SelectBlocks(ContextBlock(bank), ContextBlock(bank) + 1);
        SelectBlocks(0, 1);
        m_api_p->BlockSelApply();
    }

    // The padding in front of a partition; for the last one, that behind it.
    void LeaveOutPadding(uint32_t index, uint32_t bank) const {
        const Partition& partition = m_layout[index];
        const bool last = index == kSecondData;
        const uint32_t first = last ? partition.DataEnd() : index == 0 ? 0 : m_layout[index - 1].DataEnd();
        const uint64_t end = last ? uint64_t{partition.end} + 1 : partition.start;
        const uint32_t base = m_layout.LogicalStart(bank);
        DebugPrint("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", bank, base + partition.start, index,
                   static_cast<uint32_t>(end - first));
        DeselectBlocks(base + first, std::min<uint64_t>(base + end, m_dev_blocks));
    }

    uint32_t ContextBlock(uint32_t bank) const {
        return m_layout.LogicalStart(bank) + m_layout[kContexts].start;
    }

    // A new set of devices. The checks and the mapping steps answer like ReportSocket.

    VFLCxt Context(uint32_t socket, uint32_t bank) { return VFLCxt(m_pVFLCxt.Page(socket, bank)); }

    bool CheckSystemBlocks() const {
        bool refused = false;
        for (const uint32_t socket : kSockets) {
            for (uint32_t bank = 0; bank < m_layout.banks; ++bank) {
                if (CheckInitialBad(m_layout.PhysicalStart(bank), socket)) continue;
                refused |= ReportSocket(socket, "System block is bad, %d bad block in socket %d \n",
                                        m_layout.PhysicalStart(bank), OperatorNumber(socket));
            }
        }
        return refused;
    }

    bool MapBlocks() {
        m_pBlkMap.Clear();
        m_owner.Clear();
        bool refused = false;
        for (const uint32_t socket : kSockets) {
            refused |= MakeVFLCxtLs(socket);
            refused |= CheckToc(socket);
            refused |= CheckReservedArea(socket);
            for (uint32_t bank = 0; bank < m_layout.banks; ++bank) refused |= MapBank(socket, bank);
        }
        return refused;
    }

    bool MakeVFLCxtLs(uint32_t socket) {
        bool refused = false;
        for (uint32_t bank = 0; bank < m_layout.banks; ++bank) {
            const auto left_over = Context(socket, bank).Build(m_layout, bank, m_bad_blk_list[socket]);
            if (!left_over || !TakesPart(socket)) continue;
            refused |= ReportSocket(socket, "Skt%u: bad block %u does not fit the context of bank %u",
                                    OperatorNumber(socket), *left_over, bank);
        }
        return refused;
    }

    // This check and the next look at the first bank only.
    bool CheckToc(uint32_t socket) const {
        const Partition& toc = m_layout[kToc];
        return CountListed(m_bad_blk_list[socket], toc.start, toc.end) > toc.Reserve() &&
               ReportSocket(socket, "Not enough blocks in TOC on DUT%d \n", OperatorNumber(socket));
    }

    bool CheckReservedArea(uint32_t socket) const {
        const uint32_t needed = std::ranges::count_if(m_bad_blk_list[socket], [&](const BadBlkTable& bad) {
            return m_layout[kFirstData].Holds(bad.blk) || m_layout[kSecondData].Holds(bad.blk);
        });
        if (needed <= m_layout[kReserved].end - m_layout[kReserved].start) return false;
        bool refused = false;
        for (uint32_t bank = 0; bank < m_layout.banks; ++bank) {
            refused |= ReportSocket(socket, "Not enough blocks in VFS reserved area on DUT%d \n",
                                    OperatorNumber(socket));
        }
        return refused;
    }

    // The order matters: partitions 3, 4 and 7 are mapped up to two blocks beyond their length.
    bool MapBank(uint32_t socket, uint32_t bank) {
        for (uint32_t block = 0; block < m_layout.bank_blocks; ++block) Place(socket, bank, block, block);
        PlaceToc(socket, bank);
        if (bank == 0) PlacePairs(socket);
        const bool refused = PlaceData(socket, bank, m_layout[kFirstData]);
        if (const auto index = Context(socket, bank).ChooseContextBlock())
            Place(socket, bank, m_layout[kContexts].start, m_layout[kContexts].start + *index);
        return PlaceData(socket, bank, m_layout[kSecondData]) || refused;
    }

    // False for a block whose map entry is the next bank's, or lies past the map.
    bool BelongsToBank(uint32_t bank, uint32_t block) const {
        const uint32_t end = bank + 1 < m_layout.banks ? m_layout.LogicalStart(bank + 1) : m_dev_blocks;
        return m_layout.LogicalStart(bank) + block < end;
    }

    // Both blocks count from the start of the bank. A block moved to another takes it over from the one
    // that stays in place there.
    void Place(uint32_t socket, uint32_t bank, uint32_t block, uint32_t at) {
        if (!BelongsToBank(bank, block)) return;
        const uint32_t logical = m_layout.LogicalStart(bank) + block;
        const uint32_t physical = m_layout.PhysicalStart(bank) + at;
        m_pBlkMap.Set(socket, logical, physical);
        if (physical >= m_dev_blocks) return;
        if (at != block || m_owner.Get(socket, physical) == kNoBlock) m_owner.Set(socket, physical, logical);
    }

    bool HoldsItsOwn(uint32_t socket, uint32_t logical) const {
        const uint32_t physical = m_pBlkMap.Get(socket, logical);
        return physical >= m_dev_blocks ||
               (CheckInitialBad(physical, socket) && m_owner.Get(socket, physical) == logical);
    }

    void PlaceToc(uint32_t socket, uint32_t bank) {
        const Partition& toc = m_layout[kToc];
        uint32_t at = toc.start;
        while (at < toc.end && !CheckInitialBad(m_layout.PhysicalStart(bank) + at, socket)) ++at;
        Place(socket, bank, toc.start, at);
    }

    void PlacePairs(uint32_t socket) {
        const Partition& partition = m_layout[kPairs];
        uint32_t block = partition.start;
        for (uint32_t pair = partition.start; pair <= partition.DataEnd(); pair += 2) {
            if (!CheckInitialBad(pair, socket) || !CheckInitialBad(pair + 1, socket)) continue;
            Place(socket, 0, block++, pair);
            Place(socket, 0, block++, pair + 1);
        }
    }

    // Pair by pair, up to and including the pair that holds the block behind the data.
    bool PlaceData(uint32_t socket, uint32_t bank, const Partition& partition) {
        const uint32_t last = partition.start + (partition.length | 1);
        bool refused = false;
        for (uint32_t block = partition.start; block <= last && BelongsToBank(bank, block); ++block)
            refused |= PlaceOrReplace(socket, bank, block);
        return refused;
    }

    // A bad block that the context does not list stays where it is.
    bool PlaceOrReplace(uint32_t socket, uint32_t bank, uint32_t block) {
        Place(socket, bank, block, block);
        const uint32_t physical = m_layout.PhysicalStart(bank) + block;
        if (CheckInitialBad(physical, socket)) return false;
        const auto index = Context(socket, bank).RemapIndex(block);
        if (!index) return false;
        if (*index >= m_layout.Extent(kReserved)) {
            return TakesPart(socket) &&
                   ReportSocket(socket, "Skt%u: no reserved block is left to replace block %u",
                                OperatorNumber(socket), physical);
        }
        Place(socket, bank, block, m_layout[kReserved].start + *index);
        return false;
    }

    // Pages

    PageData PageContents(uint32_t blk, uint32_t page, ConstBytes image_page) {
        for (uint32_t bank = 0; bank < m_layout.banks; ++bank) {
            if (blk == m_layout.LogicalStart(bank) && page == kStatusPage)
                return OwnPages(bank, &VFLCxt::WriteStatusPage);
            if (blk == ContextBlock(bank) && page == kContextPage)
                return OwnPages(bank, &VFLCxt::WriteContextPage);
        }
        return IsBlank(image_page) ? PageData::None() : PageData::Common(image_page);
    }

    PageData OwnPages(uint32_t bank, void (VFLCxt::*write)(Bytes, uint32_t) const) {
        for (const uint32_t socket : kSockets)
            (Context(socket, bank).*write)(m_pPageBuf.Erased(socket), m_mainarea_sz_bytes);
        return m_pPageBuf.Data();
    }

    // The map may leave a block on a bad one, or two blocks on the same. That is harmless while the
    // image is blank there, so it is judged only when data arrives. False for a block it cannot have.
    bool ClaimBlock(uint32_t socket, uint32_t logical) {
        const uint32_t physical = m_pBlkMap.Get(socket, logical);
        if (physical >= m_dev_blocks) return true;  // StdNand reports that
        const uint32_t supplier = m_supplied_by.Get(socket, physical);
        if (supplier == kNoBlock && CheckInitialBad(physical, socket))
            m_supplied_by.Set(socket, physical, logical);
        if (m_supplied_by.Get(socket, physical) == logical) return true;
        if (TakesPart(socket)) {
            ReportSocket(socket, "Skt%u: image block %u needs block %u, which %s", OperatorNumber(socket),
                         logical, physical, supplier == kNoBlock ? "is bad" : "is in use already");
        }
        return false;
    }

    Layout m_layout;
    BlockMaps m_pBlkMap;
    BlockMaps m_supplied_by;  // the other way round: the logical block whose data a physical one has got
    BlockMaps m_owner;        // the same from the map alone: the logical block a physical one is kept for
    SocketPages m_pPageBuf;
    SocketPages m_pVFLCxt;  // one for each bank
};

const RegisterScheme<BBMgr_SAMSUNG_Pocketmory, 0x6F> registration("Samsung PocketMory Filesystem");

}  // namespace
