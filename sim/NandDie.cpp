/*
 * Turns bus cycles into loads, programs and erases on the owning chip, all through one page
 * register. Command and address cycles move a state machine; the last address cycle or a confirm
 * command starts the operation, which takes effect at once while the die merely reports busy for
 * some status reads. Data cycles move a position up to an end that is recomputed as the state
 * changes, and reads beyond it yield status, ID or filler values instead.
 */
#include "sim/NandDie.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "sim/Clock.h"
#include "sim/NandChip.h"

namespace sim {
namespace {

// The chip's own list, kept apart from the algorithm's so that a slip there does not cancel out.
enum : uint8_t {
    kRead = 0x00,
    kProgramConfirm = 0x10,
    kReadConfirm = 0x30,
    kReadSpare = 0x50,
    kErase = 0x60,
    kStatus = 0x70,
    kProgram = 0x80,
    kReadId = 0x90,
    kEraseConfirm = 0xD0,
    kReset = 0xFF,
};

constexpr uint8_t kFailedBit = 0x01;
constexpr uint8_t kReadyBits = 0x60;
constexpr uint8_t kWritableBit = 0x80;
// With 2, the first two status reads after an operation show busy and the third shows ready.
constexpr uint32_t kBusyReads = 2;
constexpr uint16_t kInvalidData = 0x5A5A;

}  // namespace

NandDie::NandDie(NandChip& chip, const DieModel& model)
    : m_chip(chip),
      m_model(model),
      m_word_bytes(chip.Model().word_bytes),
      m_register(chip.Model().PageBytes(), kErased) {}

void NandDie::PowerOn(uint64_t ready_at) {
    Reset();
    m_reset_since_power_on = false;
    m_ready_at = ready_at;
}

void NandDie::Reset() {
    m_state = State::kIdle;
    m_busy_reads = m_otp_matched = 0;
    m_read_pending = m_spare_pointer = m_status_output = m_failed = m_in_otp = false;
    UpdateDataPath();
}

void NandDie::StartBusy() {
    m_busy_reads = kBusyReads;
    m_busy_since_overhearing |= m_overhearing;
}

void NandDie::SetOverhearing(bool overhearing) {
    if (std::exchange(m_overhearing, overhearing) == overhearing || overhearing) return;
    if (std::exchange(m_busy_since_overhearing, false)) FinishOperation();
}

bool NandDie::IsBusy() const {
    return m_busy_reads > 0 || m_chip.faults.stuck_busy;
}

void NandDie::FinishOperation() {
    m_busy_reads = 0;
    UpdateDataPath();
}

// An end of 0 shuts the register, as no position lies below it. The countdown in ReadStatus does
// not come here, so after polling a load it is a later command, such as a bare kRead, that opens
// the page for reading.
void NandDie::UpdateDataPath() {
    m_write_end = m_state == State::kProgramData ? m_register.size() : 0;
    m_read_end = m_state == State::kReadData && !m_status_output && !IsBusy() ? m_register.size() : 0;
}

void NandDie::Command(uint8_t command) {
    if (!m_reset_since_power_on) [[unlikely]] {
        if (command != kReset || Now() < m_ready_at) return;
        m_reset_since_power_on = true;
    }
    if (command == kReset) {
        Reset();
        StartBusy();
        return;
    }
    m_status_output = command == kStatus;
    // The order matters: OpensOtpArea counts what it is shown, so status commands and those
    // dropped while busy must not reach it.
    if (!m_status_output && !IsBusy() && !OpensOtpArea(command)) {
        // Only noted here; the state changes with the first address cycle. A kRead sent after
        // polling thus keeps the loaded page and its position.
        m_read_pending = command == kRead || command == kReadSpare;
        switch (command) {
            // Without an address these two only end the status output.
            case kRead:
            case kReadSpare: m_spare_pointer = command == kReadSpare; break;
            case kReadConfirm:
                if (m_state == State::kReadAddress && AddressComplete()) LoadPage();
                break;
            case kProgram:
                BeginAddress(State::kProgramAddress);
                // The whole register is programmed later, so bytes that the host does not send
                // must hold the blank page's values.
                std::memcpy(m_register.data(), m_chip.BlankPage().data(), m_register.size());
                break;
            case kProgramConfirm:
                if (m_state == State::kProgramData) Confirm(&NandDie::ProgramPage);
                break;
            case kErase: BeginAddress(State::kEraseAddress); break;
            case kEraseConfirm:
                if (m_state == State::kEraseAddress && AddressComplete()) Confirm(&NandDie::EraseBlock);
                break;
            case kReadId:
                BeginAddress(State::kId);
                m_wrong_id = m_chip.AnswersWrongId();
                break;
            default: m_state = State::kIdle;
        }
    }
    UpdateDataPath();
}

// Of a sequence of two commands, the first is swallowed with the area still closed and the second
// opens it. A mismatch drops the count to 0 and leaves the command its ordinary meaning. Once
// open, the area stays so until a reset.
bool NandDie::OpensOtpArea(uint8_t command) {
    const std::vector<uint8_t>& sequence = m_chip.Model().otp_commands;
    if (m_in_otp || sequence.empty() || command != sequence[m_otp_matched]) {
        m_otp_matched = 0;
        return false;
    }
    m_in_otp = ++m_otp_matched == sequence.size();
    return true;
}

void NandDie::BeginAddress(State state) {
    m_state = state;
    m_cycles = m_column = m_row = m_position = 0;
}

uint32_t NandDie::ColumnCycles() const {
    return m_state == State::kEraseAddress ? 0 : m_chip.Model().column_cycles;
}

bool NandDie::AddressComplete() const {
    return m_cycles == ColumnCycles() + m_chip.Model().row_cycles;
}

void NandDie::Address(uint8_t byte) {
    if (IsBusy() || !m_reset_since_power_on) return;
    if (std::exchange(m_read_pending, false)) BeginAddress(State::kReadAddress);
    const bool expected = m_state == State::kReadAddress || m_state == State::kProgramAddress ||
                          m_state == State::kEraseAddress;
    if (!expected || AddressComplete()) return;

    if (m_cycles < ColumnCycles()) {
        // Low byte first: cycles 0x34 and 0x12 give 0x1234.
        m_column |= byte << 8 * m_cycles;
    } else {
        m_row |= byte << 8 * (m_cycles - ColumnCycles());
    }
    ++m_cycles;
    if (AddressComplete() && m_state == State::kProgramAddress) {
        m_state = State::kProgramData;
        m_position = m_column * m_word_bytes;
    } else if (AddressComplete() && m_state == State::kReadAddress && !m_chip.Model().two_byte_read) {
        LoadPage();
    }
    UpdateDataPath();
}

// Like a real die it ignores the address bits that it does not have.
PageNumber NandDie::AddressedPage() const {
    // With 64 pages and 1024 blocks, row 65601 gives page 1 of block 1025 % 1024 = 1, counted from
    // the die's first block.
    const uint32_t pages = m_chip.Model().pages_per_block;
    return {m_model.first_block + m_row / pages % m_model.blocks, m_row % pages};
}

void NandDie::LoadPage() {
    m_chip.Load(AddressedPage(), m_in_otp, m_register);
    m_position = (m_spare_pointer ? m_chip.Model().main_bytes : 0) + m_column * m_word_bytes;
    m_state = State::kReadData;
    StartBusy();
}

void NandDie::Confirm(bool (NandDie::*operation)()) {
    // On a protected die the operation is skipped and the failed bit stays clear, yet the die
    // still goes busy.
    m_failed = m_writable && !(this->*operation)();
    m_state = State::kIdle;
    StartBusy();
}

bool NandDie::ProgramPage() {
    return m_chip.Program(AddressedPage(), m_in_otp, m_register);
}

bool NandDie::EraseBlock() {
    return !m_in_otp && m_chip.Erase(AddressedPage().block);
}

uint16_t NandDie::ReadOther() {
    const uint16_t lines = m_word_bytes == 2 ? 0xFFFF : 0xFF;
    if (m_status_output) return ReadStatus();
    if (IsBusy()) return kInvalidData & lines;
    if (m_state != State::kId) return lines;
    // The first ID read gives the maker, each later one the device.
    const uint8_t id = m_position++ == 0 ? m_chip.Model().maker_id : m_model.device_id;
    return m_wrong_id ? id ^ 0x10 : id;
}

uint8_t NandDie::ReadStatus() {
    const uint8_t protection = m_writable ? kWritableBit : 0;
    if (!IsBusy()) return protection | kReadyBits | (m_failed ? kFailedBit : 0);
    // A die stuck busy may have no reads left to count, and the unsigned count must not wrap below
    // 0.
    if (m_busy_reads > 0) --m_busy_reads;
    return protection | m_chip.Model().status_while_busy;
}

void NandDie::WriteData(ConstBytes bytes) {
    if (m_position >= m_write_end) return;
    const size_t count = std::min<size_t>(bytes.size(), m_write_end - m_position);
    std::memcpy(&m_register[m_position], bytes.data(), count);
    m_position += count;
}

// Equal data takes the quick path. Otherwise the position has not moved yet, so the loop takes the
// same bytes word by word; 0xF0 against 0xF1 adds one bit if that line is compared.
uint32_t NandDie::CompareData(ConstBytes expected, uint16_t compared_lines) {
    if (m_position + expected.size() <= m_read_end &&
        std::memcmp(&m_register[m_position], expected.data(), expected.size()) == 0) {
        m_position += expected.size();
        return 0;
    }
    uint32_t bits = 0;
    for (size_t at = 0; at + m_word_bytes <= expected.size(); at += m_word_bytes) {
        const uint16_t word = m_word_bytes == 2 ? expected[at] << 8 | expected[at + 1] : expected[at];
        bits += std::popcount<uint16_t>((word ^ ReadData()) & compared_lines);
    }
    return bits;
}

}  // namespace sim
