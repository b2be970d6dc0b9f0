// What the module needs of the controller board. The linker picks the implementation:
// platform/target on the programmer, the simulator everywhere else.
#pragma once

#include <cstdint>

namespace controller {

uint16_t Read16(uint32_t address);
uint32_t Read32(uint32_t address);
void Write16(uint32_t address, uint16_t value);
void Write32(uint32_t address, uint32_t value);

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

    Word Read() const {
        if constexpr (sizeof(Word) == 2) {
            return Read16(m_address);
        } else {
            return Read32(m_address);
        }
    }

    void Write(Word value) const {
        if constexpr (sizeof(Word) == 2) {
            Write16(m_address, value);
        } else {
            Write32(m_address, value);
        }
    }

    void Replace(Word field, Word value) const { Write((Read() & ~field) | value); }
    void Set(Word bits) const { Replace(bits, bits); }
    void Clear(Word bits) const { Replace(bits, 0); }
    void Assign(Word bits, bool on) const { Replace(bits, on ? bits : 0); }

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
