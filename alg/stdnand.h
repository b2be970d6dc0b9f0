// The NAND device algorithm: the object the host drives. One class, in a file for each job:
//
//   stdnand.cpp            construction and settings
//   stdnand_access.cpp     dies, sockets, addresses, waits, and the block loop of every operation
//   stdnand_page.h         a plain page's set-up, program and verify, inline in the page loops
//   stdnand_power.cpp      power-up, identification, power-down
//   stdnand_badblocks.cpp  reading the bad blocks
//   stdnand_marking.cpp    writing into bad blocks
//   stdnand_program.cpp    program, with the blocks that go first
//   stdnand_image.cpp      free pages and bad-block marks in the image
//   stdnand_verify.cpp     verify and read
//   stdnand_erase.cpp      erase and blank check
//   stdnand_otp.cpp        the one-time-programmable area
//
// A step that answers `bool` answers true when the operation may go on. That includes a socket
// having failed, as long as the host still has others.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "alg/NANDAPI.h"
#include "alg/NandProtocol.h"
#include "bbm/BadBlockMgr.h"
#include "include/FlashAlg64.h"
#include "platform/HostBuffer.h"
#include "platform/ScopeExit.h"

// The die and user-data limits that are passed on to the scheme, in bytes.
struct DieLimits {
    uint64_t avail_start = 0;
    uint64_t user_start = 0;
    uint64_t avail_end = 0;
    uint64_t user_end = 0;
    uint64_t dev_user_max = 0;
};

// No algorithm for a particular part derives from it, so the page loops may take their waits inline
// (stdnand_page.h). One that does takes `final` away, and the loops call the steps it replaces.
class alignas(LM_Phapi::kPoolAlignment) StdNand final : public FlashAlg64 {
public:
    // Where one block lies on each socket.
    struct BlockPlace {
        uint32_t block;  // the number it goes by: logical, wherever the scheme placed it
        SocketBlocks phys;
        SocketBlocks dieBlk;  // what goes into the row address
        SocketBlocks dieIdx;
        SocketMask present;  // the sockets on which `phys` is a block of the device
    };

    StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParamsPins* params,
            const DieLimits& limits, bool use_8bit_marking);
    StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParamsPins* params,
            const NAND_OTP_Info* otp, const DieLimits& limits, bool use_8bit_marking);
    StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParamsPins* params,
            const NAND_OTP_Info* otp, const NandDieInfo* dies, const DieLimits& limits,
            bool use_8bit_marking);
    StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORGROUPS* groups,
            const StdNandParamsPins* params, const NAND_OTP_Info* otp, const NandDieInfo* dies,
            const DEVPARMS_64* parms64, ALGO_TYPE_E type, const DieLimits& limits, bool use_8bit_marking);
    // Obsolete: for legacy adapters only.
    StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParams* params,
            bool use_8bit_marking);
    ~StdNand() override;

    // Any of the constructors, in the aligned pool.
    template <class... Args>
    static StdNand* CreateObj(Args&&... args) {
        auto* algorithm = LM_Phapi::PoolNew<StdNand>(std::forward<Args>(args)...);
        if (algorithm != nullptr) algorithm->m_AlgoType |= kInPool;
        return algorithm;
    }

    // The host's operations
    using FlashAlg64::EraseBlock;
    using FlashAlg64::Program;
    using FlashAlg64::Read;
    using FlashAlg64::Verify;
    void Initialize() override;
    uint32_t AlgoTypeGet() override { return m_AlgoType & kTypeMask; }
    void PowerUp() override;
    void PowerDown() override;
    bool IDCheck() override;
    ALG_RESULT_E BlankCheck() override;
    ALG_RESULT_E Erase() override;
    ALG_RESULT_E Program(ImagePageInfo& img) override;
    ALG_RESULT_E Verify(ImagePageInfo& img) override;
    ALG_RESULT_E Read(ImagePageInfo& img) override;
    ALG_RESULT_E Protect() override;
    ALG_RESULT_E VerifySecProt() override;
    ALG_RESULT_E ReadSecProt() override;

    // For derived algorithms and service tools; nothing here calls them.
    void SetBadBlockMarks();
    void EnableDutsExcept(uint32_t except, SocketMask was_active);
    SocketWords GetDutsValue() const;

    bool BlkAddSet(NAND_COMMAND_E command, bool wait_and_repeat, uint32_t logical, uint32_t page,
                   uint32_t polls, bool row_only);
    bool IsBlockBad(uint32_t socket, uint32_t blk) const;

