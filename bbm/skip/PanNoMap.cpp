/*
 * Replaces bad blocks in the data part of a boot area with blocks from a reserve at its end. The
 * constructor picks the sizes by page and block geometry, and Initialize checks that the device
 * can hold them. BadBlocksReadNotify then stores the replacements in each socket's bad block list,
 * where BlockNumTranslate looks them up, so it has to run before data blocks are translated.
 */
#include "bbm/skip/PanNoMap.h"

#include <array>

#include "bbm/HostServices.h"

namespace skipping {
namespace {

struct BootArea {
    uint32_t main_words;
    uint32_t pages_per_blk;
    uint32_t boot_blocks;
    uint32_t reserve_blocks;
};

constexpr std::array<BootArea, 3> findNumBootBlocks{{
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
}};

}  // namespace

PanNoMap::PanNoMap(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset, ErrorSite unknown_device_site)
    : BadBlockMgr(params, bb_mark_offset) {
    const auto area = std::ranges::find_if(findNumBootBlocks, [&](const BootArea& row) {
        return row.main_words == m_page_size && row.pages_per_blk == m_pages_per_blk;
    });
    // Both fields must match a row exactly: 2048 words with 128 pages per block raises, although
    // 2048 with 64 is listed.
    if (area == findNumBootBlocks.end())
        Raise(ERR_ADDRESS_RANGE, unknown_device_site, "Device with these parameters is not found in table");
    m_boot_blocks = area->boot_blocks;
    m_reserve_blocks = area->reserve_blocks;
}

void PanNoMap::Initialize() {
    BadBlockMgr::Initialize();
    if (m_dev_blocks < m_boot_blocks) {
        Raise(ERR_ALG_CONFIG, __LINE__, "The device has %u blocks; its boot area needs %u", m_dev_blocks,
              m_boot_blocks);
    }
    DeselectBlocks(DataBlocks(), m_dev_blocks);
}

SocketBlocks PanNoMap::BlockNumTranslate(uint32_t logical) {
    // Blocks behind the data part keep their number on every socket, bad or not.
    if (logical >= DataBlocks()) return OnAllSockets(logical);
    SocketBlocks phys{};
    for (const uint32_t socket : kSockets) phys[socket] = ReplacementOf(m_bad_blk_list[socket], logical);
    return phys;
}

bool PanNoMap::BadBlocksReadNotify() {
    bool refused = BadBlockMgr::BadBlocksReadNotify();
    for (const uint32_t socket : kSockets) {
        refused |= ReportIfOverBound(socket);
        refused |= AssignReplacements(socket);
    }
    return refused;
}

// Bad blocks that the image does not reach get one too. Answers like ReportSocket.
bool PanNoMap::AssignReplacements(uint32_t socket) {
    ReplacementPool reserve(m_bad_blk_list[socket], DataBlocks(), m_boot_blocks, ReplacementPool::From::kTop);
    bool refused = false;
    for (BadBlkTable& entry : m_bad_blk_list[socket]) {
        // Stopping here relies on the list being in ascending order. Bad blocks in the reserve or
        // behind it get no replacement.
        if (entry.blk >= DataBlocks()) break;
        entry.info = reserve.Take();
        // The loop goes on once the reserve is used up, so each further bad data block is stored
        // with kNoBlock and reported by itself. A socket that takes no part gets the same entries
        // without a report.
        if (entry.info != kNoBlock || !TakesPart(socket)) continue;
        refused |=
            ReportSocket(socket, "Too many bad blocks in Device on SKT%u: no reserve left for block %u",
                         OperatorNumber(socket), entry.blk);
    }
    return refused;
}

}  // namespace skipping
