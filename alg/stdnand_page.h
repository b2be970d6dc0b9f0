// StdNand: a plain page's set-up, program and verify. These are inline, in the page loops and the few
// other places that make them: a page loop keeps its block's records in registers from page to page
// instead of passing them to a call for every page, and the register accesses stay exactly the same.
// Included only by the files of StdNand that make a page's cycles.
#pragma once

#include "alg/stdnand.h"

[[gnu::always_inline]] inline void StdNand::SendAddress(const AddressCycles& cycles, uint8_t command,
                                                        const AddressWords& address) const {
    const std::span<const uint32_t> sent(&address[cycles.first], cycles.count);
    if (cycles.usual) {
        Command(command);
        return m_nand_api_p->AddrWriteWords(sent);
    }
    if (!cycles.known) return;
    Command(command);
    SendAddressUnusually(sent);
}

// `wait_and_repeat` is for one-byte reads: the page loads on the last address cycle, and the
// repeated command takes the device out of the status mode that the wait left it in.
[[gnu::always_inline]] inline bool StdNand::SetUpPage(const PageCycles& cycles, NAND_COMMAND_E command,
                                                      bool wait_and_repeat, uint32_t block,
                                                      const BlockRows& rows, uint32_t page) {
    if (!ReadyOrReported(cycles.status, cycles.polls, block, page)) return false;
    if (cycles.reset_first && !ResetAndWait(cycles.status, cycles.reset_polls)) return false;
    SendAddress(cycles.address, command, WordsOfPage(rows, page));
    if (!wait_and_repeat) return true;
    if (!ReadyOrReported(cycles.status, cycles.polls, block, page)) return false;
    Command(command);
    return true;
}

// Afterwards every read cycle yields the next word of the page.
[[gnu::always_inline]] inline StdNand::ReadStart StdNand::StartRead(const PageCycles& cycles, uint32_t block,
                                                                    const BlockRows& rows, uint32_t page) {
    if (!cycles.two_byte_read) {
        return SetUpPage(cycles, READ_MAIN_ARRAY, true, block, rows, page) ? ReadStart::kStarted
                                                                           : ReadStart::kNotSetUp;
    }
    {
        const controller::InterruptMask unbroken(cycles.mask_setup);
        if (!SetUpPage(cycles, READ_MAIN_ARRAY, false, block, rows, page)) return ReadStart::kNotSetUp;
        Command(READ_CONFIRM);
    }
    if (!ReadyOrReported(cycles.status, cycles.polls, block, page)) return ReadStart::kStillBusy;
    Command(READ_MAIN_ARRAY);
    if (cycles.repeat_confirm) Command(READ_CONFIRM);
    controller::Spin(kShortPause);
    return ReadStart::kStarted;
}

[[gnu::always_inline]] inline bool StdNand::PageVerifyGang(uint32_t block, uint32_t page, ConstBytes data) {
    CompareMask().Write(m_DefaultBBMarkMask);
    if (m_ErrorBitsAllowed != 0) return PageVerifyGangCounting(block, page, data);
    const NANDHardwareAPI& fpga = *m_nand_api_p;
    const SocketMask failed = m_DataWidth == 8 ? fpga.DataCompareBuff8(data) : fpga.DataCompareBuff16(data);
    return failed == 0 || MisCompare(VERIFY, failed, DeviceAddrCompute(block, page), CompareData().Read());
}

// A page's verify with the start of its read.
[[gnu::always_inline]] inline bool StdNand::VerifyPage(const PageCycles& cycles, const BlockPlace& place,
                                                       const BlockRows& rows, uint32_t page,
                                                       const OutgoingPage& out, uint32_t unverified_words) {
    if (StartRead(cycles, place.block, rows, page) != ReadStart::kStarted) return false;
    const uint32_t words = WordsToCompare(out, unverified_words);
    if (out.mode == DATA_MODE_PER_SOCKET) return PageVerifySet(place.block, page, out, words);
    return PageVerifyGang(place.block, page, out.data[0].first(words * WordBytes()));
}

[[gnu::always_inline]] inline void StdNand::SendGangData(ConstBytes data) const {
    if (m_DataWidth == 16) return m_nand_api_p->DataWriteBuff16(data);
    if (!HasOption(OPT_REPEAT_READ_CONFIRM)) return m_nand_api_p->DataWriteBuff8(data);
    const controller::InterruptMask unbroken(true);
    m_nand_api_p->DataWriteBuff8(data);
}

// A page's program cycles with its set-up and its waits.
[[gnu::always_inline]] inline bool StdNand::SendPage(const PageCycles& cycles, uint32_t block,
                                                     const BlockRows& rows, uint32_t page,
                                                     const OutgoingPage& out) {
    if (!SetUpPage(cycles, PROGRAM_SETUP, false, block, rows, page)) return false;
    if (out.mode != DATA_MODE_COMMON) {
        PageProgramSet(out, out.words);
    } else if (cycles.plain_gang_data) {
        m_nand_api_p->DataWriteBuff8(out.data[0]);
    } else {
        SendGangData(out.data[0]);
    }
    Command(PROGRAM_CONFIRM);
    controller::Spin(kShortPause);
    return true;
}

// The wait for the page under way, with the block's record of the status poll: GetProgResult's while
// the bus is not the state machine's, as it never is in a plain page loop.
[[gnu::always_inline]] inline bool StdNand::AwaitProgResult(const StatusPoll& poll, uint32_t polls,
                                                            uint32_t block, uint32_t page) {
    // The pause comes before the compare is set up; neither the chips nor the bus see the order.
    controller::Spin(m_uSdelayBusyPoll * kTurnsPerMicrosecond);
    const SocketMask failed = PollGoodStatus(poll, polls);
    return failed == 0 || ReportProgramFailure(block, page, failed);
}
