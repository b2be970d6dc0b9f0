// The controller itself: a 32-bit PowerPC in supervisor mode.
#include "platform/Controller.h"
#include "platform/ControllerRuns.h"

namespace controller {
namespace {

constexpr uint32_t kExternalInterruptEnable = 0x8000;

// Ordering of the FPGA's registers and block RAM, which are mapped caching-inhibited and guarded.
// The processor performs loads from such storage in program order among themselves, and stores
// likewise, but a load and a store may reach the bus the other way round unless an eieio stands
// between them: a command written and the status read after it, or a compare read and the store of
// the next word after it. A store whose value is computed from what a load returned is the exception:
// it cannot be performed before the load has returned, so it stays behind it without a fence. Hence a
// fence in front of each load, which puts every earlier store ahead of it, and one after it, which
// keeps every later store behind it, except where the next store is computed from the value read (a
// register read, a bit set and written back). A run of stores (a page to the port or to block RAM,
// the registers of one cycle) goes out with no fence between its words. Block RAM is the one other
// kind of storage: a run into it ends with a fence, so that all of the page is there before the start
// command that sends the state machine to it.
void Fence() {
    asm volatile("eieio" ::: "memory");
}

template <class Word>
Word Load(uint32_t address) {
    Fence();
    const Word value = *reinterpret_cast<volatile Word*>(address);
    Fence();
    return value;
}

// For a load whose value the next store is computed from.
template <class Word>
Word LoadToUpdate(uint32_t address) {
    Fence();
    return *reinterpret_cast<volatile Word*>(address);
}

template <class Word>
void Store(uint32_t address, Word value) {
    *reinterpret_cast<volatile Word*>(address) = value;
}

}  // namespace

uint16_t Read16(uint32_t address) {
    return Load<uint16_t>(address);
}

uint32_t Read32(uint32_t address) {
    return Load<uint32_t>(address);
}

void Write16(uint32_t address, uint16_t value) {
    Store(address, value);
}

void Write32(uint32_t address, uint32_t value) {
    Store(address, value);
}

namespace {

struct Bus {
    static uint16_t Load16(uint32_t address) { return Load<uint16_t>(address); }
    static uint16_t LoadToUpdate16(uint32_t address) { return LoadToUpdate<uint16_t>(address); }
    static uint32_t Load32(uint32_t address) { return Load<uint32_t>(address); }
    static uint32_t LoadToUpdate32(uint32_t address) { return LoadToUpdate<uint32_t>(address); }
    static void Store16(uint32_t address, uint16_t value) { Store(address, value); }
    static void Store32(uint32_t address, uint32_t value) { Store(address, value); }
};

}  // namespace

void WriteBlock32(uint32_t address, std::span<const uint8_t> bytes) {
    runs::WriteBlock32<Bus>(address, bytes);
    Fence();
}

void WriteEach16(uint32_t port, std::span<const uint8_t> bytes, uint32_t word_bytes) {
    runs::WriteEach16<Bus>(port, bytes, word_bytes);
}

RunEnd CompareEach16(uint32_t data_register, uint32_t port, std::span<const uint8_t> bytes,
                     uint32_t word_bytes) {
    return runs::CompareEach16<Bus>(data_register, port, bytes, word_bytes);
}

uint16_t CompareAll16(uint32_t data_register, uint32_t port, std::span<const uint8_t> bytes,
                      uint32_t word_bytes) {
    return runs::CompareAll16<Bus>(data_register, port, bytes, word_bytes);
}

RunEnd SocketCycles16(const SocketCycle& cycle, const std::array<std::span<const uint8_t>, 4>& data,
                      size_t words, uint32_t word_bytes) {
    return runs::SocketCycles16<Bus>(cycle, data, words, word_bytes);
}

void LatchedWrite16(const LatchLines& lines, uint16_t value) {
    runs::LatchedWrite16<Bus>(lines, value);
}

void LatchedSocketCycles16(const LatchedSocketLines& lines, std::span<const std::array<uint16_t, 4>> cycles) {
    runs::LatchedSocketCycles16<Bus>(lines, cycles);
}

void LatchedAddressCycles16(const LatchedSocketLines& lines, std::span<const uint32_t> cycles) {
    runs::LatchedAddressCycles16<Bus>(lines, cycles);
}

uint16_t StartPoll16(const LatchLines& lines, uint16_t command, uint32_t compare_data, uint16_t expected,
                     uint32_t compare_mask, uint16_t ignored) {
    return runs::StartPoll16<Bus>(lines, command, compare_data, expected, compare_mask, ignored);
}

uint32_t Immr() {
    uint32_t value = 0;
    asm volatile("mfspr %0, 638" : "=r"(value));
    return value;
}

uint32_t ProcessorVersion() {
    uint32_t value = 0;
    asm volatile("mfpvr %0" : "=r"(value));
    return value;
}

void FlushCacheLine(uintptr_t address) {
    asm volatile("dcbf 0, %0; sync" : : "r"(address) : "memory");
}

void Spin(uint32_t turns) {
    for (uint32_t turn = 0; turn < turns; ++turn) asm volatile("nop");
}

bool SetInterruptsEnabled(bool enabled) {
    uint32_t before = 0;
    asm volatile("mfmsr %0" : "=r"(before));
    const uint32_t after = enabled ? before | kExternalInterruptEnable : before & ~kExternalInterruptEnable;
    asm volatile("mtmsr %0; isync" : : "r"(after) : "memory");
    return (before & kExternalInterruptEnable) != 0;
}

}  // namespace controller
