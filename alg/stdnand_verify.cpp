// StdNand: verify and read.
#include <bit>

#include "alg/stdnand.h"
#include "alg/stdnand_page.h"
#include "bbm/Fields.h"

// The state machine is used only if the allowance is below the highest count it can report;
// otherwise plain cycles do the work. The OTP area is verified only after the blocks have passed.
// A failure is returned as it is, without the last reset.
ALG_RESULT_E StdNand::Verify(ImagePageInfo& img) {
    SwitchToDie(0, nullptr);
    SetChipECC(0);
    // A count that has stopped cannot tell an allowance from any number of errors beyond it.
    const bool countable = m_ErrorBitsAllowed < NANDHardwareAPI::kMaxCountedBitErrors;
    ALG_RESULT_E result = UsesStateMachine() && countable ? Verify_SM(img) : Verify_Std(img);
    if (result == ALG_OK && m_otp_info_p != nullptr) result = VerifyOTP(img);
    return result == ALG_OK ? ResetAfter(result, ALG_VERIFY_FAIL) : result;
}

StdNand::BlockRange StdNand::BlocksToVerify(const ImagePageInfo& img, uint32_t list_offset) {
    // After a read, the blocks to verify are those the scheme counts for reading; otherwise those
    // it counts for programming.
    const bool after_read = m_pFlashAPI->CurOpGet() == kOpVerifyAfterRead;
    return RequestedBlocks(img, after_read ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet(),
                           list_offset);
}

// "Verify Level", which only the state machine's passes heed. Never none: a pass that compared no
// page would pass any chip.
uint32_t StdNand::PagesToCheck() const {
    // The pages checked are the first ones of the block. With 64 pages, a divisor of 4 gives 16,
    // pages 0 to 15; a divisor of 128 would give 0 and is raised to 1.
    return std::max(m_PagesPerBlock / m_VerifyLevelDiv, 1U);
}

// A chip that computes its own check codes has rewritten the spare area.
uint32_t StdNand::UnverifiedWords(uint32_t block) {
    return QueryExpOnChipECCState(block) != 0 ? m_SpareWords : 0;
}

// Plain cycles

ALG_RESULT_E StdNand::Verify_Std(const ImagePageInfo& img) {
    DebugPrint("StdNand::Verify() blk %d to %d\n", img.first_blk, img.first_blk + img.num_blks - 1);
    ChipEnable(PIN_LOW);
    const ALG_RESULT_E result =
        ForEachBlock(BlocksToVerify(img, m_BlockOffset), ALG_VERIFY_FAIL, [&](uint32_t block) {
            return RunOnBlock(&StdNand::VerifyBlock_Std, VERIFY, img, PlaceOfLogical(block));
        });
    // Done after a failed pass too, with that result handed in.
    return ResetAfter(result, ALG_VERIFY_FAIL);
}

bool StdNand::VerifyBlock_Std(const ImagePageInfo& img, const BlockPlace& place) {
    // The check-code state, rows and cycles hold for the whole block, so they are worked out once
    // before the page loop.
    const uint32_t unverified = UnverifiedWords(place.block);
    const BlockRows rows = RowsOf(place);
    const PageCycles cycles = VerifyCycles();
    for (uint32_t page = 0; page < m_PagesPerBlock; ++page) {
        const OutgoingPage out = FetchPage(img, place.block, page);
        // No socket has data for this page, so there is nothing to compare it with and it is not
        // read.
        if (out.sockets == 0) continue;
        if (!WithOnlySockets(out.sockets, [&] [[gnu::always_inline]] {
                return VerifyPage(cycles, place, rows, page, out, unverified);
            }))
            return false;
    }
    if (!HasOption(OPT2_RESET_AFTER_VERIFY)) return true;
    const bool ready = ResetDie();
    // Verify_Std enables the chips only once, before the first block, so they are enabled again
    // here for the next one, whatever the reset returned.
    ChipEnable(PIN_LOW);
    return ready;
}

// With an allowance of bit errors, past the compare mask.
bool StdNand::PageVerifyGangCounting(uint32_t block, uint32_t page, ConstBytes data) {
    const NANDHardwareAPI& fpga = *m_nand_api_p;
    BitErrorRecord errors{};
    // The compare reports only sockets with more errors than the allowance, and fills in one
    // record for each socket.
    const SocketMask failed = m_DataWidth == 8 ? fpga.DataCompareBuff8(data, m_ErrorBitsAllowed, &errors)
                                               : fpga.DataCompareBuff16(data, m_ErrorBitsAllowed, &errors);
    if (failed == 0) return true;

    // The host is asked first and its answer kept, so the details are posted whether or not it
    // lets the verify go on.
    const bool go_on = MisCompare(VERIFY, failed, DeviceAddrCompute(block, page), CompareData().Read());
    for (const uint32_t socket : kSockets) {
        if (!HasSocket(failed, socket)) continue;
        // A record packs the error count in its top 8 bits and the position in the lower 24:
        // 0x03000210 means 3 errors up to byte 528.
        Post("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", socket,
             errors[socket] >> 24, errors[socket] & 0xFFFFFF, block, page);
    }
    return go_on;
}

