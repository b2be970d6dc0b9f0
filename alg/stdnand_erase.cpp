// StdNand: erase and blank check.
#include "alg/stdnand.h"

namespace {

constexpr uint32_t kNoneSchemeId = 0;

}  // namespace

ALG_RESULT_E StdNand::Erase() {
    SwitchToDie(0, nullptr);
    return HasOption(ALGF_ERASE_SCHEME_BLOCKS) ? EraseUsingBBM() : EraseFullDevice();
}

// Goes by physical block. The host's erase list reaches only as far as the scheme programs.
ALG_RESULT_E StdNand::EraseFullDevice() {
    DebugPrint("StdNand::EraseFullDevice()\n");
    const uint32_t listed_blocks = m_bb_mgr_p->NumBlocksProgGet();
    ChipEnable(PIN_HIGH);
    ALG_RESULT_E result = ALG_OK;
    ForEachDie([&](const NandDieInfo& die) {
        const BlockRange range{die.FirstBlock, die.LastBlock + 1, BLOCK_SEL_ERASE, m_BlockOffset,
                               listed_blocks};
        result = ForEachBlock(range, ALG_ERASE_FAIL, [&](uint32_t block) { return EraseWhereGood(block); });
        return result == ALG_OK;
    });
    return FinishErase(result);
}

// The sockets on which the block lands on one of their bad blocks. The scheme "None" knows no bad
// blocks: to it they are blocks like any other.
SocketMask StdNand::SocketsWhereBad(const BlockPlace& place) const {
    SocketMask bad = 0;
    for (const uint32_t socket : kSockets) {
        if (m_BBSchemeId != kNoneSchemeId && HasSocket(place.present, socket) &&
            IsBlockBad(socket, place.phys[socket]))
            bad |= SocketBit(socket);
    }
    return bad;
}

// Erasing a bad block would wipe its mark for good; only the scheme "None" does that.
bool StdNand::EraseWhereGood(uint32_t block) {
    const BlockPlace place = PlaceOfPhysical(block);
    const SocketMask bad = SocketsWhereBad(place);
    const SocketMask spared = bad != 0 ? SwitchOffSockets(bad) : 0;
    const ScopeExit back_on([&] { EnableDutsExcept(kNumSockets, spared); });
    // The host's "none left" does not count the sockets that are being spared.
    return EraseBlock(place) || spared != 0;
}

ALG_RESULT_E StdNand::EraseUsingBBM() {
    DebugPrint("StdNand::EraseUsingBBM()\n");
    const BlockRange range{0, m_bb_mgr_p->NumBlocksProgGet(), BLOCK_SEL_ERASE, m_BlockOffset};
    ChipEnable(PIN_LOW);
    return FinishErase(ForEachBlock(range, ALG_ERASE_FAIL, [&](uint32_t block) {
        const BlockPlace place = PlaceOfLogical(block);
        return ForEachDieOf(place, place.present, [&] { return EraseBlock(place); });
    }));
}

ALG_RESULT_E StdNand::FinishErase(ALG_RESULT_E result) {
    return HasOption(OPT2_ONE_RESET_AFTER_ERASE) ? ResetAfter(result, ALG_ERASE_FAIL) : result;
}

bool StdNand::EraseBlock(const BlockPlace& place) {
    PulseChipEnable();
    if (!BlkAddSet(ERASE_SETUP, false, place, 0, m_read_timeout, true)) return false;
    Command(ERASE_CONFIRM);
    controller::Spin(kShortPause);
    Command(READ_STATUS);
    ExpectGoodStatus();

    SocketMask failed = m_nand_api_p->GangRead();
    for (uint32_t poll = 1; failed != 0 && poll < m_pDevParms->EraseTimeout; ++poll) {
        controller::Spin(kLongPause);
        failed = m_nand_api_p->GangRead();
    }
    if (failed != 0) {
        DebugPrint(
            "StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, "
            "DUT3=#%d, DUT4=#%d\n",
            place.block, place.phys[0], place.phys[1], place.phys[2], place.phys[3]);
        if (!MisCompare(ERASE, failed, DeviceAddrCompute(place.block, 0), CompareData().Read())) return false;
    }
    return HasOption(OPT2_ONE_RESET_AFTER_ERASE) || ResetDie();
}

// Blank check

ALG_RESULT_E StdNand::BlankCheck() {
    SwitchToDie(0, nullptr);
    ALG_RESULT_E result = UsesStateMachine() ? BlankCheck_SM() : BlankCheck_Std();
    if (result == ALG_OK && m_otp_info_p != nullptr) result = BlankCheckOTP();
    return result == ALG_OK ? ResetAfter(result, ALG_BLANK_FAIL) : result;
}

