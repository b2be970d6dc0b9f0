// StdNand: reading which blocks are bad, from the factory marks or in the scheme's own way.
#include <bit>

#include "alg/stdnand.h"

namespace {

constexpr uint32_t kSettleTurns = 5000;
// "bad block detection" = 1 forbids falling back to the factory marks.
constexpr uint32_t kSchemeStyleOnly = 1;
constexpr uint32_t kMarkPageFlags = ALGF_MARK_FIRST_PAGE | ALGF_MARK_SECOND_LAST_PAGE | ALGF_MARK_LAST_PAGE;

}  // namespace

bool StdNand::BadBlockMemUpdate(Bytes table) {
    m_pFlashAPI->BBReadDoneSet(false);
    const ScopeExit done([this] {
        CompareMask().Write(m_DefaultBBMarkMask);
        m_pFlashAPI->BBReadDoneSet(true);
    });
    controller::Spin(kSettleTurns);
    if (!ResetDevice()) return false;
    m_bb_mgr_p->BB_InitialHandleBBMark();
    m_bMarkSeen = m_bIdRefused = false;
    const bool read = ReadBadBlocks(table);
    return ResetDevice() && read;
}

bool StdNand::ReadBadBlocks(Bytes table) {
    if (m_BBMarkStyle == BBMARK_DEFAULT) return ScanFactoryMarks(table);

    ChipEnable(PIN_LOW);
    m_BBMarkStyle == BBMARK_TABLE ? ReadTablePages() : CheckMarkPages();
    // The host would not go on past a wrong ID, so the blocks after it were never read on any socket:
    // whatever the scheme holds would let the good sockets be programmed over their bad blocks.
    if (m_bIdRefused) return false;
    if (ActiveDUTMaskGet() == 0) {
        DebugPrint("No active sockets left!\n");
        return false;
    }
    if (m_bb_mgr_p->BB_GetBadBlockInfo(table)) {
        DebugPrint("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
        return true;
    }
    if (m_BBDetection == kSchemeStyleOnly) {
        Post("BB mark style As error met\n");
        MisCompare(BBDETECT, ActiveDUTMaskGet(), 0, 0);
        return false;
    }
    Post("Use BBMARK_DEFAULT BB mark style As error met\n");
    return ResetDevice() && ScanFactoryMarks(table);
}

// A device that has lost contact reads all ones, which is what a good block looks like.
bool StdNand::SafetyIdCheck(uint32_t block) {
    if (m_bSafetyIDOff) return true;
    // Devices that need their commands repeated give no valid ID right after a bad block.
    if (HasOption(ALGF_REPEAT_COMMANDS) && std::exchange(m_bMarkSeen, false)) return true;

    ChipEnable(PIN_LOW);
    StartIdRead();
    const IdMismatch mismatch = CompareIds();
    if (mismatch.sockets != 0) {
        Post("StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): %s", block,
             SocketNumbers(mismatch.sockets).c_str());
    }
    m_bIdRefused = !ReportId(mismatch);
    return !m_bIdRefused;
}

// BBMARK_TABLE

void StdNand::ReadTablePages() {
    PerSocket<HostBuffer<uint16_t>> pages;
    for (auto& page : pages)
        page = {m_PageWords, kAllOnes, {ERR_ALG_CONFIG, {2854, kFile}, "No enough memory allocated\n"}};

    for (uint32_t i = 0; i < m_bb_mgr_p->BB_TableGetNumPages() && i < m_PagesPerBlock * m_DevBlocks; ++i) {
        if (!ReadTablePage(m_bb_mgr_p->BB_TableQueryPage(i), pages)) return;
        if (!m_bb_mgr_p->BB_TableAnalyzeResult(i, {pages[0], pages[1], pages[2], pages[3]})) return;
    }
}

bool StdNand::ReadTablePage(const BadBlockMgr::PageAddress& address, PerSocket<HostBuffer<uint16_t>>& pages) {
    const BlockPlace place = PlaceOfPhysical(address.blk);
    if (place.present == 0 || address.page >= m_PagesPerBlock) return false;
    return ForEachDieOf(place, kAllSockets, [&] {
        if (!SafetyIdCheck(place.block)) return false;
        const char* not_set_up = HasTwoByteRead()
                                     ? "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, "
                                       "dieblocks, checkpageindex, m_read_timeout) != 0\n"
                                     : "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, "
                                       "checkpage, m_read_timeout) != 0\n";
        if (!StartSchemePageRead(place, address.page, not_set_up)) return false;
        for (uint32_t word = 0; word < m_PageWords; ++word) {
            m_nand_api_p->SetDataPins(kAllOnes, true);
            m_nand_api_p->GangRead();
            for (const uint32_t socket : kSockets) pages[socket][word] = m_nand_api_p->SocketData(socket);
        }
        return true;
    });
}

// The debug console tells which step of the set-up failed.
bool StdNand::StartSchemePageRead(const BlockPlace& place, uint32_t page, const char* not_set_up) {
    switch (TryStartPageRead(place, page, ReadSetUp::kPlain)) {
        case ReadStart::kStarted: return true;
        case ReadStart::kNotSetUp: DebugPrint("%s", not_set_up); break;
        case ReadStart::kStillBusy: DebugPrint("BusyWait(m_read_timeout, READ, addr) != 0\n"); break;
    }
    return false;
}

// BBMARK_PAGECHECK

void StdNand::CheckMarkPages() {
    HostBuffer<uint16_t> expected(m_PageWords, kAllOnes,
                                  {ERR_ALG_CONFIG, {2992, kFile}, "NO enough memory for pcompdata\n"});
    HostBuffer<uint16_t> ignored(m_PageWords, kAllOnes,
                                 {ERR_ALG_CONFIG, {2995, kFile}, "NO enough memory for pcompmask\n"});
    HostBuffer<uint16_t> differing(m_PageWords, 0,
                                   {ERR_ALG_CONFIG, {2998, kFile}, "NO enough memory for pcompresult\n"});

    ForEachDeviceBlock([&](const BlockPlace& place) {
        if (!SafetyIdCheck(place.block)) return false;
        for (uint32_t i = 0; i < m_bb_mgr_p->BB_MarkGetNumPages(place.block); ++i) {
            const uint32_t page = m_bb_mgr_p->BB_MarkQueryPage(i, place.block, expected, ignored);
            const char* not_set_up = HasTwoByteRead()
                                         ? "BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, "
                                           "checkpageindex, m_read_timeout) != 0\n"
                                         : "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, "
                                           "checkpageindex, m_read_timeout) != 0\n";
            if (!StartSchemePageRead(place, page, not_set_up)) break;
            for (uint32_t word = 0; word < m_PageWords; ++word) {
                CompareMask().Write(ignored[word]);
                CompareData().Write(expected[word]);
                m_nand_api_p->SetDataPins(kAllOnes, true);
                differing[word] = m_nand_api_p->GangRead();
            }
            const uint32_t verdict = m_bb_mgr_p->BB_MarkAnalyzePageResult(i, place.block, differing);
            m_bMarkSeen |= (verdict & 0xFF) != 0;
            if ((verdict >> 8 & ActiveDUTMaskGet()) != 0) return false;
        }
        return true;
    });
}

// BBMARK_DEFAULT

uint32_t StdNand::GetBBMarkPages(uint32_t /*blk*/) {
    const uint32_t flags = m_pDevParms->AlgFlags & kMarkPageFlags;
    return flags == 0 ? 2 : std::popcount(flags);
}

uint32_t StdNand::GetRealBBMarkPage(uint32_t blk, uint32_t k) {
    if (HasOption(ALGF_MARK_FIRST_PAGE) && k == 0) return 0;
    if (HasOption(ALGF_MARK_LAST_PAGE) && k == GetBBMarkPages(blk) - 1) return m_PagesPerBlock - 1;
    return HasOption(ALGF_MARK_SECOND_LAST_PAGE) ? m_PagesPerBlock - 2 : k;
}

bool StdNand::ScanFactoryMarks(Bytes table) {
    ChipEnable(PIN_LOW);
    bool timed_out = false;  // fails the reading, but only after all blocks were tried
    const bool completed = ForEachDeviceBlock([&](const BlockPlace& place) {
        if (!SafetyIdCheck(place.block)) return false;
        SocketMask bad = 0;
        for (uint32_t k = 0; k < GetBBMarkPages(place.block); ++k) {
            const uint32_t page = GetRealBBMarkPage(place.block, k);
            if (HasOption(OPT2_RESET_BEFORE_MARK_READ) && !ResetAndWait()) return false;
            if (!StartMarkRead(place, page)) {
                timed_out = true;
                break;
            }
            bad |= ReadMark(place.block, page);
        }
        if (m_bFill00InitialBB && bad != 0) FillMarkPages(place, bad);
        table[place.block] = bad;
        return true;
    });
    return completed && !timed_out;
}

// Addresses the mark itself, so that the scan never clocks through a whole page.
bool StdNand::StartMarkRead(const BlockPlace& place, uint32_t page) {
    const bool from_spare_start = m_bb_mgr_p->HasSpecialBBmark() || m_bMarkListMoved;
    const uint32_t column =
        (from_spare_start ? 0 : m_BadBlkmarkOffset) + (HasTwoByteRead() ? m_MainWords : 0);
    const NAND_COMMAND_E command = HasTwoByteRead() ? READ_MAIN_ARRAY : READ_SPARE_ARRAY;

    WriteAddress(command, place, page, column, false);
    if (HasTwoByteRead()) Command(READ_CONFIRM);
    if (!BusyWait(m_read_timeout, READ, DeviceAddrCompute(place.dieBlk[0], page), true)) return false;
    controller::Spin(kShortPause);
    Command(command);
    if (HasOption(OPT_REPEAT_READ_CONFIRM)) Command(READ_CONFIRM);
    return true;
}

// Null where the mark is a single word.
const BBmark_code_list* StdNand::MarkCodes() {
    if (m_bb_mgr_p->HasSpecialBBmark()) return m_bb_mgr_p->GetSpecialBBmark();
    return Is16BitSmallPage() ? &default_BBmark_16bitsmallpage : nullptr;
}

SocketMask StdNand::ReadMark(uint32_t block, uint32_t page) {
    uint16_t ignored = m_BBMarkCompMask;
    if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking)
        ignored = m_pFlashAPI->ParamFlagGet(kParamLowByteFirst) ? 0xFF00 : 0x00FF;
    CompareMask().Write(ignored);
    CompareData().Write(kAllOnes);
    m_nand_api_p->SetDataPins(kAllOnes, true);
    const BBmark_code_list* codes = MarkCodes();
    const SocketMask marked = codes != nullptr ? SpecialBBmarkCompare(*codes) : m_nand_api_p->GangRead();
    CompareMask().Write(m_DefaultBBMarkMask);

    m_bMarkSeen |= marked != 0;
    for (const uint32_t socket : kSockets) {
        if (!HasSocket(marked, socket)) continue;
        const uint16_t value = m_nand_api_p->SocketData(socket) & ~m_DefaultBBMarkMask;
        if (value != 0)
            DebugPrint("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n", value, block,
                       page, socket + 1);
    }
    return marked;
}

