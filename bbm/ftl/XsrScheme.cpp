// xsr::Scheme: the areas, and where every block goes.
#include "bbm/ftl/XsrScheme.h"

#include "bbm/HostServices.h"

namespace xsr {

// Settings

void Scheme::InitializePool() {
    m_UnlockedAreaStartBlk = SFValueGetPrivate("Unlocked area: Start block", __LINE__);
    m_usRBABlkAmount = SFValueGetPrivate(m_spec_func_RBA_size, __LINE__);
    if (m_usRBABlkAmount < m_variant.special_blocks) {
        Raise(ERR_ALG_CONFIG, __LINE__, "The RBA has %u blocks; it needs at least %u", m_usRBABlkAmount,
              m_variant.special_blocks);
    }
    m_blk_bad_max = m_usRBABlkAmount - m_variant.special_blocks;
    BadBlockMgr::Initialize();
}

void Scheme::ReadAreaStarts() {
    m_usRBAStartNo = SFValueGetPrivate(m_spec_func_RBA_start, __LINE__);
    Post("m_usRBAStartNo=%d, m_usRBABlkAmount=%d", m_usRBAStartNo, m_usRBABlkAmount);
    m_usUBAStartNo = SFValueGetPrivate(m_spec_func_UBA_start, __LINE__);
    Post("m_usUBAStartNo=%d", m_usUBAStartNo);
}

void Scheme::PostUnlockedStart() const {
    Post("m_UnlockedAreaStartBlk=%d", m_UnlockedAreaStartBlk);
}

void Scheme::CheckAreas() {
    CheckImageFitsDevice();
    Require(m_usUBAStartNo < m_dev_blocks, "UBA area exceeds device size.");
    CheckRbaFitsDevice();
    Require(m_usRBAStartNo + m_usRBABlkAmount == m_dev_blocks, "RBA area is not at the end of the device");
    Require(m_usUBAStartNo < m_usRBAStartNo, "UBA start block is in RBA area.");
    CheckUnlockedStart(m_usUBAStartNo);
    CheckImageReachesRba(m_usUBAStartNo);
    m_UserBlkAmount = m_img_blocks - m_usUBAStartNo - m_usRBABlkAmount;
    CheckGeometry();
}

void Scheme::Require(bool holds, const char* text, ErrorSite site) {
    if (!holds) Raise(ERR_ALG_CONFIG, site, "%s", text);
}

void Scheme::CheckImageFitsDevice() const {
    Require(m_img_blocks <= m_dev_blocks, "Image blks exceed device blks");
}

void Scheme::CheckRbaFitsDevice() const {
    Require(uint64_t{m_usRBAStartNo} + m_usRBABlkAmount <= m_dev_blocks, "RBA area exceeds device size.");
}

void Scheme::CheckUnlockedStart(uint32_t uba_start) const {
    Require(m_UnlockedAreaStartBlk >= uba_start, "Start of second partition is below UBA start");
    Require(m_UnlockedAreaStartBlk < m_usRBAStartNo, "Start of second partition overlaps with RBA area");
}

void Scheme::CheckImageReachesRba(uint32_t uba_start) const {
    if (m_img_blocks >= uba_start + m_usRBABlkAmount) return;
    Raise(ERR_ALG_CONFIG, __LINE__, "The image has %u blocks; UBA start and RBA size need at least %u",
          m_img_blocks, uba_start + m_usRBABlkAmount);
}

// The host's lists

// The two ranges differ when the UBA starts above block 0 or the image is shorter than the device.
void Scheme::SelectSixSpecialBlocks() {
    SelectForProgramAndErase(m_usRBAStartNo, m_usRBAStartNo + kSpecials);
    SelectForProgramAndErase(m_UserBlkAmount, m_UserBlkAmount + kSpecials);
    m_api_p->BlockSelApply();
}

void Scheme::SelectForProgramAndErase(uint32_t first, uint32_t end) {
    for (uint32_t block = first; block < end; ++block) {
        m_api_p->BlockSelSet(BLOCK_SEL_PROG, block, true);
        m_api_p->BlockSelSet(BLOCK_SEL_ERASE, block, true);
    }
}

// Placement

uint32_t Scheme::NumBlocksReadGet() {
    return m_variant.reads_special_blocks ? NumBlocksProgGet() : m_UserBlkAmount;
}

Special Scheme::SpecialAt(uint32_t logical) const {
    const uint32_t index = logical - m_UserBlkAmount;
    if (index >= m_variant.special_blocks)
        RaiseOutsideLayout(__LINE__, logical, 0, m_UserBlkAmount + m_variant.special_blocks, m_pages_per_blk);
    return static_cast<Special>(HasAllSpecials() ? index : kFirstUpcb + index);
}

SocketBlocks Scheme::BlockNumTranslate(uint32_t logical) {
    const bool user_block = logical < m_UserBlkAmount;
    const uint32_t block = user_block ? UserBlock(logical) : 0;
    SocketBlocks phys{};
    for (const uint32_t socket : kSockets) {
        phys[socket] = user_block ? ReplacementOf(m_bad_blk_list[socket], block)
                                  : m_special_blks[socket][SpecialAt(logical)];
    }
    return phys;
}

// The area checks keep every user block below the RBA; this guards the sum all the same.
uint32_t Scheme::UserBlock(uint32_t logical) const {
    const uint64_t block = uint64_t{m_usUBAStartNo} + logical;
    if (block >= m_dev_blocks) Raise(ERR_ALG_CONFIG, __LINE__, "effective block number exceeds device size");
    return block;
}

void Scheme::CalculateReplacementBlks() {
    for (const uint32_t socket : kSockets) {
        ReplaceBadBlocks(socket);
        if (!HasAllSpecials()) continue;
        DebugPrint(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", socket,
                   m_special_blks[socket][kFirstUpcb], socket, m_special_blks[socket][kFirstLpcb]);
    }
}

// The two ends cannot meet: a list is cut to the RBA's size less the special blocks.
void Scheme::ReplaceBadBlocks(uint32_t socket) {
    auto& bad = m_bad_blk_list[socket];
    ReplacementPool bottom(bad, m_usRBAStartNo, m_dev_blocks, ReplacementPool::From::kBottom);
    ReplacementPool top(bad, m_usRBAStartNo, m_dev_blocks, ReplacementPool::From::kTop);

    auto& special = m_special_blks[socket];
    for (uint32_t k = HasAllSpecials() ? kFirstRba : kFirstUpcb; k <= kSecondUpcb; ++k)
        special[k] = bottom.Take();
    special[kFirstLpcb] = top.Take();
    special[kSecondLpcb] = HasAllSpecials() ? top.Take() : special[kFirstLpcb];

    for (BadBlkTable& entry : bad) {
        if (entry.blk < m_first_replaced_blk || entry.blk >= m_usRBAStartNo) {
            entry.info = entry.blk;
        } else {
            entry.info = entry.blk < m_UnlockedAreaStartBlk ? top.Take() : bottom.Take();
        }
    }
}

std::vector<MapEntry> Scheme::MapOf(uint32_t socket, Area area) const {
    const uint32_t first = area == Area::kLocked ? m_first_replaced_blk : m_UnlockedAreaStartBlk;
    const uint32_t end = area == Area::kLocked ? m_UnlockedAreaStartBlk : m_usRBAStartNo;
    std::vector<MapEntry> map;
    for (const BadBlkTable& entry : m_bad_blk_list[socket]) {
        if (entry.blk >= first && entry.blk < end) map.push_back({entry.blk, entry.info - m_usRBAStartNo});
    }
    return map;
}

}  // namespace xsr