protected:
    // The steps that an algorithm for a particular part may replace
    virtual void SetUpPrePowerUp();
    virtual void SetUpPostPowerUp();
    virtual ALG_RESULT_E Program_Std(const ImagePageInfo& img);
    virtual ALG_RESULT_E Verify_Std(const ImagePageInfo& img);
    virtual ALG_RESULT_E BlankCheck_Std();
    virtual ALG_RESULT_E Program_SM(const ImagePageInfo& img);
    virtual ALG_RESULT_E Verify_SM(const ImagePageInfo& img);
    virtual ALG_RESULT_E BlankCheck_SM();
    virtual bool ProgStatusCheck();
    // Waits for the page under way; `block` and `page` only label the report.
    virtual bool GetProgResult(uint32_t block, uint32_t page);
    virtual bool EraseBlock(const BlockPlace& place);
    virtual bool ProgramBlock_Std(const ImagePageInfo& img, const BlockPlace& place);
    virtual bool ProgramBlock_SM(const ImagePageInfo& img, const BlockPlace& place);
    virtual bool VerifyBlock_Std(const ImagePageInfo& img, const BlockPlace& place);
    virtual bool VerifyBlock_SM(const ImagePageInfo& img, const BlockPlace& place);
    virtual ALG_RESULT_E PreProgVeriBlocks();
    virtual void PreProgVeriBlocksFlagRestore();
    virtual ALG_RESULT_E BlankCheckOTP();
    virtual ALG_RESULT_E ProgramOTP(const ImagePageInfo& img);
    virtual ALG_RESULT_E VerifyOTP(const ImagePageInfo& img);
    virtual ALG_RESULT_E ReadOTP(ImagePageInfo& img);
    // Without `phys` the number is a device block already. With it the scheme is asked, except for a
    // block beyond its counts, for which `phys` stands.
    virtual BlockPlace BlockNumTranslate(uint32_t block, const SocketBlocks* phys);
    virtual bool MisCompare(DEV_OP_E op, uint32_t sockets, uint64_t address, uint16_t data);
    // A null `dieIdx` means all sockets.
    virtual bool CheckDieExist(uint32_t die, const SocketBlocks* dieIdx);
    virtual bool SwitchToDie(uint32_t die, const SocketBlocks* dieIdx);
    virtual uint32_t GetBBMarkPages(uint32_t blk);
    virtual uint32_t GetRealBBMarkPage(uint32_t blk, uint32_t k);

