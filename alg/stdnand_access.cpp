// StdNand: the steps that every device operation is built from.
#include "alg/stdnand.h"
#include "alg/stdnand_page.h"

// Status

SocketMask StdNand::WaitForStatus(uint16_t bits, uint16_t expected, uint32_t polls) const {
    return PollStatus(StatusPollOf(), bits, expected, polls);
}

SocketMask StdNand::PollRepeatingStatus(const controller::LatchLines& command, uint32_t compare_data,
                                        uint32_t compare_mask, uint32_t port, uint16_t bits,
                                        uint16_t expected, uint32_t polls) {
    return PollStatusWith<true>({command, compare_data, compare_mask, port, bits, expected, polls});
}

// A wait of no polls still asks.
void StdNand::AskStatusUnpolled(const controller::LatchLines& command, uint32_t compare_data,
                                uint16_t expected, uint32_t compare_mask, uint16_t ignored) {
    controller::Reg16(compare_data).Write(expected);
    controller::Reg16(compare_mask).Write(ignored);
    controller::LatchedWrite16(command, READ_STATUS);
}

bool StdNand::ReportStillBusy(SocketMask busy, uint64_t address) {
    return MisCompare(READ, busy, address, 0);
}

// While sockets wait for their turn the host's "none left" would be premature.
bool StdNand::MisCompare(DEV_OP_E op, uint32_t sockets, uint64_t address, uint16_t data) {
    const bool go_on = sockets != 0 && m_pFlashAPI->MisCompare(op, sockets, address, data) != 0;
    return go_on || m_DutsOffMask != 0;
}

// Reset

bool StdNand::ResetAndWait() {
    return ResetAndWait(StatusPollOf(), m_reset_timeout);
}

// Leaves chip enable high.
bool StdNand::ResetDie() {
    if (!ResetAndWait()) return false;
    const bool ready = BlkAddSet(READ_MAIN_ARRAY, true, BlockPlace{}, 0, m_read_timeout, false);
    ChipEnable(PIN_HIGH);
    return ready;
}

bool StdNand::ResetDevice() {
    const bool ready = ForEachDie([&](const NandDieInfo&) { return ResetDie(); });
    ChipEnable(PIN_HIGH);
    return ready;
}

// Addresses

StdNand::AddressCycles StdNand::AddressCyclesOf(bool row_only) const {
    const auto style = AddressStyleOf(m_AleStyle);
    if (!style) return {.known = false, .usual = false, .first = 0, .count = 0};
    const uint32_t first = row_only ? style->column_cycles : 0;
    return {.known = true,
            .usual = !HasOption(OPT_PULSE_AFTER_COMMAND) && !HasOption(OPT_MASK_ADDRESS_CYCLES),
            .first = uint8_t(first),
            .count = uint8_t(style->Cycles() - first)};
}

void StdNand::WriteAddress(uint8_t command, const AddressWords& address, bool row_only) const {
    SendAddress(AddressCyclesOf(row_only), command, address);
}

// Out of line, as few devices ask for either.
void StdNand::SendAddressUnusually(std::span<const uint32_t> cycles) const {
    if (HasOption(OPT_PULSE_AFTER_COMMAND)) PulseChipEnable();
    if (HasOption(OPT_MASK_ADDRESS_CYCLES)) return WriteAddressMasked(cycles);
    m_nand_api_p->AddrWriteWords(cycles);
}

// Each cycle with external interrupts masked.
void StdNand::WriteAddressMasked(std::span<const uint32_t> cycles) const {
    for (const uint32_t& cycle : cycles) {
        const controller::InterruptMask unbroken(true);
        m_nand_api_p->AddrWriteWords({&cycle, 1});
    }
}

// Each socket's row is its die block's first page plus the page. The column's bytes go to every
// socket alike, low byte first, as the row's do.
AddressWords StdNand::PageAddressOf(const BlockPlace& place, uint32_t page, uint32_t column) const {
    constexpr uint32_t kEverySocket = 0x01010101;
    const BlockRows rows = RowsOf(place);
    AddressWords words = RowWords(rows, page & 0xFFFF);
    for (uint32_t cycle = 0; cycle < rows.first_word; ++cycle)
        words[cycle] = (column >> 8 * cycle & 0xFF) * kEverySocket;
    return words;
}

