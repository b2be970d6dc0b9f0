/*
 * Fills one map per socket, in which entry k stands for block m_dev_blocks - 1 - k. Bad reserved
 * blocks are entered first, then the map pair is placed in free entries, and what is still free
 * goes to the bad blocks below the reserve.
 */
#include "bbm/ftl/BBMgr_Datalight_v3.h"

#include "bbm/SchemeRegistry.h"

// The lowest reserved block never holds a map copy, so the reserve needs one block more than the pair.
BBMgrDatalight_v3::BBMgrDatalight_v3(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
    : FlashFxScheme(params, bb_mark_offset,
                    {.file = __FILE__,
                     .least_reserve = kMapCopies + 1,
                     .no_map_buffer = {ERR_ALG_CONFIG, __LINE__, "Malloc is not successful."}}) {}

BBMgrDatalight_v3::~BBMgrDatalight_v3() {
    DebugPrint("BBMgrDatalight_v3: dtor\n");
}

uint32_t BBMgrDatalight_v3::BlockMapGenerate(uint32_t socket, Map map, bool fromTop) {
    std::ranges::fill(map, kFreeEntry);
    EnterBadReservedBlocks(socket, map);
    for (uint32_t k = 0; k < m_rba_size - kMapCopies; ++k) {
        // With 1024 blocks and 1022 bad, entry 1 rules out k = 0 and 1, so the pair is 1021 and
        // 1020. Block 1023 stays free, and fromTop makes it the first replacement.
        if (map[k] != kFreeEntry || map[k + 1] != kFreeEntry) continue;
        map[k] = map[k + 1] = kMapBlockEntry;
        AssignReplacements(socket, map, fromTop ? 0 : k + kMapCopies);
        return m_dev_blocks - 1 - k;
    }
    return kNoBlock;
}

void BBMgrDatalight_v3::EnterBadReservedBlocks(uint32_t socket, Map map) const {
    const auto& bad = m_bad_blk_list[socket];
    // Relies on the list being in ascending order: the walk from its end stops at the first block
    // below the reserve.
    for (auto entry = bad.rbegin(); entry != bad.rend() && entry->blk >= m_rba_start; ++entry) {
        map[EntryIndex(entry->blk)] = kBadEntry;
        Post("RBA area bad blocks - Skt:%X Index:%X", socket, EntryIndex(entry->blk));
    }
}

void BBMgrDatalight_v3::AssignReplacements(uint32_t socket, Map map, uint32_t first_entry) {
    uint32_t k = first_entry;
    for (BadBlkTable& entry : m_bad_blk_list[socket]) {
        // k is not advanced after use, since the entry just filled is no longer free.
        if (entry.blk >= m_rba_start) break;
        while (k < m_rba_size && map[k] != kFreeEntry) ++k;
        if (k >= m_rba_size) Raise(ERR_ALG_CONFIG, __LINE__, "BlockMapGenerate found too many blocks!\n");
        map[k] = ReplacementEntry(entry.blk);
        entry.info = m_dev_blocks - 1 - k;
    }
}

static const RegisterScheme<BBMgrDatalight_v3, 0x4C> registration("Datalight FlashFX Pro 3.0");