// Compares a page whose sockets each expect their own data. DataCompareSets runs until sockets
// differ or the words are used up; the bit errors of that last word are counted here, and the run
// resumes behind it. Errors add up over the page, and a socket fails once its total exceeds the
// allowance.
bool StdNand::PageVerifySet(uint32_t block, uint32_t page, const PageData& data, uint32_t words) {
    CompareMask().Write(m_DefaultBBMarkMask);
    PerSocket<uint32_t> errors{};
    SocketMask failed = 0;
    for (uint32_t done = 0; done < words;) {
        const controller::RunEnd end = m_nand_api_p->DataCompareSets(data.data, done, words, WordBytes());
        // The run's last word is the one that differed. If the first run takes 10 words, i is 9
        // and the next run starts at word 10.
        done += end.words;
        const SocketMask differing = end.read;
        if (differing == 0) continue;
        const uint32_t i = done - 1;
        const SocketWords expected = WordsAt(data, i);
        for (const uint32_t socket : kSockets) {
            // A socket that has already failed is not counted further.
            if (!HasSocket(differing & ~failed, socket)) continue;
            // Bits set in the mask are left out, as in the compare itself. Expected 0xFF0F and
            // read 0xFF0B differ in 0x0004, which adds one error if that bit is not masked.
            errors[socket] += std::popcount<uint16_t>((expected[socket] ^ m_nand_api_p->SocketData(socket)) &
                                                      ~m_DefaultBBMarkMask);
            if (errors[socket] > m_ErrorBitsAllowed) failed |= SocketBit(socket);
        }
        for (const uint32_t socket : kSockets) {
            if (m_ErrorBitsAllowed == 0 || !HasSocket(failed, socket)) continue;
            Post("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n", socket,
                 errors[socket], i, block, page);
        }
        // If the host accepts the failure, the rest of the page is still compared; if it refuses,
        // the page ends here.
        if (failed != 0 && !MisCompare(VERIFY, failed, DeviceAddrCompute(block, page) + i, 0)) return false;
    }
    return true;
}

// The state machine

ALG_RESULT_E StdNand::Verify_SM(const ImagePageInfo& img) {
    const BlockRange range = BlocksToVerify(img, 0);
    DebugPrint("StdNand::Verify_SM() blk %d to %d\n", range.first, range.end - 1);
    if (PagesToCheck() != m_PagesPerBlock)
        DebugPrint("StdNand::Verify_SM() - Verifying %d device pages per device block\n", PagesToCheck());
    // Nothing to verify counts as a pass, and the devices are not touched.
    if (range.end <= range.first) return ALG_OK;
    // Program_SM has already compared the pages in its interleaved pass, so a verify that follows
    // programming is not done twice.
    if (m_bVerifyAfterProgram && m_pFlashAPI->CurOpGet() == kOpVerifyAfterProgram) {
        DebugPrint("%s - Skip separate Verify\n", "Verify After Programming");
        return ALG_OK;
    }
    if (!ResetDevice()) return ALG_VERIFY_FAIL;
    if (m_pFlashAPI->SysEvtChk()) return ALG_ABORTED;

    // The inner scope ends the state machine's pass before ResetAfter uses the devices.
    ALG_RESULT_E result = ALG_OK;
    {
        const auto pass = StartStateMachinePass({});
        result = ForEachBlock(range, ALG_VERIFY_FAIL, [&](uint32_t block) {
            return RunOnBlock(&StdNand::VerifyBlock_SM, VERIFY, img, PlaceOfLogical(block));
        });
    }
    return ResetAfter(result, ALG_VERIFY_FAIL);
}

// A page is started even when the host has just refused the one before; the block ends after it,
// and its result is still collected.
bool StdNand::VerifyBlock_SM(const ImagePageInfo& img, const BlockPlace& place) {
    const uint32_t pages = PagesToCheck();
    const uint32_t unverified = UnverifiedWords(place.block);
    const BlockRows rows = RowsOf(place);
    // The banks alternate so that the next page's data can be loaded while the page before is
    // still being compared. The order within a turn matters: set the address, load the data,
    // collect the earlier result, then start the new compare.
    bool second_bank = false;
    bool passed = true;
    uint32_t page = 0;
    for (; page < pages && passed; ++page) {
        const OutgoingPage out = FetchPage(img, place.block, page);
        if (out.sockets == 0) continue;
        const bool common = out.mode == DATA_MODE_COMMON;
        m_nand_api_p->SM_SetNandAddr(GenerateDevAddr(rows, page), second_bank);
        if (common) m_nand_api_p->CopyData2BRAM(out.data[0], second_bank);
        passed = CollectCompareResult(place.block, page, page);
        if (common) {
            m_nand_api_p->SM_DataCompareBuff8(WordsToCompare(out, unverified), second_bank, true);
        } else {
            // The state machine compares all sockets with the same data, so a page with data per
            // socket is verified by plain cycles on the borrowed bus. The socket selection,
            // declared last, is undone first, before the bus goes back.
            const auto borrowed = BorrowBusFromStateMachine();
            const OnlySockets with_data(*this, out.sockets);
            // VerifyPage stands before passed so that the page is verified even after a refusal;
            // the other way round, && would skip it.
            passed = VerifyPage(VerifyCycles(), place, rows, page, out, unverified) && passed;
        }
        // Changes only when a page was started: a page skipped for want of data leaves the bank as
        // it was.
        second_bank = !second_bank;
    }
    // Each turn collects the result of an earlier page, so the last one is still outstanding here.
    // The call comes before passed for the same reason as above: && must not skip it.
    return CollectCompareResult(place.block, page, page - 1) && passed;
}

