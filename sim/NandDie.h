// One die of a chip as the bus sees it: the command set, the page register and the status.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "include/Bytes.h"
#include "include/Pins.h"

namespace sim {

class NandChip;
struct PageNumber;

struct DieModel {
    uint8_t device_id;
    PIN_NAME_E chip_enable;
    uint32_t first_block;
    uint32_t blocks;
};

// After every operation it is busy for a few status reads. Until then it yields no valid data and
// takes no command but status and reset, so a missing wait shows. Once its supply is switched on it
// takes nothing at all until a reset, and a reset only from its ready time on: before that the die is
// still coming up and the reset is lost.
class NandDie {
public:
    NandDie(NandChip& chip, const DieModel& model);

    PIN_NAME_E ChipEnable() const { return m_model.chip_enable; }

    void Command(uint8_t command);
    void Address(uint8_t byte);

    // A single cycle. Whoever drives many knows the bus width and saves a test in each.
    template <uint32_t WordBytes>
    void WriteData(uint16_t word) {
        if (m_position >= m_write_end) return;
        uint8_t* at = m_register.data() + std::exchange(m_position, m_position + WordBytes);
        if (WordBytes == 2) *at++ = word >> 8;
        *at = word;
    }

    template <uint32_t WordBytes>
    uint16_t ReadData() {
        if (m_position >= m_read_end) [[unlikely]]
            return ReadOther();
        const uint8_t* at = m_register.data() + std::exchange(m_position, m_position + WordBytes);
        return WordBytes == 2 ? at[0] << 8 | at[1] : at[0];
    }

    uint16_t ReadData() { return m_word_bytes == 2 ? ReadData<2>() : ReadData<1>(); }

    // While its socket sits out, a die whose chip enable is low still takes the cycles on the bus. Its
    // busy time is counted only in the polls of its own socket, so a read that it overhears moves it
    // on through the page but not through its wait; whatever it started meanwhile is done by the time
    // its socket takes part again.
    void SetOverhearing(bool overhearing);
    void OverhearRead() {
        if (m_position < m_read_end) {
            m_position += m_word_bytes;
        } else if (m_state == State::kId && !m_status_output && !IsBusy()) {
            ++m_position;
        }
    }

    // Many data cycles at once. The second answers the number of bits that differ.
    void WriteData(ConstBytes bytes);
    uint32_t CompareData(ConstBytes expected, uint16_t compared_lines = 0xFFFF);

    void SetWritable(bool writable) { m_writable = writable; }
    // Enough time has passed for any operation.
    void FinishOperation();
    // The supply is switched on, and the die can take its first reset at `ready_at` (sim/Clock.h).
    void PowerOn(uint64_t ready_at);

private:
    enum class State { kIdle, kId, kReadAddress, kReadData, kProgramAddress, kProgramData, kEraseAddress };

    void Reset();
    void StartBusy();
    bool IsBusy() const;
    bool AddressComplete() const;
    uint32_t ColumnCycles() const;
    PageNumber AddressedPage() const;
    void BeginAddress(State state);
    void LoadPage();
    void Confirm(bool (NandDie::*operation)());
    bool ProgramPage();
    bool EraseBlock();
    bool OpensOtpArea(uint8_t command);
    uint16_t ReadOther();
    uint8_t ReadStatus();
    void UpdateDataPath();

    NandChip& m_chip;
    DieModel m_model;
    uint32_t m_word_bytes;
    std::vector<uint8_t> m_register;
    uint32_t m_position = 0;
    // Data cycles move through the register up to here; 0 while they do not.
    uint32_t m_write_end = 0;
    uint32_t m_read_end = 0;

    State m_state = State::kIdle;
    uint32_t m_cycles = 0;
    uint32_t m_column = 0;
    uint32_t m_row = 0;
    uint32_t m_busy_reads = 0;
    uint32_t m_otp_matched = 0;
    bool m_read_pending = false;  // a read command has come, its address perhaps not
    bool m_spare_pointer = false;
    bool m_status_output = false;
    bool m_failed = false;
    bool m_wrong_id = false;
    bool m_writable = false;
    bool m_in_otp = false;
    // A die made on its own is taken to be running already.
    bool m_reset_since_power_on = true;
    uint64_t m_ready_at = 0;
    bool m_overhearing = false;
    bool m_busy_since_overhearing = false;
};

}  // namespace sim
