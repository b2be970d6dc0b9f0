// StdNand: power-up, identification and power-down.
#include "alg/Adapters.h"
#include "alg/stdnand.h"
#include "platform/Os.h"

namespace {

// An even number of passes: IdLoopPass drives ones on even passes and zeros on odd ones, so each
// level gets 128 of the 256 passes on every die.
constexpr uint32_t kIdLoopPasses = 256;
// This and kWriteProtectTurns count turns of controller::Spin, not microseconds; kPowerOnDelayMs
// is in milliseconds for os::delay.
constexpr uint32_t kSupplyRiseTurns = 10000;
constexpr uint32_t kWriteProtectTurns = 1000;
constexpr uint32_t kPowerOnDelayMs = 10;

}  // namespace

// The supplies come on in the order 3, 1, 2 with ALGF_SUPPLY3_FIRST and 1, 3, 2 without it. Supply
// 2 is last either way, and only that last call passes true. The pins are put in their idle state
// before the first supply and write protection is lifted only after the last, so the two set-up
// calls cannot change places.
void StdNand::PowerUp() {
    DebugPrint("StdNand::PowerUp\n");
    SetUpPrePowerUp();
    const bool third_first = HasOption(ALGF_SUPPLY3_FIRST);
    if (third_first) m_pFlashAPI->Supply3Set(m_pDevParms->Supply3Level, false);
    m_pFlashAPI->Supply1Set(m_pDevParms->Supply1Level, false);
    if (!third_first) m_pFlashAPI->Supply3Set(m_pDevParms->Supply3Level, false);
    m_pFlashAPI->Supply2Set(m_pDevParms->Supply2Level, true);
    SetUpPostPowerUp();
}

void StdNand::SetUpPrePowerUp() {
    DebugPrint("StdNand::SetUpPrePowerUp\n");
    // Makes the next Program do its once-per-device work (new bad-block marks, filled bad blocks,
    // the scheme's pre-programmed blocks); Program clears the flag when it gets to its end.
    m_FirstOpFlag = true;
    m_DutsOffMask = 0;
    m_ChipECC = kChipEccUnknown;
    m_PrimaryBadBlockInfo_p.Fill(0);
    m_SecondaryBadBlockInfo_p.Fill(0);
    ForgetFreePages();  // a page that was blank for the last devices may carry a table for these

    SetUpFpga();
    if (m_pFlashAPI->PinValidChk(m_pinSE)) m_pFlashAPI->PinLevelSet(m_pinSE, PIN_LOW, 0, 0);
    // Write protection is held on, WP low, while the supplies rise; SetUpPostPowerUp calls this
    // again with PIN_HIGH to lift it.
    SetUpControlPins(PIN_LOW);
}

void StdNand::SetUpControlPins(PIN_LEVEL_E write_protect) const {
    m_pFlashAPI->PinLevelSet(PIN_WP, write_protect, 0, 0);
    if (m_pDevParms->AdapterNum != kAdapterWithoutB3) m_pFlashAPI->PinLevelSet(PIN_B3, PIN_LOW, 0, 0);
    ChipEnable(PIN_HIGH);
}

// The schemes rely on the order of these calls.
void StdNand::SetUpPostPowerUp() {
    DebugPrint("StdNand::SetUpPostPowerUp\n");
    controller::Spin(kSupplyRiseTurns);
    SwitchToDie(0, nullptr);
    SetUpControlPins(PIN_HIGH);
    m_pFlashAPI->PowerStateSet(true);
    os::delay(kPowerOnDelayMs);

    // The numbers given to ResetOrRaise and the two reporting methods are the line values that the
    // error will carry. They tell apart calls that share one message, so keep them distinct.
    ResetOrRaise(3841);
    if (!m_bSafetyIDOff) IDCheckLoop(kIdLoopPasses);
    if (!BadBlockMemUpdate(m_PrimaryBadBlockInfo_p))
        Raise(ERR_ALG_CONFIG, {3850, kFile}, "Unknown error calling BadBlockMemUpdate");
    // The table must have been read by now: this adds the scheme's own blocks to it, and the
    // reports that follow then cover both kinds.
    AddBlocksToMarkBad();
    ReportBadBlocksToScheme(3881);
    m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
    LetSchemeJudgeSockets(3896);
    ResetOrRaise(3900);
    // PreProgramEntry deselects each block it has written. They are selected again here so that
    // the new devices are programmed with them too.
    PreProgVeriBlocksFlagRestore();
}

