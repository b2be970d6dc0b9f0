// What the module needs of the controller board. The linker picks the implementation:
// platform/target on the programmer, the simulator everywhere else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace controller {

uint16_t Read16(uint32_t address);
uint32_t Read32(uint32_t address);
void Write16(uint32_t address, uint16_t value);
void Write32(uint32_t address, uint32_t value);

// Runs of accesses. Each makes exactly the accesses of the loop of single ones that it stands for,
// in the same order; it only spares the call for each. Page data is bytes; a bus word is one byte,
// or two with the high byte first.

// Writes bytes.size() / 4 words into consecutive 32-bit registers from `address`; word k holds bytes
// 4k to 4k + 3, the first in its high half.
void WriteBlock32(uint32_t address, std::span<const uint8_t> bytes);

// One 16-bit write of each bus word to `port`.
void WriteEach16(uint32_t port, std::span<const uint8_t> bytes, uint32_t word_bytes);

// Where a run that stops at a read other than 0 ended: the words it handled, and that read.
struct RunEnd {
    size_t words;
    uint16_t read;
};

// For each bus word: a 16-bit write of it to `data_register`, then a 16-bit read of `port`. Stops
// after the first read that is not 0.
RunEnd CompareEach16(uint32_t data_register, uint32_t port, std::span<const uint8_t> bytes,
                     uint32_t word_bytes);

// The same without stopping: answers the OR of all reads.
uint16_t CompareAll16(uint32_t data_register, uint32_t port, std::span<const uint8_t> bytes,
                      uint32_t word_bytes);

// A cycle in which each of four sockets takes its own word from a register of its own. Around the
// access to the port, the switch register is read, written, and restored: a compare reads the port
// with `set` ORed into the switch register's value, a write writes 0 to the port with the switch
// register holding `set` alone.
struct SocketCycle {
    std::array<uint32_t, 4> socket_registers;
    uint32_t switch_register;
    uint16_t set;
    uint32_t port;
    bool compare;
    uint16_t absent;  // the word of a socket without data
};

// For each bus word: the sockets' words into their registers, the cycle, the registers cleared.
// Stops after the first read of the port that is not 0.
RunEnd SocketCycles16(const SocketCycle& cycle, const std::array<std::span<const uint8_t>, 4>& data,
                      size_t words, uint32_t word_bytes);

// A cycle that a latch line frames: the line's bit set in the 32-bit control register (read, then
// written with the bit ORed in), a 16-bit write to the port, the bit cleared the same way.
struct LatchLines {
    uint32_t control;
    uint32_t bit;
    uint32_t port;
};

void LatchedWrite16(const LatchLines& lines, uint16_t value);

// Cycles in which each of four sockets takes a word of its own, latched: the sockets' words into
// their registers, the switch register read and `set` written into it, the latched cycle with 0 on
// the port, the switch register restored, the sockets' registers cleared.
struct LatchedSocketLines {
    std::array<uint32_t, 4> socket_registers;
    uint32_t switch_register;
    uint16_t set;
    LatchLines latch;
};

// One such cycle for each element of `cycles`, in order.
void LatchedSocketCycles16(const LatchedSocketLines& lines, std::span<const std::array<uint16_t, 4>> cycles);

// The same cycles from a word each, as the state machine takes a page's address: socket n's word is
// the word's bits 8n to 8n + 7.
void LatchedAddressCycles16(const LatchedSocketLines& lines, std::span<const uint32_t> cycles);

// The start of a poll: `expected` into the compare-data register, `ignored` into the compare-mask
// register, the latched write of `command`, and the first read of the latch's port, which it answers.
uint16_t StartPoll16(const LatchLines& lines, uint16_t command, uint32_t compare_data, uint16_t expected,
                     uint32_t compare_mask, uint16_t ignored);

// Special register 638, whose upper half is the base of the processor's internal registers.
uint32_t Immr();
uint32_t ProcessorVersion();
void FlushCacheLine(uintptr_t address);

// An empty loop.
void Spin(uint32_t turns);

// Answers whether external interrupts were enabled before.
bool SetInterruptsEnabled(bool enabled);

// Keeps external interrupts off for as long as it lives, if `wanted`.
class InterruptMask {
public:
    explicit InterruptMask(bool wanted) : m_reenable(wanted && SetInterruptsEnabled(false)) {}
    InterruptMask(const InterruptMask&) = delete;
    InterruptMask& operator=(const InterruptMask&) = delete;
    ~InterruptMask() {
        if (m_reenable) SetInterruptsEnabled(true);
    }

private:
    bool m_reenable;
};

// A memory-mapped register of 16 or 32 bits.
template <class Word>
class Register {
public:
    constexpr Register() = default;
    constexpr explicit Register(uint32_t address) : m_address(address) {}

    uint32_t Address() const { return m_address; }

    // Inline, as the single access that each stands for: the page loops make many.
    [[gnu::always_inline]] Word Read() const {
        if constexpr (sizeof(Word) == 2) {
            return Read16(m_address);
        } else {
            return Read32(m_address);
        }
    }

    [[gnu::always_inline]] void Write(Word value) const {
        if constexpr (sizeof(Word) == 2) {
            Write16(m_address, value);
        } else {
            Write32(m_address, value);
        }
    }

    [[gnu::always_inline]] void Replace(Word field, Word value) const { Write((Read() & ~field) | value); }
    [[gnu::always_inline]] void Set(Word bits) const { Replace(bits, bits); }
    [[gnu::always_inline]] void Clear(Word bits) const { Replace(bits, 0); }
    [[gnu::always_inline]] void Assign(Word bits, bool on) const { Replace(bits, on ? bits : 0); }

private:
    uint32_t m_address = 0;
};

using Reg16 = Register<uint16_t>;
using Reg32 = Register<uint32_t>;

}  // namespace controller

// Flushes the data-cache lines that cover a range of memory.
inline void _FLUSH_CACHE(const void* start, uint32_t length) {
    const uint32_t core = controller::ProcessorVersion() >> 16;
    const uintptr_t line = core == 0x50 || core == 0x20 ? 16 : 32;
    const auto first = reinterpret_cast<uintptr_t>(start);
    if (length == 0) return;
    for (uintptr_t at = first & ~(line - 1); at < first + length; at += line) controller::FlushCacheLine(at);
}
