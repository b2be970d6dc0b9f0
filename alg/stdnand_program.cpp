// StdNand: program. The status of a page is collected only once the next one has been fetched, so
// that the devices work while the scheme does.
#include "alg/stdnand.h"
#include "alg/stdnand_page.h"
#include "bbm/HostServices.h"

ALG_RESULT_E StdNand::Program(ImagePageInfo& img) {
    SwitchToDie(0, nullptr);
    if (m_FirstOpFlag && m_MarkBadResult == MARK_BAD_WRITE) WriteNewBadBlocks();
    if (!ResetDevice()) return ALG_PROG_FAIL;
    ChipEnable(PIN_LOW);
    if (m_FirstOpFlag) {
        if (const ALG_RESULT_E result = FirstProgramWork(); result != ALG_OK) return result;
    }

    ALG_RESULT_E result = UsesStateMachine() ? Program_SM(img) : Program_Std(img);
    if (result == ALG_OK && m_otp_info_p != nullptr) result = ProgramOTP(img);
    if (result == ALG_OK) result = ResetAfter(result, ALG_PROG_FAIL);
    m_FirstOpFlag = false;
    return result;
}

ALG_RESULT_E StdNand::FirstProgramWork() {
    if (Setting("Fill bad block with zero") == 1U || m_bb_mgr_p->FillBadBlocksWithZeros()) {
        FillBadBlock();
        // A bad block may have left the fail bit set, and the next page would be blamed for it.
        if (!ResetDevice()) return ALG_PROG_FAIL;
        ChipEnable(PIN_LOW);
    }
    if (MarksSkipInventec()) MarkBadBlock();
    return PreProgVeriBlocks();
}

ALG_RESULT_E StdNand::ProgramBlocks(const ImagePageInfo& img, const BlockRange& range, BlockStep step) {
    return ForEachBlock(range, ALG_PROG_FAIL, [&](uint32_t block) {
        return RunOnBlock(step, PROGRAM, img, PlaceOfLogical(block));
    });
}

// What stays the same for every page of the block is worked out before the first.
template <class ProgramPage>
bool StdNand::ForEachPageToProgram(const ImagePageInfo& img, uint32_t block, const ProgramPage& program) {
    SetBlockChipECC(block);
    CheckBlockFreePages(img, block);
    const bool free_pages_known = FreePagesKnown(block);
    const bool check_marks = m_bCheckBBMarkInDataFile && !m_bProgramDone;
    if (check_marks) NoteMarkPages(block);
    for (uint32_t page = 0; page < m_PagesPerBlock; ++page) {
        if (free_pages_known && IsLeftFree(block, page)) continue;
        const OutgoingPage out = FetchPage(img, block, page);
        if (out.sockets == 0) continue;
        if (check_marks && IsMarkPage(page)) CheckImageBadBlkmark(out, block, page);
        if (!program(page, out)) return false;
    }
    return true;
}

// Plain cycles

ALG_RESULT_E StdNand::Program_Std(const ImagePageInfo& img) {
    DebugPrint("StdNand::Program() blk %d to %d\n", img.first_blk, img.first_blk + img.num_blks - 1);
    const BlockRange range = RequestedBlocks(img, m_bb_mgr_p->NumBlocksProgGet(), m_BlockOffset);
    ALG_RESULT_E result = ResetAfter(ALG_OK, ALG_PROG_FAIL);
    ChipEnable(PIN_LOW);
    m_bProgramDone = false;

    if (result == ALG_OK) result = ProgramBlocks(img, range, &StdNand::ProgramBlock_Std);
    if (result == ALG_OK && !ProgStatusCheck()) result = ALG_PROG_FAIL;
    result = ResetAfter(result, ALG_PROG_FAIL);
    m_bProgramDone = result == ALG_OK;
    return result;
}

// Each page waits for the one before (GetProgResult, with the block's record of the poll).
bool StdNand::ProgramBlock_Std(const ImagePageInfo& img, const BlockPlace& place) {
    const uint32_t block = place.block;  // kept at hand, not read again after every call
    const BlockRows rows = RowsOf(place);
    const PageCycles cycles = ProgramCycles();
    const bool wait_each_page = HasOption(OPT_WAIT_EACH_PAGE);
    const bool sent = ForEachPageToProgram(img, block, [&](uint32_t page, const OutgoingPage& out) {
        // A socket that sits this page out keeps its status until it is next asked.
        return WithOnlySockets(out.sockets, [&] [[gnu::always_inline]] {
            return AwaitProgResult(cycles.status, cycles.polls, block, page) &&
                   SendPage(cycles, block, rows, page, out) &&
                   (!wait_each_page || AwaitProgResult(cycles.status, cycles.polls, block, page));
        });
    });
    // The next block may lie on another die, where this page's status cannot be read.
    return sent && (NumDies() == 1 || GetProgResult(block, m_PagesPerBlock));
}