// The result is that of the page before `page`.
bool StdNand::CollectCompareResult(uint32_t block, uint32_t page, uint32_t reported_page) {
    // Kept as 32 bits because the failed sockets are in the low kNumSockets bits and those that
    // did not finish are in the bits above.
    uint32_t failed = m_nand_api_p->SM_VerData_GetResult();
    if (failed != 0) failed = ProcessVerifyBitFail(block, page, failed);
    if (failed == 0) return true;
    DebugPrint("Verify fail, blk %d, page %d\n", block, page);
    return MisCompare(VERIFY, failed, DeviceAddrCompute(block, reported_page), CompareData().Read());
}

// Forgives the sockets that stayed within the allowance, but never one that did not finish.
uint32_t StdNand::ProcessVerifyBitFail(uint32_t block, uint32_t page, uint32_t failed) {
    const uint32_t counts = m_nand_api_p->SM_BitErrorsGet();
    // Without any counts nothing can be forgiven. Going on would read zero errors for each failed
    // socket and pass it.
    if (counts == 0) return failed;
    const SocketMask unfinished = failed >> kNumSockets;
    for (const uint32_t socket : kSockets) {
        if (!HasSocket(failed & ~unfinished, socket)) continue;
        // Four bits per socket, socket 0 lowest. With counts 0x205, failed 0x05 and an allowance
        // of 3, socket 0 has 5 errors and stays failed, socket 2 has 2 and is forgiven, and 0x01
        // is returned.
        const uint32_t errors = counts >> 4 * socket & 0xF;
        if (errors <= m_ErrorBitsAllowed) {
            failed &= ~SocketBit(socket);
            DebugPrint("Verify blk %d page %d - pass Skt%d (%d bit-errors)", block, page,
                       OperatorNumber(socket), errors);
        } else {
            Post("Verify blk %d page %d - fail Skt%d (%d bit-errors)", block, page, OperatorNumber(socket),
                 errors);
        }
    }
    return failed;
}

// Read

ALG_RESULT_E StdNand::Read(ImagePageInfo& img) {
    BlockRange range = RequestedBlocks(img, m_bb_mgr_p->NumBlocksReadGet(), 0);
    range.list_end = 0;
    DebugPrint("StdNand::Read()  blk %d to %d\n", range.first, range.end - 1);
    // Power-down looks at this flag when it compares the bad-block tables.
    m_bReadDone = true;
    ForgetFreePages();  // the image is about to change
    SwitchToDie(0, nullptr);
    ChipEnable(PIN_LOW);

    ALG_RESULT_E result = ForEachBlock(range, ALG_READ_FAIL, [&](uint32_t block) {
        // A block that has no place on the socket being read is not on the chip: its image bytes
        // stay as they are.
        const BlockPlace place = PlaceOfLogical(block);
        return ForEachDieOf(place, place.present, [&] { return ReadBlock(img, place); });
    });
    if (result == ALG_OK && m_otp_info_p != nullptr) result = ReadOTP(img);
    result = ResetAfter(result, ALG_READ_FAIL);
    // The scheme is told of the new image only after the blocks, the OTP area and the final reset
    // have all succeeded.
    if (result == ALG_OK) m_bb_mgr_p->NewImageDataNotify();
    return result;
}

bool StdNand::ReadBlock(ImagePageInfo& img, const BlockPlace& place) {
    const BlockRows rows = RowsOf(place);
    for (uint32_t page = 0; page < m_PagesPerBlock; ++page) {
        const uint32_t words = m_bb_mgr_p->NumWordsReadPerPageGet(place.block, page);
        const Bytes to = m_bb_mgr_p->PageDataGetRead(place.block, page, img);
        // The scheme gives no room for a page it does not want, and no read is started for it.
        if (to.empty()) continue;
        if (!StartPageRead(place, rows, page, ReadSetUp::kRepeatConfirm)) return false;
        // The scheme sets how much of the page is read: 1056 words of two bytes fill the first
        // 2112 bytes of its buffer.
        ReadWords(Slice(to, 0, uint64_t{words} * WordBytes()));
    }
    return true;
}