// The state machine is told the number of cycles, so the row may always have three. The column
// cycles carry 0.
StdNand::BlockRows StdNand::RowsOf(const BlockPlace& place) const {
    constexpr uint32_t kLowByteValues = 0x100;
    BlockRows rows{.first = {},
                   .first_word = AddressStyleOf(m_AleStyle).value_or(AddressStyle{}).column_cycles,
                   .first_page = {},
                   .low_byte_pages = kLowByteValues,
                   .page_words = {},
                   .carried_words = {}};
    for (const uint32_t socket : kSockets) {
        rows.first[socket] = place.dieBlk[socket] * m_PagesPerBlock;
        rows.low_byte_pages = std::min(rows.low_byte_pages, kLowByteValues - (rows.first[socket] & 0xFF));
    }
    rows.first_page = RowWords(rows, 0);
    rows.page_words = rows.first_page;
    return rows;
}

// Byte `cycle` of each socket's row, socket n's in bits 8n to 8n + 7.
template <uint32_t kCycle>
static uint32_t RowBytes(const PerSocket<uint32_t>& rows) {
    constexpr uint32_t shift = 8 * kCycle;
    return (rows[0] >> shift & 0xFF) | (rows[1] >> shift & 0xFF) << 8 | (rows[2] >> shift & 0xFF) << 16 |
           (rows[3] >> shift & 0xFF) << 24;
}

AddressWords StdNand::RowWords(const BlockRows& rows, uint32_t page) {
    const PerSocket<uint32_t> row{rows.first[0] + page, rows.first[1] + page, rows.first[2] + page,
                                  rows.first[3] + page};
    const uint32_t low = RowBytes<0>(row);
    const uint32_t middle = RowBytes<1>(row);
    const uint32_t high = RowBytes<2>(row);
    switch (rows.first_word) {
        case 1: return {0, low, middle, high, 0};
        case 2: return {0, 0, low, middle, high};
        default: return {low, middle, high, 0, 0};
    }
}

// Pages

StdNand::PageCycles StdNand::PageCyclesOf(NAND_COMMAND_E command, uint32_t polls, bool row_only) const {
    const bool read = command == READ_MAIN_ARRAY || command == READ_CONFIRM;
    return {
        .status = StatusPollOf(),
        .address = AddressCyclesOf(row_only),
        .polls = polls,
        .reset_polls = m_reset_timeout,
        .reset_first = (m_bResetBeforeProgram && command == PROGRAM_SETUP) || (m_bResetBeforeRead && read),
        .plain_gang_data = m_DataWidth == 8 && !HasOption(OPT_REPEAT_READ_CONFIRM)};
}

StdNand::PageCycles StdNand::ReadCyclesOf(ReadSetUp kind) const {
    PageCycles cycles = PageCyclesOf(READ_MAIN_ARRAY, m_read_timeout, false);
    cycles.two_byte_read = HasTwoByteRead();
    cycles.mask_setup = kind == ReadSetUp::kRepeatConfirmMasked && HasOption(ALGF_MASK_VERIFY_SETUP);
    cycles.repeat_confirm = kind != ReadSetUp::kPlain && HasOption(OPT_REPEAT_READ_CONFIRM);
    return cycles;
}

bool StdNand::BlkAddSet(NAND_COMMAND_E command, bool wait_and_repeat, const BlockPlace& place,
                        const BlockRows& rows, uint32_t page, uint32_t polls, bool row_only) {
    return SetUpPage(PageCyclesOf(command, polls, row_only), command, wait_and_repeat, place.block, rows,
                     page);
}

bool StdNand::BlkAddSet(NAND_COMMAND_E command, bool wait_and_repeat, uint32_t logical, uint32_t page,
                        uint32_t polls, bool row_only) {
    return BlkAddSet(command, wait_and_repeat, PlaceOfLogical(logical), page, polls, row_only);
}

StdNand::ReadStart StdNand::TryStartPageRead(const BlockPlace& place, const BlockRows& rows, uint32_t page,
                                             ReadSetUp kind) {
    return StartRead(ReadCyclesOf(kind), place.block, rows, page);
}

void StdNand::PageProgramGang(ConstBytes data) const {
    SendGangData(data);
}

// From the one socket that the host has chosen for reading.
void StdNand::ReadWords(Bytes to) const {
    for (size_t at = 0; at + WordBytes() <= to.size();) {
        const uint16_t word = m_nand_api_p->SingleRead();
        if (WordBytes() == 2) to[at++] = word >> 8;
        to[at++] = word;
    }
}

// Sockets

void StdNand::SetSocketState(uint32_t socket, SKT_STATE_E state) const {
    m_pFlashAPI->SocketStateSet(state, GetSocketEnumFromWord(OperatorNumber(socket)));
}