void StdNand::ResetOrRaise(uint32_t line) {
    if (!ResetDevice()) Raise(ERR_ALG_CONFIG, {line, kFile}, "Unknown error calling ResetDie");
}

void StdNand::AddBlocksToMarkBad() {
    m_MarkBadResult = m_bb_mgr_p->GetBlocksToMarkBad(m_MarkBadLists, m_pPageBuf, m_MarkBadPages);
    if (m_MarkBadResult == MARK_BAD_NOTHING) return;
    // The saved table must be empty here. Power-down empties it, so a second power-up without a
    // power-down between them ends in this error if the scheme again has blocks to mark.
    if (!m_SavedBadBlockInfo_p.empty()) Raise(ERR_ALG_CONFIG, {3866, kFile}, "Memory Leak Detected");
    // The copy is taken before the new blocks are added, so it holds the table without them.
    m_SavedBadBlockInfo_p.assign(m_PrimaryBadBlockInfo_p.begin(), m_PrimaryBadBlockInfo_p.end());
    AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
}

void StdNand::ReportBadBlocksToScheme(uint32_t line) {
    m_bb_mgr_p->NewDevicesNotify();
    for (uint32_t block = 0; block < m_DevBlocks; ++block) {
        // One bit per socket: a block that is good on all sockets is zero and is not reported.
        const SocketMask bad = m_PrimaryBadBlockInfo_p[block];
        if (bad != 0 && m_bb_mgr_p->ReportBadBlock(bad, block) != 0) {
            Raise(ERR_ALG_CONFIG, {line, kFile}, "Unknown error calling ReportBadBlock");
        }
    }
}

void StdNand::LetSchemeJudgeSockets(uint32_t line) {
    m_bb_mgr_p->PostBadBlockInfo();
    // Here true means refusal: the scheme does not accept the number or position of the bad
    // blocks.
    if (m_bb_mgr_p->BadBlocksReadNotify()) {
        Raise(ERR_ALG_CONFIG, {line, kFile}, "unexpected number or position of bad blocks see eventlog");
    }
}

void StdNand::SetBadBlockMarks() {
    // The marks are read and reported before Erase, since erasing a block can wipe the mark it
    // carries.
    if (!BadBlockMemUpdate(m_PrimaryBadBlockInfo_p))
        Raise(ERR_ALG_CONFIG, {__LINE__, kFile}, "Unknown error calling BadBlockMemUpdate");
    ReportBadBlocksToScheme(6728);
    LetSchemeJudgeSockets(6747);
    Erase();
    ChipEnable(PIN_LOW);
    ResetOrRaise(6788);
}

// Identification

void StdNand::StartIdRead() const {
    CompareMask().Write(m_DefaultBBMarkMask);
    const uint32_t times = HasOption(ALGF_REPEAT_COMMANDS) ? 2 : 1;
    for (uint32_t time = 0; time < times; ++time) {
        Command(READ_ID);
        m_nand_api_p->AddrWrite(0);
        CompareData().Write(m_pDevParms->MakerID);
    }
}

StdNand::IdMismatch StdNand::CompareNextId(uint16_t expected) const {
    // Each read cycle yields the next ID byte, so the expected value has to be in the compare
    // register before GangRead. The result holds the sockets that differed.
    CompareData().Write(expected);
    return {m_nand_api_p->GangRead(), expected};
}

StdNand::IdMismatch StdNand::CompareIds() const {
    const IdMismatch maker = CompareNextId(m_pDevParms->MakerID);
    // After a maker mismatch the device ID is not read, and the maker ID is the one reported.
    // IDCheck differs: it goes on to the device ID if the host accepts the maker mismatch.
    return maker.sockets != 0 ? maker : CompareNextId(m_pDevParms->DeviceID);
}

bool StdNand::ReportId(const IdMismatch& mismatch) {
    return mismatch.sockets == 0 || MisCompare(IDCHECK, mismatch.sockets, 0, mismatch.expected);
}

std::string StdNand::SocketNumbers(SocketMask sockets) {
    std::string text;
    for (uint32_t number = 1; number <= kNumSockets; ++number) {
        // Operators count from 1 and in the opposite direction to the mask: number 1 is the
        // highest socket, kNumSockets - 1, and the last number is bit 0.
        if (HasSocket(sockets, kNumSockets - number)) text += Format("%d, ", number);
    }
    return text;
}