private:
    static constexpr const char* kFile = "..\\stdnand";
    static constexpr uint8_t kChipEccUnknown = 0xF0;
    static constexpr uint16_t kAllOnes = 0xFFFF;
    static constexpr uint32_t kTurnsPerMicrosecond = 10;  // of controller::Spin

    // Keeps all but some sockets switched off for as long as it lives, and wakes only those that it
    // put to sleep: sockets waiting for another die stay off.
    class OnlySockets {
    public:
        // Inline, as most pages go to every socket and change nothing.
        OnlySockets(StdNand& algorithm, SocketMask wanted) : m_algorithm(algorithm) {
            if ((wanted & kAllSockets) != kAllSockets)
                std::tie(m_before, m_none_left) = Narrow(algorithm, wanted);
        }
        OnlySockets(const OnlySockets&) = delete;
        OnlySockets& operator=(const OnlySockets&) = delete;
        ~OnlySockets() {
            if (m_before) m_algorithm.SetDutsState(*m_before);
        }
        bool NoneLeft() const { return m_none_left; }

    private:
        // Answers the sockets that were on, and whether none is left. Out of line and apart from the
        // object, which a page loop then keeps in registers.
        static std::pair<SocketMask, bool> Narrow(StdNand& algorithm, SocketMask wanted);

        StdNand& m_algorithm;
        std::optional<SocketMask> m_before;
        bool m_none_left = false;
    };

    // Runs `step` with only `sockets` switched on, as OnlySockets does.
    template <class Step>
    bool WithOnlySockets(SocketMask sockets, const Step& step);

    // The blocks that one operation visits.
    struct BlockRange {
        uint32_t first;
        uint32_t end;
        BLOCK_SEL_E list = BLOCK_SEL_PROG;
        uint32_t list_offset = 0;
        uint32_t list_end = kNoBlock;  // blocks from here on are visited whatever the list says
    };

    // What every page of a block shares in the state machine's address words: the row of the block's
    // first page on each socket, the word that takes the row's low byte, and the words of that page.
    // Pages below `low_byte_pages` differ from it in the low bytes alone.
    struct BlockRows {
        SocketBlocks first;
        uint32_t first_word;
        AddressWords first_page;
        uint32_t low_byte_pages;
        // Where a plain page's set-up puts its words (WordsOfPage): below `low_byte_pages` only the
        // low bytes' word is written, the others stay the first page's.
        mutable AddressWords page_words;
        mutable AddressWords carried_words;
    };

    // A page as the scheme hands it over, cut to the words that go to the devices. The scheme's answer
    // is built where it stays: an aggregate would be cleared and the answer copied in, every page.
    struct OutgoingPage : PageData {
        template <class AskScheme>
        OutgoingPage(const AskScheme& ask, uint32_t words) : PageData(ask()), words(words) {}

        uint32_t words;
        SocketMask sockets = 0;  // those that get it
    };

    struct IdMismatch {
        SocketMask sockets;
        uint16_t expected;
    };

    // stdnand.cpp
    StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const DEVSECTORGROUPS* groups,
            const DEVPARMS_64* parms64, ALGO_TYPE_E type, const StdNandParamsPins& params,
            const NAND_OTP_Info* otp, const NandDieInfo* dies, const DieLimits& limits,
            bool use_8bit_marking);
    void CtorInit();
    void CheckSEPin(uint32_t line) const;
    void ReadMarkSettings();
    void SetUpFpga();
    void InitAPIParams(NAND_API_PARMS* parms) const;
    void CreateScheme();
    void CheckSchemeCanWork();
    void ReadCheckSettings();
    void ReadVerifySettings();
    void ReadDetectionSettings();
    void SetUpDies();
    void LogConfiguration();
    bool HasOption(OPTION_FLAG_E flag) const { return (m_pDevParms->OptionFlags & flag) != 0; }
    bool HasOption(OPTION_FLAG2_E flag) const { return (m_pDevParms->OptionFlags2 & flag) != 0; }
    bool HasOption(ALG_FLAG_E flag) const { return (m_pDevParms->AlgFlags & flag) != 0; }
    bool HasTwoByteRead() const { return HasOption(OPT_TWO_BYTE_READ) || HasOption(OPT_REPEAT_READ_CONFIRM); }
    bool Is16BitSmallPage() const { return m_DataWidth == 16 && m_MainWords < 1024; }
    uint32_t NumDies() const { return 1 + (m_pDevParms->AlgFlags >> kDieCountShift & 0xF); }
    uint32_t WordBytes() const { return m_DataWidth / 8; }
    uint32_t BlockBytes() const { return m_PageBytes * m_PagesPerBlock; }

    // stdnand_access.cpp
    static uint64_t DeviceAddrCompute(uint32_t block, uint32_t page) { return block << 12 | page; }
    static uint32_t GetSocketEnumFromWord(uint32_t n) { return n <= kNumSockets ? n : 0; }
    void ChipEnable(PIN_LEVEL_E level) const { m_nand_api_p->PinSet(m_pinCE, level); }
    void PulseChipEnable() const { m_nand_api_p->PulseChipEnable(m_pinCE); }
    void Command(uint8_t command) const { m_nand_api_p->CommandWrite(command); }
    controller::Reg16 CompareData() const { return controller::Reg16(m_HostRegs[kCompDataReg]); }
    controller::Reg16 CompareMask() const { return controller::Reg16(m_HostRegs[kCompMaskReg]); }
    // A gang read then answers the sockets whose status differs from `expected` in `bits`.
    void ExpectStatus(uint16_t bits, uint16_t expected) const {
        CompareData().Write(expected);
        CompareMask().Write(~bits);
    }
    void ExpectGoodStatus() const {
        ExpectStatus(m_ReadyBitMask | kStatusWritable | kStatusFailed, m_ReadyBitMask | kStatusWritable);
    }
    // What a status wait needs, read once for all the waits of a block's pages.
    struct StatusPoll {
        const controller::LatchLines* command;
        uint32_t compare_data;
        uint32_t compare_mask;
        controller::Reg16 port;
        uint16_t ready;  // the status bit of a device that is ready
        bool repeat;     // the command goes out again before every further poll
    };
    StatusPoll StatusPollOf() const {
        return {.command = &m_nand_api_p->CommandLatch(),
                .compare_data = CompareData().Address(),
                .compare_mask = CompareMask().Address(),
                .port = m_nand_api_p->GangPort(),
                .ready = m_ReadyBitMask,
                .repeat = HasOption(ALGF_REPEAT_COMMANDS)};
    }
    static SocketMask PollStatus(const StatusPoll& poll, uint16_t bits, uint16_t expected, uint32_t polls);
    // The record's values, apart, for the loop to keep in registers and to pass on in them.
    struct PollArguments {
        const controller::LatchLines& command;
        uint32_t compare_data;
        uint32_t compare_mask;
        uint32_t port;
        uint16_t bits;
        uint16_t expected;
        uint32_t polls;
    };
    template <bool kRepeat>
    static SocketMask PollStatusWith(const PollArguments& arguments);
    static SocketMask PollRepeatingStatus(const controller::LatchLines& command, uint32_t compare_data,
                                          uint32_t compare_mask, uint32_t port, uint16_t bits,
                                          uint16_t expected, uint32_t polls);
    static void AskStatusUnpolled(const controller::LatchLines& command, uint32_t compare_data,
                                  uint16_t expected, uint32_t compare_mask, uint16_t ignored);
    static SocketMask PollGoodStatus(const StatusPoll& poll, uint32_t polls) {
        return PollStatus(poll, poll.ready | kStatusWritable | kStatusFailed, poll.ready | kStatusWritable,
                          polls);
    }
    SocketMask WaitForStatus(uint16_t bits, uint16_t expected, uint32_t polls) const;
    SocketMask WaitForGoodStatus(uint32_t polls) const {
        return WaitForStatus(m_ReadyBitMask | kStatusWritable | kStatusFailed,
                             m_ReadyBitMask | kStatusWritable, polls);
    }
    bool BusyWait(uint32_t polls, DEV_OP_E op, uint64_t address, bool report) {
        const SocketMask busy = WaitForStatus(m_ReadyBitMask, m_ReadyBitMask, polls);
        return busy == 0 || !report || MisCompare(op, busy, address, 0);
    }
    // BusyWait for a read, with the page's waits' record. Inline where a page waits.
    [[gnu::always_inline]] bool ReadyOrReported(const StatusPoll& poll, uint32_t polls, uint32_t block,
                                                uint32_t page) {
        const SocketMask busy = PollStatus(poll, poll.ready, poll.ready, polls);
        return busy == 0 || ReportStillBusy(busy, DeviceAddrCompute(block, page));
    }
    bool ReportStillBusy(SocketMask busy, uint64_t address);
    [[gnu::always_inline]] bool ResetAndWait(const StatusPoll& poll, uint32_t polls) {
        PulseChipEnable();
        Command(RESET_DEVICE);
        return ReadyOrReported(poll, polls, 0, 0);
    }
    bool ResetAndWait();
    bool ResetDie();
    bool ResetDevice();
    ALG_RESULT_E ResetAfter(ALG_RESULT_E result, ALG_RESULT_E failure) {
        return ResetDevice() ? result : failure;
    }
    // Which of a page's address words go out after its command, by the style.
    struct AddressCycles {
        bool known;  // an unknown style sends neither the command nor the address
        bool usual;  // known, with no pulse after the command and no cycle with interrupts masked
        uint8_t first;
        uint8_t count;
    };
    AddressCycles AddressCyclesOf(bool row_only) const;
    // What the set-up of each page of a block asks again, worked out once for the block.
    struct PageCycles {
        StatusPoll status;
        AddressCycles address;
        uint32_t polls;  // of each wait for the page
        uint32_t reset_polls;
        bool reset_first;
        bool plain_gang_data;  // a program's: 8-bit, with interrupts left on (SendGangData)
        // A read's: the confirm command after the address, the set-up with interrupts masked, and
        // the confirm once more after the wait.
        bool two_byte_read = false;
        bool mask_setup = false;
        bool repeat_confirm = false;
    };
    PageCycles PageCyclesOf(NAND_COMMAND_E command, uint32_t polls, bool row_only) const;
    enum class ReadSetUp { kPlain, kRepeatConfirm, kRepeatConfirmMasked };
    PageCycles ReadCyclesOf(ReadSetUp kind) const;
    // The command, then as many of the address words as the style has cycles.
    void WriteAddress(uint8_t command, const AddressWords& address, bool row_only) const;
    void SendAddress(const AddressCycles& cycles, uint8_t command, const AddressWords& address) const;
    void SendAddressUnusually(std::span<const uint32_t> cycles) const;
    void WriteAddressMasked(std::span<const uint32_t> cycles) const;
    void WriteAddress(uint8_t command, const BlockPlace& place, uint32_t page, uint32_t column,
                      bool row_only) const {
        WriteAddress(command, PageAddressOf(place, page, column), row_only);
    }
    AddressWords PageAddressOf(const BlockPlace& place, uint32_t page, uint32_t column) const;
    bool BlkAddSet(NAND_COMMAND_E command, bool wait_and_repeat, const BlockPlace& place, uint32_t page,
                   uint32_t polls, bool row_only) {
        return BlkAddSet(command, wait_and_repeat, place, RowsOf(place), page, polls, row_only);
    }
    // The page loops work their block's rows out once.
    bool BlkAddSet(NAND_COMMAND_E command, bool wait_and_repeat, const BlockPlace& place,
                   const BlockRows& rows, uint32_t page, uint32_t polls, bool row_only);
    bool SetUpPage(const PageCycles& cycles, NAND_COMMAND_E command, bool wait_and_repeat, uint32_t block,
                   const BlockRows& rows, uint32_t page);
    enum class ReadStart { kStarted, kNotSetUp, kStillBusy };
    bool StartPageRead(const BlockPlace& place, uint32_t page, ReadSetUp kind) {
        return StartPageRead(place, RowsOf(place), page, kind);
    }
    bool StartPageRead(const BlockPlace& place, const BlockRows& rows, uint32_t page, ReadSetUp kind) {
        return TryStartPageRead(place, rows, page, kind) == ReadStart::kStarted;
    }
    ReadStart TryStartPageRead(const BlockPlace& place, uint32_t page, ReadSetUp kind) {
        return TryStartPageRead(place, RowsOf(place), page, kind);
    }
    ReadStart TryStartPageRead(const BlockPlace& place, const BlockRows& rows, uint32_t page, ReadSetUp kind);
    ReadStart StartRead(const PageCycles& cycles, uint32_t block, const BlockRows& rows, uint32_t page);
    // A page's program (its set-up, its data and the confirm) and a page's verify (stdnand_page.h).
    // The cycles are PageCyclesOf(PROGRAM_SETUP, ...) and ReadCyclesOf(...).
    bool SendPage(const PageCycles& cycles, uint32_t block, const BlockRows& rows, uint32_t page,
                  const OutgoingPage& out);
    PageCycles ProgramCycles() const { return PageCyclesOf(PROGRAM_SETUP, m_pDevParms->ProgTimeout, false); }
    bool AwaitProgResult(const StatusPoll& poll, uint32_t polls, uint32_t block, uint32_t page);
    bool VerifyPage(const PageCycles& cycles, const BlockPlace& place, const BlockRows& rows, uint32_t page,
                    const OutgoingPage& out, uint32_t unverified_words);
    PageCycles VerifyCycles() const { return ReadCyclesOf(ReadSetUp::kRepeatConfirmMasked); }
    void PageProgramGang(ConstBytes data) const;
    void SendGangData(ConstBytes data) const;
    BlockRows RowsOf(const BlockPlace& place) const;
    // Adds the page to every socket's low byte at once where no byte carries into the next. Inline:
    // the page loops ask for every page.
    static AddressWords GenerateDevAddr(const BlockRows& rows, uint32_t page) {
        constexpr uint32_t kEverySocket = 0x01010101;
        AddressWords words = rows.first_page;
        if (page < rows.low_byte_pages) {
            words[rows.first_word] += page * kEverySocket;
        } else {
            words = RowWords(rows, page);
        }
        return words;
    }
    // The same in place, for a plain page's set-up, which sends them straight from there.
    static const AddressWords& WordsOfPage(const BlockRows& rows, uint32_t page) {
        constexpr uint32_t kEverySocket = 0x01010101;
        if (page >= rows.low_byte_pages) return rows.carried_words = RowWords(rows, page);
        rows.page_words[rows.first_word] = rows.first_page[rows.first_word] + page * kEverySocket;
        return rows.page_words;
    }
    AddressWords GenerateDevAddr(const BlockPlace& place, uint32_t page) const {
        return RowWords(RowsOf(place), page);
    }
    static AddressWords RowWords(const BlockRows& rows, uint32_t page);
    void SetSocketState(uint32_t socket, SKT_STATE_E state) const;
    bool SetDutsState(SocketMask sockets);
    SocketMask SwitchOffSockets(SocketMask sockets) const;
    SocketMask DisableAllDutsExcept(uint32_t socket) const { return SwitchOffSockets(~SocketBit(socket)); }
    uint8_t QueryExpOnChipECCState(uint32_t block);
    void SetChipECC(uint8_t state) { m_ChipECC = state; }
    bool UsesStateMachine() const;
    struct StateMachinePass {
        bool chips_enabled = false;              // program enables them before its stop check
        std::optional<bool> interleaved_verify;  // program says whether it verifies as it goes
    };
    // One read turns the bus round, the machine starts clean, takes the lines, and only then is the
    // compare mask set for its compares. The lines come back when the scope ends.
    auto StartStateMachinePass(const StateMachinePass& pass) {
        m_nand_api_p->GangRead();
        if (!pass.chips_enabled) ChipEnable(PIN_LOW);
        m_nand_api_p->SM_Clear();
        if (pass.interleaved_verify) m_nand_api_p->SM_SetInterleavedVerify(*pass.interleaved_verify);
        m_nand_api_p->SM_SetSwitchMask();
        CompareMask().Write(m_DefaultBBMarkMask);
        return ScopeExit([this] { m_nand_api_p->SM_ResetSwitchMask(); });
    }
    void SetBlockChipECC(uint32_t block);
    // Hands the bus back to plain cycles until the scope ends.
    auto BorrowBusFromStateMachine() {
        m_nand_api_p->SM_ResetSwitchMask();
        return ScopeExit([this] { m_nand_api_p->SM_SetSwitchMask(); });
    }
    BlockPlace PlaceOfLogical(uint32_t block);
    BlockPlace PlaceOfPhysical(uint32_t block) { return BlockNumTranslate(block, nullptr); }
    static BlockRange RequestedBlocks(const ImagePageInfo& img, uint32_t scheme_blocks, uint32_t list_offset);
    ALG_RESULT_E ForEachBlock(const BlockRange& range, ALG_RESULT_E failure,
                              const std::function<bool(uint32_t block)>& visit);
    // A template: a block's step is called as it stands, with no function object built for each block.
    template <class Visit>
    bool ForEachDieOf(const BlockPlace& place, SocketMask sockets, const Visit& visit);
    bool ForEachDie(const std::function<bool(const NandDieInfo& die)>& visit);
    bool ForEachDeviceBlock(const std::function<bool(const BlockPlace& place)>& visit);
    using BlockStep = bool (StdNand::*)(const ImagePageInfo&, const BlockPlace&);
    bool RunOnBlock(BlockStep step, DEV_OP_E op, const ImagePageInfo& img, const BlockPlace& place);
    bool ReportOverruns(DEV_OP_E op, const ImagePageInfo& img, const BlockPlace& place);
    OutgoingPage FetchPage(const ImagePageInfo& img, uint32_t block, uint32_t page);
    [[noreturn]] static void RaiseNotAPage(uint32_t block, uint32_t page);
    // 0 when no socket that takes part gets the page, kAllSockets when each of them does.
    static SocketMask CheckDutlife(const PageData& page) {
        if (page.mode == DATA_MODE_COMMON) return page.data[0].empty() ? 0 : kAllSockets;
        return SocketsWithOwnPage(page);
    }
    static SocketMask SocketsWithOwnPage(const PageData& page);
    SocketWords WordsAt(const PageData& page, uint32_t index) const;
    void ReadWords(Bytes to) const;

    // stdnand_power.cpp
    void SetUpControlPins(PIN_LEVEL_E write_protect) const;
    void ResetOrRaise(uint32_t line);
    void AddBlocksToMarkBad();
    void ReportBadBlocksToScheme(uint32_t line);
    void LetSchemeJudgeSockets(uint32_t line);
    void StartIdRead() const;
    IdMismatch CompareNextId(uint16_t expected) const;
    IdMismatch CompareIds() const;
    bool ReportId(const IdMismatch& mismatch);
    bool IDCheckLoop(uint32_t count);
    bool IdLoopPass(uint32_t pass);
    static std::string SocketNumbers(SocketMask sockets);
    void CompareBadBlocksWithPowerUp();
    void ForgetDevicesAndSwitchOff();

    // stdnand_badblocks.cpp
    bool BadBlockMemUpdate(Bytes table);
    bool ReadBadBlocks(Bytes table);
    bool SafetyIdCheck(uint32_t block);
    void ReadTablePages();
    bool ReadTablePage(const BadBlockMgr::PageAddress& address, PerSocket<HostBuffer<uint16_t>>& pages);
    bool StartSchemePageRead(const BlockPlace& place, uint32_t page, const char* not_set_up);
    void CheckMarkPages();
    bool ScanFactoryMarks(Bytes table);
    bool StartMarkRead(const BlockPlace& place, uint32_t page);
    SocketMask ReadMark(uint32_t block, uint32_t page);
    const BBmark_code_list* MarkCodes();
    SocketMask SpecialBBmarkCompare(const BBmark_code_list& codes);
    SocketMask SocketsActiveForHost() const;
    void AddNewBadBlocksToTable(Bytes table) const;

    // stdnand_marking.cpp
    bool PageProgramDut(uint32_t socket, const BlockPlace& place, uint32_t page, ConstBytes data,
                        bool report = false);
    void ForEachBadBlock(const std::function<void(const BlockPlace& place, SocketMask bad)>& visit);
    void ProgramPageWhereBad(const BlockPlace& place, SocketMask bad, uint32_t page, ConstBytes data);
    void FillMarkPages(const BlockPlace& place, SocketMask bad);
    void EraseWhereBad(const BlockPlace& place, SocketMask bad);
    void FillBadBlock();
    bool MarksSkipInventec() const;
    void CheckMarkPatternFits() const;
    void MarkBadBlock();
    void WriteNewBadBlocks();
    void WriteNewMark(uint32_t socket, uint32_t block);

    // stdnand_program.cpp
    ALG_RESULT_E FirstProgramWork();
    ALG_RESULT_E ProgramBlocks(const ImagePageInfo& img, const BlockRange& range, BlockStep step);
    // `program(page, out)` for each page that goes to the devices; false ends the block.
    template <class ProgramPage>
    bool ForEachPageToProgram(const ImagePageInfo& img, uint32_t block, const ProgramPage& program);
    bool ProgramOwnPages(const BlockPlace& place, const BlockRows& rows, uint32_t page,
                         const OutgoingPage& out);
    void PageProgramSet(const PageData& page, uint32_t words) const;
    bool StateMachineProgResult(uint32_t block, uint32_t page);
    bool ReportProgramFailure(uint32_t block, uint32_t page, SocketMask failed);
    ALG_RESULT_E PreProgramEntry(uint32_t index, Bytes buffer);
    ALG_RESULT_E PreProgramBlock(uint32_t block, const SocketBlocks& phys, Bytes data);
    void FetchImageBlock(uint32_t block, Bytes buffer);
    ImagePageInfo WindowOver(uint32_t block, Bytes buffer) const;

    // stdnand_image.cpp
    void SetUpFreePageTables();
    void ForgetFreePages();
    void ForgetFreePages(uint32_t block);
    void CheckBlockFreePages(const ImagePageInfo& img, uint32_t block);
    void CheckPageFree(ConstBytes data, uint32_t block, uint32_t page);
    bool IsPageBlank(uint32_t block, uint32_t page) const;
    bool FreePagesKnown(uint32_t block) const;
    bool IsLeftFree(uint32_t block, uint32_t page) const;
    void NoteMarkPages(uint32_t block);
    bool IsMarkPage(uint32_t page) const { return m_BlockMarkPages[page] != 0; }
    void CheckImageBadBlkmark(const OutgoingPage& out, uint32_t block, uint32_t page);
    void CheckImageFactoryMark(ConstBytes spare, uint32_t block, uint32_t page) const;

    // stdnand_verify.cpp
    BlockRange BlocksToVerify(const ImagePageInfo& img, uint32_t list_offset);
    uint32_t PagesToCheck() const;
    uint32_t UnverifiedWords(uint32_t block);
    // Of a page that was sent without its spare area, the main area is still compared whole.
    uint32_t WordsToCompare(const OutgoingPage& out, uint32_t unverified_words) const {
        return std::min(out.words, m_PageWords - unverified_words);
    }
    bool PageVerifyGang(uint32_t block, uint32_t page, ConstBytes data);
    bool PageVerifyGangCounting(uint32_t block, uint32_t page, ConstBytes data);
    bool PageVerifySet(uint32_t block, uint32_t page, const PageData& data, uint32_t words);
    bool CollectCompareResult(uint32_t block, uint32_t page, uint32_t reported_page);
    uint32_t ProcessVerifyBitFail(uint32_t block, uint32_t page, uint32_t failed);
    bool ReadBlock(ImagePageInfo& img, const BlockPlace& place);

    // stdnand_erase.cpp
    ALG_RESULT_E EraseFullDevice();
    ALG_RESULT_E EraseUsingBBM();
    SocketMask SocketsWhereBad(const BlockPlace& place) const;
    bool EraseWhereGood(uint32_t block);
    ALG_RESULT_E FinishErase(ALG_RESULT_E result);
    HostBuffer<uint8_t> BlankCheckWindow(uint32_t line);
    ALG_RESULT_E BlankCheckBlocks(Bytes window, uint32_t list_offset, uint32_t pages,
                                  const std::function<bool(const BlockPlace& place, uint32_t page)>& check);
    bool WordsAreBlank(uint32_t words, uint64_t address);
    bool PageIsBlank_SM(const BlockPlace& place, uint32_t page);

    // stdnand_otp.cpp
    struct SectorExtent {
        uint64_t address;
        uint32_t words;
    };
    using OtpEntry = NAND_OTP_Info::Entry;
    SectorExtent SectorOf(uint32_t sector);
    Bytes OtpData(const ImagePageInfo& img, const OtpEntry& entry);
    std::span<const OtpEntry> OtpEntries() const;
    ALG_RESULT_E ForEachOtpEntryIn(
        const ImagePageInfo& img, const char* name,
        const std::function<ALG_RESULT_E(const OtpEntry& entry, Bytes data)>& visit);
    ALG_RESULT_E AccessOtp(const OtpEntry& entry, DEV_OP_E op,
                           const std::function<bool(uint64_t address)>& transfer);
    void FinishOtpSetUp(uint8_t confirm_flag, uint8_t confirm_command) const;

    BadBlockMgr* m_bb_mgr_p = nullptr;
    NANDHardwareAPI* m_nand_api_p = nullptr;

    // The device
    uint32_t m_AleStyle;
    uint32_t m_DevBlocks;
    uint32_t m_ImageBlocks;
    uint32_t m_BlkBadMax;
    DieLimits m_DieLimits;
    uint32_t m_BlockOffset;
    const NAND_OTP_Info* m_otp_info_p;
    const NandDieInfo* m_die_info_p;
    NandDieInfo m_OnlyDie{};  // what m_die_info_p points to when no table was given
    uint32_t m_PagesPerBlock;
    uint32_t m_MainWords;
    uint32_t m_SpareWords;
    uint32_t m_PageWords = 0;
    uint32_t m_PageBytes = 0;
    uint32_t m_read_timeout;
    uint32_t m_reset_timeout;
    uint32_t m_uSdelayBusyPoll = 0;
    uint8_t m_WaitStates;
    uint8_t m_DataWidth;
    uint16_t m_ReadyBitMask = kStatusReady;
    PIN_NAME_E m_pinCE;  // of the selected die
    PIN_NAME_E m_pinWE;
    PIN_NAME_E m_pinRE;
    PIN_NAME_E m_pinALE;
    PIN_NAME_E m_pinCLE;
    PIN_NAME_E m_pinSE;
    const char* m_BBSettingName;
    bool m_bAdapterLegacy = false;
    bool m_bResetBeforeProgram = false;
    bool m_bResetBeforeRead = false;

    // The bad-block mark
    uint16_t m_DefaultBBMarkMask = 0;  // also the mask of every data compare: the lines not wired
    uint16_t m_BBMarkCompMask = 0;
    uint32_t m_BadBlkmarkOffset = 0;  // in bus words
    bool m_bUse8BitBadBlockMarking;
    BBmark_code_list default_BBmark_16bitsmallpage;
    bool m_bMarkListMoved = false;  // the list then counts from spare word 0, not from the offset

    // Settings
    uint32_t m_BBSchemeId = 0;
    uint32_t m_BBDetection = 0;
    BBMARK_STYLE_E m_BBMarkStyle = BBMARK_DEFAULT;
    uint32_t m_ErrorBitsAllowed = 0;
    uint8_t m_VerifyLevelDiv = 1;
    bool m_bCheckBBMarkInDataFile = true;
    bool m_bVerifyAfterProgram = false;
    bool m_bForceOTPBlankCheck = false;
    bool m_bFill00InitialBB = false;
    bool m_bSkipFreePages = false;
    bool m_bSkipLastFreeSpace = false;
    bool m_bSafetyIDOff = false;

    // The current set of devices. The three tables hold a SocketMask for each block.
    HostBuffer<uint8_t> m_PrimaryBadBlockInfo_p;    // from power-up
    HostBuffer<uint8_t> m_SecondaryBadBlockInfo_p;  // from power-down
    std::vector<uint8_t> m_SavedBadBlockInfo_p;     // from power-up, without the scheme's additions
    MARK_BAD_E m_MarkBadResult = MARK_BAD_NOTHING;
    BadBlockMgr::SocketBlockLists m_MarkBadLists{};
    HostBuffer<uint8_t> m_pPageBuf;
    uint32_t m_MarkBadPages = 0;
    HostBuffer<uint8_t> m_pPreProgFlags;  // 1: taken out of the host's program list
    SocketMask m_DutsOffMask = 0;
    uint8_t m_ChipECC = kChipEccUnknown;
    bool m_FirstOpFlag = false;  // the next program is the first since power-up
    bool m_bMarkSeen = false;    // while the bad blocks are read: since the last ID check
    bool m_bIdRefused = false;   // while the bad blocks are read: the host stopped at a wrong ID
    bool m_bSchemeReady = false;
    bool m_bReadDone = false;
    bool m_bProgramDone = false;

    // Which pages of the image are all 0xFF
    HostBuffer<uint8_t> m_pPageFreeStatus;              // a bit for each page
    HostBuffer<uint16_t> m_pBlockLastFreeSpaceBgnPage;  // for each block: where its blank tail begins
    std::vector<bool> m_BlockExamined;

    // Of the block being programmed: 1 for each page that carries its bad-block mark.
    std::vector<uint8_t> m_BlockMarkPages;
};

