// StdNand: what is written into bad blocks. A block is bad on some sockets only, so these pages go
// to one socket at a time.
#include "alg/stdnand.h"

// False when the page was not sent. A block that is bad anyway may fail to program, so its status
// is never judged, and a time-out only on request.
bool StdNand::PageProgramDut(uint32_t socket, const BlockPlace& place, uint32_t page, ConstBytes data,
                             bool report) {
    ChipEnable(PIN_HIGH);
    const ScopeExit others_back([this, socket, off = DisableAllDutsExcept(socket)] {
        EnableDutsExcept(socket, off);
        PulseChipEnable();
    });
    PulseChipEnable();

    if (!BlkAddSet(PROGRAM_SETUP, false, place, page, m_pDevParms->ProgTimeout, false)) return false;
    if (!report && m_pFlashAPI->SysEvtChk()) return false;
    PageProgramGang(data);
    Command(PROGRAM_CONFIRM);
    controller::Spin(kShortPause);
    BusyWait(m_pDevParms->ProgTimeout, PROGRAM, DeviceAddrCompute(place.block, page), report);
    return true;
}

void StdNand::ProgramPageWhereBad(const BlockPlace& place, SocketMask bad, uint32_t page, ConstBytes data) {
    for (const uint32_t socket : kSockets) {
        if (HasSocket(bad, socket)) PageProgramDut(socket, place, page, data);
    }
}

void StdNand::ForEachBadBlock(const std::function<void(const BlockPlace&, SocketMask)>& visit) {
    ForEachDeviceBlock([&](const BlockPlace& place) {
        if (const SocketMask bad = m_PrimaryBadBlockInfo_p[place.block]) visit(place, bad);
        return true;
    });
}

// "Fill00 to Initial BB"
void StdNand::FillMarkPages(const BlockPlace& place, SocketMask bad) {
    const HostBuffer<uint8_t> zeros(m_PageBytes, 0, {ERR_NO_MEMORY, {__LINE__, kFile}});
    for (uint32_t k = 0; k < GetBBMarkPages(place.block); ++k) {
        ProgramPageWhereBad(place, bad, GetRealBBMarkPage(place.block, k), zeros);
    }
}

// Zeros in pages 0 and 1, wherever the device's own marks are.
void StdNand::FillBadBlock() {
    const HostBuffer<uint8_t> zeros(m_PageBytes, 0, {ERR_NO_MEMORY, {__LINE__, kFile}});
    ForEachBadBlock([&](const BlockPlace& place, SocketMask bad) {
        if (m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros()) EraseWhereBad(place, bad);
        for (const uint32_t page : {0, 1}) ProgramPageWhereBad(place, bad, page, zeros);
    });
}

void StdNand::EraseWhereBad(const BlockPlace& place, SocketMask bad) {
    const OnlySockets only(*this, bad);
    if (only.NoneLeft() || !BlkAddSet(ERASE_SETUP, false, place, 0, m_read_timeout, true)) return;
    Command(ERASE_CONFIRM);
    controller::Spin(kLongPause);
    BusyWait(m_pDevParms->EraseTimeout, ERASE, DeviceAddrCompute(place.block, 0), false);
}

namespace {

constexpr uint32_t kSkipInventecId = 0x58;
constexpr uint32_t kMarkMainBytes = 2048;
constexpr std::array<uint32_t, 4> kMarkBytes{5, 21, 37, 53};

}  // namespace

bool StdNand::MarksSkipInventec() const {
    return Setting(BadBlockMgr::m_spec_func_BB_type) == kSkipInventecId;
}

// Every program of such a job would end here, so initialize refuses it before a chip is erased.
void StdNand::CheckMarkPatternFits() const {
    if (m_MainWords != kMarkMainBytes || m_PageBytes <= kMarkMainBytes + kMarkBytes.back()) {
        Raise(ERR_ALG_INTERNAL, {6918, kFile}, "MarkBadBlock() can only run with large page device!");
    }
}

// "Skip_Inventec": in every page, byte 5 of each quarter of the spare area is 0x00.
void StdNand::MarkBadBlock() {
    CheckMarkPatternFits();
    HostBuffer<uint8_t> pattern(m_PageBytes, kErased, {ERR_NO_MEMORY, {__LINE__, kFile}});
    for (const uint32_t mark : kMarkBytes) pattern[kMarkMainBytes + mark] = 0x00;

    ForEachBadBlock([&](const BlockPlace& place, SocketMask bad) {
        for (uint32_t page = 0; page < m_PagesPerBlock; ++page)
            ProgramPageWhereBad(place, bad, page, pattern);
    });
    ResetDevice();
    ChipEnable(PIN_LOW);
}

// The marks that the scheme asked for at power-up.
void StdNand::WriteNewBadBlocks() {
    DebugPrint("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    ResetOrRaise(6978);
    for (const uint32_t socket : kSockets) {
        if (!HasSocket(ActiveDUTMaskGet(), socket)) continue;
        for (const uint32_t block : m_MarkBadLists[socket]) {
            if (!HasSocket(m_SavedBadBlockInfo_p[block], socket)) WriteNewMark(socket, block);
        }
    }
    DebugPrint("\n");
    ResetOrRaise(7038);
}

void StdNand::WriteNewMark(uint32_t socket, uint32_t block) {
    DebugPrint("DUT%d-%d, ", socket, block);
    const BlockPlace place = PlaceOfPhysical(block);
    ForEachDieOf(place, kAllSockets, [&] {
        for (uint32_t page = 0; page < std::min(m_MarkBadPages, m_PagesPerBlock); ++page) {
            PageProgramDut(socket, place, page, m_pPageBuf, true);
        }
        return true;
    });
}