// Never wakes a socket that this function did not switch off. Answers whether any is left.
bool StdNand::SetDutsState(SocketMask sockets) {
    if (HasOption(OPT2_DRIVE_ONES_ON_SOCKET_CHANGE)) m_nand_api_p->GangWrite(0xFF);
    const SocketMask active = ActiveDUTMaskGet();
    const SocketMask to_sleep = active & ~sockets;
    const SocketMask to_wake = ~active & sockets & m_DutsOffMask;
    for (const uint32_t socket : kSockets) {
        if (HasSocket(to_sleep, socket)) SetSocketState(socket, SKT_STATE_DISABLED);
        if (HasSocket(to_wake, socket)) SetSocketState(socket, SKT_STATE_ENABLED);
    }
    m_DutsOffMask = (m_DutsOffMask | to_sleep) & ~to_wake;
    if (to_wake != 0) m_nand_api_p->ChipEnableFollowSockets();
    return ActiveDUTMaskGet() != 0;
}

std::pair<SocketMask, bool> StdNand::OnlySockets::Narrow(StdNand& algorithm, SocketMask wanted) {
    const SocketMask before = ~algorithm.m_DutsOffMask;
    return {before, !algorithm.SetDutsState(wanted & before)};
}

// Past SetDutsState, for a single page or block. Answers the sockets to hand to EnableDutsExcept.
SocketMask StdNand::SwitchOffSockets(SocketMask sockets) const {
    const SocketMask off = sockets & SocketsActiveForHost();
    for (const uint32_t socket : kSockets) {
        if (HasSocket(off, socket)) SetSocketState(socket, SKT_STATE_DISABLED);
    }
    return off;
}

void StdNand::EnableDutsExcept(uint32_t except, SocketMask was_active) {
    for (const uint32_t socket : kSockets) {
        if (socket != except && HasSocket(was_active, socket)) SetSocketState(socket, SKT_STATE_ENABLED);
    }
    m_nand_api_p->ChipEnableFollowSockets();
}

SocketMask StdNand::SocketsActiveForHost() const {
    SocketMask active = 0;
    for (const uint32_t socket : kSockets) {
        if (m_pFlashAPI->SocketActiveGet(OperatorNumber(socket)) == 1) active |= SocketBit(socket);
    }
    return active;
}

SocketWords StdNand::GetDutsValue() const {
    SocketWords words{};
    for (const uint32_t socket : kSockets) words[socket] = m_nand_api_p->SocketData(socket);
    return words;
}

// Blocks and dies

StdNand::BlockPlace StdNand::BlockNumTranslate(uint32_t block, const SocketBlocks* phys) {
    const bool ask_scheme =
        phys != nullptr && (block < m_bb_mgr_p->NumBlocksProgGet() || block < m_bb_mgr_p->NumBlocksReadGet());
    const SocketBlocks given = phys != nullptr && !ask_scheme ? *phys : OnAllSockets(block);
    BlockPlace place{.block = block,
                     .phys = ask_scheme ? m_bb_mgr_p->BlockNumTranslate(block) : given,
                     .dieBlk = given,
                     .dieIdx = {},
                     .present = 0};

    const std::span dies(m_die_info_p, NumDies());
    for (const uint32_t socket : kSockets) {
        const uint32_t physical = place.phys[socket];
        const auto die = std::ranges::find_if(dies, [&](const NandDieInfo& info) {
            return physical >= info.FirstBlock && physical <= info.LastBlock;
        });
        if (die == dies.end()) continue;
        place.present |= SocketBit(socket);
        place.dieIdx[socket] = die - dies.begin();
        place.dieBlk[socket] = physical - (HasOption(SUBTRACT_STARTBLK) ? die->FirstBlock : 0);
    }
    return place;
}

StdNand::BlockPlace StdNand::PlaceOfLogical(uint32_t block) {
    const SocketBlocks unchanged = OnAllSockets(block);
    return BlockNumTranslate(block, &unchanged);
}

bool StdNand::CheckDieExist(uint32_t die, const SocketBlocks* dieIdx) {
    return NumDies() == 1 || dieIdx == nullptr || std::ranges::find(*dieIdx, die) != dieIdx->end();
}

bool StdNand::SwitchToDie(uint32_t die, const SocketBlocks* dieIdx) {
    if (NumDies() == 1) return true;
    ChipEnable(PIN_HIGH);
    SocketMask sockets = 0;
    for (const uint32_t socket : kSockets) {
        if (dieIdx == nullptr || (*dieIdx)[socket] == die) sockets |= SocketBit(socket);
    }
    if (!SetDutsState(sockets)) return false;
    m_pinCE = m_die_info_p[die].DieCE;
    ChipEnable(PIN_LOW);
    m_pDevParms->DeviceID = m_die_info_p[die].DieDeviceID;
    return true;
}

// The loops. However one of them ends, die 0 is selected and the sockets are as they were.