// A page for every socket, as most are, needs no guard; the page loops then keep none in memory.
template <class Step>
bool StdNand::WithOnlySockets(SocketMask sockets, const Step& step) {
    if ((sockets & kAllSockets) == kAllSockets) return step();
    const OnlySockets with_data(*this, sockets);
    return step();
}

// Bad blocks can push a block onto the next die on some sockets only, so it takes a turn per die.
template <class Visit>
bool StdNand::ForEachDieOf(const BlockPlace& place, SocketMask sockets, const Visit& visit) {
    const ScopeExit back_to_die0([this] { SwitchToDie(0, nullptr); });
    for (uint32_t die = 0; die < NumDies(); ++die) {
        if (!CheckDieExist(die, &place.dieIdx) || !SwitchToDie(die, &place.dieIdx)) continue;
        const OnlySockets taking_part(*this, sockets);
        if (!taking_part.NoneLeft() && !visit()) return false;
    }
    return true;
}

// In common mode only the first page is looked at, as everywhere else. Inline, as the page loops fetch
// every page.
inline StdNand::OutgoingPage StdNand::FetchPage(const ImagePageInfo& img, uint32_t block, uint32_t page) {
    const uint32_t words = m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
    OutgoingPage out([&] { return m_bb_mgr_p->PageDataGet(block, page, img); }, words);
    const uint32_t bytes = words * WordBytes();
    const bool fits = words <= m_PageWords;
    if (out.mode == DATA_MODE_COMMON) {
        ConstBytes& data = out.data[0];
        if (data.empty()) return out;
        if (!fits || data.size() < bytes) RaiseNotAPage(block, page);
        data = data.first(bytes);
        out.sockets = kAllSockets;
        return out;
    }
    for (ConstBytes& data : out.data) {
        if (data.empty()) continue;
        if (!fits || data.size() < bytes) RaiseNotAPage(block, page);
        data = data.first(bytes);
    }
    out.sockets = SocketsWithOwnPage(out);
    return out;
}