// With "Bad Block Flag Type" the sense turns round: a word is marked when it equals "Special BB flag".
// A socket that takes no part then reads as marked, so every term, the first too, leaves it out: else
// it would keep a leading AND term from ending the list, and a socket's verdict would depend on which
// sockets are empty.
SocketMask StdNand::SpecialBBmarkCompare(const BBmark_code_list& codes) {
    const ScopeExit restore([this, mask = CompareMask().Read()] {
        CompareMask().Write(mask);
        CompareData().Write(kAllOnes);
    });
    const bool by_flag = SettingIsOn("Bad Block Flag Type");
    if (by_flag) {
        const auto flag = Setting("Special BB flag");
        if (!flag) Raise(ERR_ALG_INTERNAL, {7215, kFile}, "Cannot find Special BB mark");
        CompareData().Write(*flag);
    }

    std::optional<SocketMask> result;
    for (const BBMARK_CODE_E code : codes) {
        if (IsCompareCode(code)) CompareMask().Write(IgnoredBits(code));
        const SocketMask differing = m_nand_api_p->GangRead();
        if (code == MARK_END) break;
        if (!IsCompareCode(code)) continue;
        const SocketMask marked = by_flag ? ~differing & SocketsActiveForHost() : differing;
        result = IsAndCode(code) ? result.value_or(kAllSockets) & marked : result.value_or(0) | marked;
        if (IsAndCode(code) && *result == 0) break;
    }
    return result.value_or(0);
}

// The tables

void StdNand::AddNewBadBlocksToTable(Bytes table) const {
    for (const uint32_t socket : kSockets) {
        if (!HasSocket(ActiveDUTMaskGet(), socket)) continue;
        for (const uint32_t block : m_MarkBadLists[socket]) {
            if (block >= m_DevBlocks)
                Raise(ERR_ADDRESS_RANGE, {__LINE__, kFile},
                      "Block %u, to be marked bad, is not on the device", block);
            table[block] |= SocketBit(socket);
        }
    }
}

bool StdNand::IsBlockBad(uint32_t socket, uint32_t blk) const {
    if (blk >= m_DevBlocks) Raise(ERR_ASSERT, {7379, kFile}, "assert failed: nBlockNum<m_DevBlocks");
    return HasSocket(m_PrimaryBadBlockInfo_p[blk], socket);
}