bool StdNand::IDCheck() {
    DebugPrint("StdNand::IDCheck()\n");
    const bool identified = ForEachDie([&](const NandDieInfo&) {
        ChipEnable(PIN_LOW);
        StartIdRead();
        return ReportId(CompareNextId(m_pDevParms->MakerID)) &&
               ReportId(CompareNextId(m_pDevParms->DeviceID));
    });
    // The reset stands first so that it is done even when identification failed.
    return ResetDevice() && identified;
}

// A loose contact reads back whatever was last on the bus. Asking many times, with the bus driven
// to all ones and all zeros in turn, finds it before it can hide a bad-block mark.
bool StdNand::IDCheckLoop(uint32_t count) {
    Post("StdNand::IDCheckLoop: count = %d", count);
    const bool identified = ForEachDie([&](const NandDieInfo&) {
        for (uint32_t pass = 0; pass < count; ++pass) {
            if (!IdLoopPass(pass)) return false;
        }
        return true;
    });
    ChipEnable(PIN_HIGH);
    return ResetDevice() && identified;
}

bool StdNand::IdLoopPass(uint32_t pass) {
    ChipEnable(PIN_LOW);
    StartIdRead();
    // Comes after the command and address and before the first compare, so that a contact that
    // does not conduct shows this level instead of a left-over ID.
    m_nand_api_p->SetDataPins(pass % 2 == 0 ? kAllOnes : 0, true);
    const IdMismatch mismatch = CompareIds();
    bool go_on = ReportId(mismatch);
    if (mismatch.sockets != 0)
        Post("StdNand::IDCheckLoop(): failed on socket(s): %s", SocketNumbers(mismatch.sockets).c_str());
    // A failed reset ends the loop even if the IDs matched or the host chose to go on.
    if (HasOption(OPT2_RESET_AFTER_ID) && !ResetDie()) go_on = false;
    ChipEnable(PIN_HIGH);
    return go_on;
}

// Power-down

void StdNand::PowerDown() {
    DebugPrint("StdNand::PowerDown()\n");
    // Runs on every way out, including an exception, so the supplies go off even if the reset or
    // the comparison fails.
    const ScopeExit in_any_case([this] { ForgetDevicesAndSwitchOff(); });
    ResetDevice();
    // The conditions are tested in this order so that the marks are read again only when the check
    // is wanted and no system event is pending.
    if (m_bCheckBBMarkInDataFile && !m_pFlashAPI->SysEvtChk() &&
        BadBlockMemUpdate(m_SecondaryBadBlockInfo_p)) {
        CompareBadBlocksWithPowerUp();
    }
}

// A mark that has come or gone means that the product would not find its data where it was put.
void StdNand::CompareBadBlocksWithPowerUp() {
    // The power-up table may hold blocks that the scheme added. They are added to the new table as
    // well, or they would show up as marks that have vanished.
    if (m_MarkBadResult == MARK_BAD_COUNT_ONLY || (m_MarkBadResult != MARK_BAD_NOTHING && m_bReadDone)) {
        AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
    }
    m_bReadDone = false;

    const SocketMask active = ActiveDUTMaskGet();
    SocketMask changed = 0;
    for (uint32_t block = 0; block < m_DevBlocks; ++block) {
        const uint8_t before = m_PrimaryBadBlockInfo_p[block];
        const uint8_t now = m_SecondaryBadBlockInfo_p[block];
        // Only active sockets count. With before 0x05, now 0x07 and active 0x03, the difference is
        // 0x02, so socket bit 1 has changed; with active 0x05 the block would be passed over.
        if (((before ^ now) & active) == 0) continue;
        Post("Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n", block, before, now);
        changed |= (before ^ now) & active;
    }
    if (changed != 0) MisCompare(READ, changed, 0, 0);
}

void StdNand::ForgetDevicesAndSwitchOff() {
    m_PrimaryBadBlockInfo_p.Fill(0);
    m_SecondaryBadBlockInfo_p.Fill(0);
    m_SavedBadBlockInfo_p = std::vector<uint8_t>();
    m_pPageBuf.Fill(kErased);
    // The scheme has to see the lists before they are emptied on the next line.
    m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_MarkBadLists);
    m_MarkBadLists = {};

    ChipEnable(PIN_HIGH);
    // Write protection goes on, and is given time to settle, while the chips still have power.
    m_pFlashAPI->PinLevelSet(PIN_WP, PIN_LOW, 0, 0);
    controller::Spin(kWriteProtectTurns);
    m_pFlashAPI->PowerStateSet(false);
    m_pFlashAPI->Supply1Set(0, false);
    m_pFlashAPI->Supply2Set(0, false);
    m_pFlashAPI->Supply3Set(0, true);
}