StdNand::BlockRange StdNand::RequestedBlocks(const ImagePageInfo& img, uint32_t scheme_blocks,
                                             uint32_t list_offset) {
    const uint32_t end = std::min<uint64_t>(uint64_t{img.first_blk} + img.num_blks, scheme_blocks);
    return {.first = img.first_blk, .end = end, .list_offset = list_offset};
}

ALG_RESULT_E StdNand::ForEachBlock(const BlockRange& range, ALG_RESULT_E failure,
                                   const std::function<bool(uint32_t)>& visit) {
    for (uint32_t block = range.first; block < range.end; ++block) {
        if (block < range.list_end &&
            !m_pFlashAPI->BlockSelGet(range.list, uint64_t{block} + range.list_offset))
            continue;
        if (m_pFlashAPI->SysEvtChk()) return ALG_ABORTED;
        if (!visit(block)) return failure;
    }
    return ALG_OK;
}

bool StdNand::ForEachDie(const std::function<bool(const NandDieInfo&)>& visit) {
    const ScopeExit back_to_die0([this] { SwitchToDie(0, nullptr); });
    for (uint32_t die = 0; die < NumDies(); ++die) {
        SwitchToDie(die, nullptr);
        if (!visit(m_die_info_p[die])) return false;
    }
    return true;
}

bool StdNand::ForEachDeviceBlock(const std::function<bool(const BlockPlace&)>& visit) {
    return ForEachDie([&](const NandDieInfo& die) {
        for (uint32_t block = die.FirstBlock; block <= die.LastBlock && block < m_DevBlocks; ++block) {
            if (!visit(PlaceOfPhysical(block))) return false;
        }
        return true;
    });
}

// Programs or verifies one block on the sockets that have a place for it.
bool StdNand::RunOnBlock(BlockStep step, DEV_OP_E op, const ImagePageInfo& img, const BlockPlace& place) {
    return ReportOverruns(op, img, place) &&
           ForEachDieOf(place, place.present, [&] { return (this->*step)(img, place); });
}

// Bad blocks may push padding off the end of a device, but not data.
bool StdNand::ReportOverruns(DEV_OP_E op, const ImagePageInfo& img, const BlockPlace& place) {
    if (place.present == kAllSockets) return true;
    for (const uint32_t socket : kSockets) {
        if (!HasSocket(ActiveDUTMaskGet() & ~place.present, socket) || place.phys[socket] == kNoBlock)
            continue;
        for (uint32_t page = 0; page < m_PagesPerBlock; ++page) {
            if (IsBlank(FetchPage(img, place.block, page).For(socket))) continue;
            Post("Skt%u: image block %u holds data but lands past the end of the device",
                 OperatorNumber(socket), place.block);
            if (!MisCompare(op, SocketBit(socket), DeviceAddrCompute(place.block, page), 0)) return false;
            break;
        }
    }
    return true;
}

// Pages

void StdNand::RaiseNotAPage(uint32_t block, uint32_t page) {
    Raise(ERR_ALG_INTERNAL, {__LINE__, kFile}, "The scheme's data for block %u, page %u is not a page", block,
          page);
}

SocketMask StdNand::SocketsWithOwnPage(const PageData& page) {
    SocketMask with_data = 0;
    for (const uint32_t socket : kSockets) {
        if (!page.data[socket].empty()) with_data |= SocketBit(socket);
    }
    if (with_data == 0 || with_data == kAllSockets) return with_data;
    const SocketMask active = ActiveDUTMaskGet();
    return (active & with_data) == active ? kAllSockets : active & with_data;
}

SocketWords StdNand::WordsAt(const PageData& page, uint32_t index) const {
    SocketWords words{};
    for (const uint32_t socket : kSockets) {
        const ConstBytes bytes = page.data[socket];
        words[socket] = bytes.empty() ? kAllOnes : BusWord(bytes, index, WordBytes());
    }
    return words;
}

uint8_t StdNand::QueryExpOnChipECCState(uint32_t block) {
    return (Setting("Hardware ECC") == 1U ? 0x0F : 0) | m_bb_mgr_p->QueryExpOnChipECCState(block);
}

// The state machine

bool StdNand::UsesStateMachine() const {
    return m_nand_api_p->SpeedUpInstalled() && !HasOption(ALGF_PLAIN_CYCLES) &&
           m_PageBytes <= m_nand_api_p->SM_BankBytes();
}

// The chip-ECC step may need the lines, so the state machine lends them back for it.
void StdNand::SetBlockChipECC(uint32_t block) {
    if (!m_nand_api_p->SM_OwnsBus()) return SetChipECC(QueryExpOnChipECCState(block));
    const auto borrowed = BorrowBusFromStateMachine();
    SetChipECC(QueryExpOnChipECCState(block));
}
