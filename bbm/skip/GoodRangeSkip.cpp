/*
 * Builds the mark list and refuses bad blocks inside the required range, while those outside take
 * the base class's path. BuildMarkCodes must run before ReportBadBlock, which raises on an empty
 * list.
 */
#include "bbm/skip/GoodRangeSkip.h"

namespace skipping {

void GoodRangeSkip::BuildMarkCodes(BBMARK_CODE_E code, std::initializer_list<uint32_t> positions,
                                   ErrorSite width_site) {
    RequireKnownBusWidth(width_site);
    const uint32_t end = m_spare_size - 1;
    m_bbmark_codes =
        m_dev_word_size == 1 ? MarkCodesUpTo(end, code, positions) : MarkCodesUpTo(end, MARK_WORD_AND, {0});
}

int GoodRangeSkip::ReportBadBlock(SocketMask mask, uint32_t blk) {
    if (m_bbmark_codes.empty()) Raise(ERR_ASSERT, m_variant.not_initialized_site, "not intialized");
    // Testing the start first keeps the subtraction from wrapping. With start 10 and count 5,
    // block 14 gives 4 and is refused, while block 15 gives 5 and goes to the base class.
    if (blk < m_rgb_start || blk - m_rgb_start >= m_rgb_count) return BadBlockMgr::ReportBadBlock(mask, blk);

    bool refused = false;
    for (const uint32_t socket : kSockets) {
        if (HasSocket(mask, socket)) refused |= RefuseSocket(socket, blk);
    }
    return refused ? 1 : 0;
}

// Answers like ReportSocket. The address is that of the mark: the block, and the start of its spare area.
bool GoodRangeSkip::RefuseSocket(uint32_t socket, uint32_t blk) {
    constexpr uint32_t kSpareColumn = 2048;
    DebugPrint("%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n",
               m_variant.name, blk, m_rgb_start, m_rgb_start + m_rgb_count - 1);
    // Widening before the shift keeps the upper bits of large block numbers. Block 3 gives 12288 +
    // 2048 = 14336.
    const uint64_t address = (uint64_t{blk} << 12) + kSpareColumn;
    return m_api_p->MisCompare(AlgorithmTypes::READ, SocketBit(socket), address, 0) == 0;
}

}  // namespace skipping