// There is no image during a blank check, so a scheme that must be asked which sockets get a block
// is shown two blank pages. Empty for all other schemes.
HostBuffer<uint8_t> StdNand::BlankCheckWindow(uint32_t line) {
    if (!m_bb_mgr_p->BBMDisturbBlankCheck()) return {};
    return {2 * m_PageBytes, kErased, {ERR_ALG_CONFIG, {line, kFile}, "No Enough Memory!"}};
}

ALG_RESULT_E StdNand::BlankCheckBlocks(Bytes window, uint32_t list_offset, uint32_t pages,
                                       const std::function<bool(const BlockPlace&, uint32_t)>& check) {
    const BlockRange range{0, m_bb_mgr_p->NumBlocksProgGet(), BLOCK_SEL_PROG, list_offset};
    return ForEachBlock(range, ALG_BLANK_FAIL, [&](uint32_t block) {
        const SocketMask with_data =
            window.empty() ? kAllSockets
                           : CheckDutlife(m_bb_mgr_p->PageDataGet(block, 0, WindowOver(block, window)));
        if (with_data == 0) return true;
        const BlockPlace place = PlaceOfLogical(block);
        // A scheme may leave a block in place on a socket where that block is bad: its mark is not
        // blank, and that is no fault of the socket.
        const SocketMask to_check = with_data & place.present & ~SocketsWhereBad(place);
        if (to_check == 0) return true;
        return ForEachDieOf(place, to_check, [&] {
            for (uint32_t page = 0; page < pages; ++page) {
                if (!check(place, page)) return false;
            }
            return true;
        });
    });
}

ALG_RESULT_E StdNand::BlankCheck_Std() {
    DebugPrint("StdNand::BlankCheck_Std()\n");
    HostBuffer<uint8_t> window = BlankCheckWindow(6358);
    SwitchToDie(0, nullptr);
    ChipEnable(PIN_LOW);
    return BlankCheckBlocks(window, m_BlockOffset, m_PagesPerBlock,
                            [&](const BlockPlace& place, uint32_t page) {
                                return StartPageRead(place, page, ReadSetUp::kPlain) &&
                                       WordsAreBlank(m_PageWords, DeviceAddrCompute(place.block, page));
                            });
}

// Clocks through the next words of a read that is under way.
bool StdNand::WordsAreBlank(uint32_t words, uint64_t address) {
    CompareMask().Write(m_DefaultBBMarkMask);
    CompareData().Write(kAllOnes);
    for (uint32_t word = 0; word < words; ++word) {
        const SocketMask written = m_nand_api_p->GangRead();
        if (written != 0 && !MisCompare(BLANKCHECK, written, address + word, kAllOnes)) return false;
    }
    return true;
}

ALG_RESULT_E StdNand::BlankCheck_SM() {
    DebugPrint("StdNand::BlankCheck_SM()\n");
    HostBuffer<uint8_t> window = BlankCheckWindow(6535);
    if (PagesToCheck() != m_PagesPerBlock)
        DebugPrint("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n", PagesToCheck());
    if (!ResetDevice()) return ALG_BLANK_FAIL;
    if (m_pFlashAPI->SysEvtChk()) return ALG_ABORTED;

    ALG_RESULT_E result = ALG_OK;
    {
        const auto pass = StartStateMachinePass({});
        m_nand_api_p->CopyData2BRAM(
            HostBuffer<uint8_t>(m_PageBytes, kErased, {ERR_NO_MEMORY, {__LINE__, kFile}}), false);
        result = BlankCheckBlocks(window, 0, PagesToCheck(), [&](const BlockPlace& place, uint32_t page) {
            return PageIsBlank_SM(place, page);
        });
    }
    return ResetAfter(result, ALG_BLANK_FAIL);
}

bool StdNand::PageIsBlank_SM(const BlockPlace& place, uint32_t page) {
    m_nand_api_p->SM_SetNandAddr(GenerateDevAddr(place, page), false);
    m_nand_api_p->SM_DataCompareBuff8(m_PageWords, false, true);
    const uint8_t failed = m_nand_api_p->SM_VerData_GetResult();
    if (failed == 0) return true;
    DebugPrint("BlankCheck fail, blk %d, page %d\n", place.block, page);
    return MisCompare(BLANKCHECK, failed, DeviceAddrCompute(place.block, page), kAllOnes);
}