void StdNand::PageProgramSet(const PageData& page, uint32_t words) const {
    m_nand_api_p->DataWriteSets(page.data, words, WordBytes());
}

// The state machine

ALG_RESULT_E StdNand::Program_SM(const ImagePageInfo& img) {
    const BlockRange range = RequestedBlocks(img, m_bb_mgr_p->NumBlocksProgGet(), 0);
    DebugPrint("StdNand::Program_SM() blk %d to %d\n", range.first, range.end - 1);
    if (range.end <= range.first) return ALG_OK;
    if (!ResetDevice()) return ALG_PROG_FAIL;
    ChipEnable(PIN_LOW);
    if (m_pFlashAPI->SysEvtChk()) return ALG_ABORTED;

    ALG_RESULT_E result = ALG_OK;
    {
        const auto pass =
            StartStateMachinePass({.chips_enabled = true, .interleaved_verify = m_bVerifyAfterProgram != 0});
        result = ProgramBlocks(img, range, &StdNand::ProgramBlock_SM);
    }
    if (result == ALG_OK && !ProgStatusCheck()) result = ALG_PROG_FAIL;
    return ResetAfter(result, ALG_PROG_FAIL);
}

// The two banks take turns, so that one page is loaded while the other is programmed. A page is
// started even when the host has just refused the one before; the block ends after it.
bool StdNand::ProgramBlock_SM(const ImagePageInfo& img, const BlockPlace& place) {
    const BlockRows rows = RowsOf(place);
    bool second_bank = false;
    const bool sent = ForEachPageToProgram(img, place.block, [&](uint32_t page, const OutgoingPage& out) {
        const bool common = out.mode == DATA_MODE_COMMON;
        m_nand_api_p->SM_SetNandAddr(GenerateDevAddr(rows, page), second_bank);
        if (common) m_nand_api_p->CopyData2BRAM(out.data[0], second_bank);
        const bool before_passed = GetProgResult(place.block, page);
        bool started = true;
        if (common) {
            m_nand_api_p->SM_DataWriteBuff8(out.words, second_bank);
        } else {
            started = ProgramOwnPages(place, rows, page, out);
        }
        second_bank = !second_bank;
        return before_passed && started;
    });
    return sent && GetProgResult(place.block, m_PagesPerBlock);
}

// The state machine sends all sockets the same data, so pages of their own go by plain cycles, with
// everything that the state machine would have checked.
bool StdNand::ProgramOwnPages(const BlockPlace& place, const BlockRows& rows, uint32_t page,
                              const OutgoingPage& out) {
    const auto borrowed = BorrowBusFromStateMachine();
    const OnlySockets with_data(*this, out.sockets);
    return SendPage(ProgramCycles(), place.block, rows, page, out) && GetProgResult(place.block, page) &&
           (!m_bVerifyAfterProgram ||
            VerifyPage(VerifyCycles(), place, rows, page, out, UnverifiedWords(place.block)));
}

// Status

// The wait for the page under way (AwaitProgResult); the state machine's and a failure's way out of line.
bool StdNand::GetProgResult(uint32_t block, uint32_t page) {
    if (m_nand_api_p->SM_OwnsBus()) return StateMachineProgResult(block, page);
    return AwaitProgResult(StatusPollOf(), m_pDevParms->ProgTimeout, block, page);
}

bool StdNand::StateMachineProgResult(uint32_t block, uint32_t page) {
    ExpectGoodStatus();
    const SocketMask failed = m_nand_api_p->SM_ProgData_GetResult();
    return failed == 0 || ReportProgramFailure(block, page, failed);
}

bool StdNand::ReportProgramFailure(uint32_t block, uint32_t page, SocketMask failed) {
    DebugPrint("Program fail, log_blk %d, page %d\n", block, page);
    return MisCompare(PROGRAM, failed, DeviceAddrCompute(block, page), CompareData().Read());
}

bool StdNand::ProgStatusCheck() {
    const SocketMask failed = WaitForGoodStatus(m_pDevParms->ProgTimeout);
    return failed == 0 || MisCompare(PROGRAM, failed, 0, CompareData().Read());
}

// The blocks that the scheme wants on the devices before all others, typically its bad-block table