// Sets the compare up for `expected` in `bits`, asks for the status, and polls up to `polls` times;
// answers the sockets that never showed it. Inline where a page waits, three times a program page:
// the set-up and the first poll are one call of the controller, and the loop keeps the record's
// values in registers, since a call could change anything in memory. Few devices want the command
// before every poll, so their loop is a function of its own, and the usual one tests nothing else.
[[gnu::always_inline]] inline SocketMask StdNand::PollStatus(const StatusPoll& poll, uint16_t bits,
                                                             uint16_t expected, uint32_t polls) {
    const PollArguments arguments{
        *poll.command, poll.compare_data, poll.compare_mask, poll.port.Address(), bits, expected, polls};
    if (poll.repeat) [[unlikely]]
        return PollRepeatingStatus(arguments.command, arguments.compare_data, arguments.compare_mask,
                                   arguments.port, bits, expected, polls);
    return PollStatusWith<false>(arguments);
}

template <bool kRepeat>
[[gnu::always_inline]] inline SocketMask StdNand::PollStatusWith(const PollArguments& arguments) {
    const auto [command, compare_data, compare_mask, port_address, bits, expected, polls] = arguments;
    if (polls == 0) [[unlikely]] {
        AskStatusUnpolled(command, compare_data, expected, compare_mask, uint16_t(~bits));
        return 0;
    }
    const controller::Reg16 port(port_address);
    SocketMask waiting =
        controller::StartPoll16(command, READ_STATUS, compare_data, expected, compare_mask, uint16_t(~bits));
    // Not unrolled: the polls of a wait are few, and an unrolled loop tests the count's parity first.
#pragma GCC unroll 1
    for (uint32_t left = polls; waiting != 0;) {
        if (kRepeat) controller::LatchedWrite16(command, READ_STATUS);
        controller::Spin(kShortPause);
        if (--left == 0) break;
        waiting = port.Read();
    }
    return waiting;
}