ALG_RESULT_E StdNand::PreProgVeriBlocks() {
    const uint32_t entries = m_bb_mgr_p->GetNumBlocksPreProg();
    if (entries == 0) return ALG_OK;
    DebugPrint("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0, nullptr);

    HostBuffer<uint8_t> buffer(BlockBytes(), kErased, {ERR_ALG_CONFIG, {5453, kFile}, "No Enough Memory!"});
    for (uint32_t index = 0; index < entries; ++index) {
        if (const ALG_RESULT_E result = PreProgramEntry(index, buffer); result != ALG_OK) return result;
    }
    if (!ProgStatusCheck() || !ResetDevice()) return ALG_PROG_FAIL;
    ChipEnable(PIN_LOW);
    return ALG_OK;
}

ALG_RESULT_E StdNand::PreProgramEntry(uint32_t index, Bytes buffer) {
    SocketBlocks phys = OnAllSockets(kNoBlock);
    const uint32_t block = m_bb_mgr_p->GetPreProgBlock(index, phys);
    if (block >= m_ImageBlocks) {
        // It borrows the last block's number, but must not share its free pages.
        const uint32_t borrowed = m_DevBlocks - 1;
        ForgetFreePages(borrowed);
        const ScopeExit forget([&] { ForgetFreePages(borrowed); });
        std::ranges::fill(buffer, kErased);
        return PreProgramBlock(borrowed, phys, buffer);
    }
    if (!IsSelected(block)) return ALG_OK;
    if (index >= m_pPreProgFlags.size())
        Raise(ERR_ALG_INTERNAL, {__LINE__, kFile},
              "The scheme names more blocks to pre-program than it announced");

    FetchImageBlock(block, buffer);
    const ALG_RESULT_E result = PreProgramBlock(block, phys, buffer);
    if (result == ALG_OK) {  // only now, or a second attempt would pass without the block
        m_pFlashAPI->BlockSelSet(BLOCK_SEL_PROG, block, false);
        m_pPreProgFlags[index] = 1;
    }
    return result;
}

void StdNand::FetchImageBlock(uint32_t block, Bytes buffer) {
    const uint64_t address = SectorOf(block).address;
    const bool whole_bytes = m_DataWidth % 8 == 0;
    if (!whole_bytes)
        DebugPrint("STDNAND::PreProgVeriBlocks() (m_DataWidth %% 0x08) != 0x00, maybe cause problem\n");
    if (!TryReadImage(whole_bytes ? address * WordBytes() : address / 8 * m_DataWidth, buffer)) {
        Raise(ERR_ALG_INTERNAL, {whole_bytes ? 5478U : 5489U, kFile}, "ImageBufGet Failed");
    }
}

ALG_RESULT_E StdNand::PreProgramBlock(uint32_t block, const SocketBlocks& phys, Bytes data) {
    if (m_pFlashAPI->SysEvtChk()) return ALG_ABORTED;
    const ImagePageInfo img = WindowOver(block, data);
    BlockPlace place = BlockNumTranslate(kNoBlock, &phys);
    place.block = block;

    // The status comes before the verify, whose resets would wipe it.
    if (!RunOnBlock(&StdNand::ProgramBlock_Std, PROGRAM, img, place) ||
        !GetProgResult(block, m_PagesPerBlock))
        return ALG_PROG_FAIL;
    return RunOnBlock(&StdNand::VerifyBlock_Std, VERIFY, img, place) ? ALG_OK : ALG_VERIFY_FAIL;
}

void StdNand::PreProgVeriBlocksFlagRestore() {
    if (m_pPreProgFlags.empty()) return;
    const uint32_t entries = std::min<uint32_t>(m_bb_mgr_p->GetNumBlocksPreProg(), m_pPreProgFlags.size());
    for (uint32_t index = 0; index < entries; ++index) {
        SocketBlocks phys{};
        const uint32_t block = m_bb_mgr_p->GetPreProgBlock(index, phys);
        if (block >= m_ImageBlocks || m_pPreProgFlags[index] == 0) continue;
        m_pFlashAPI->BlockSelSet(BLOCK_SEL_PROG, block, true);
        m_pPreProgFlags[index] = 0;
    }
}

// A window that starts at `block` and holds no more than `buffer`.
ImagePageInfo StdNand::WindowOver(uint32_t block, Bytes buffer) const {
    return {.buf_p = buffer.data(),
            .buf_last_p = &buffer.back(),
            .buf_img_offset = uint64_t{block} * BlockBytes(),
            .first_blk = block,
            .num_blks = 1};
}
