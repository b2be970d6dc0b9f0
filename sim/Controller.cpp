#include "sim/Controller.h"

#include <stdexcept>
#include <utility>

#include "platform/Controller.h"
#include "platform/ControllerRuns.h"

namespace {

constexpr uint32_t kTimer1Counter = sim::Controller::kImmr + 0x99C;

sim::Controller* board = nullptr;

}  // namespace

namespace sim {

Controller::Controller(Fpga& fpga) : m_fpga(fpga) {
    if (board != nullptr) throw std::logic_error("only one simulated programmer can exist at a time");
    board = this;
    m_fpga.timer1 = [this] { return Timer1(); };
}

Controller::~Controller() {
    m_fpga.timer1 = [] { return uint16_t{0}; };
    board = nullptr;
}

uint32_t Controller::ReadInternal(uint32_t address) {
    return address == kTimer1Counter ? Timer1() : internal.at(address);
}

void Controller::WriteInternal(uint32_t address, uint32_t value) {
    internal.at(address) = value;
}

}  // namespace sim

namespace controller {
namespace {

template <class Word>
[[gnu::always_inline]] inline Word Load(uint32_t address) {
    const Word value = board->Read(address);
    if (board->observer != nullptr) board->observer->Access(false, sizeof(Word), address, value);
    return value;
}

template <class Word>
[[gnu::always_inline]] inline void Store(uint32_t address, Word value) {
    if (board->observer != nullptr) board->observer->Access(true, sizeof(Word), address, value);
    board->Write(address, value, Word(~0U));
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
    static void Store16(uint32_t address, uint16_t value) { Store(address, value); }
    static void Store32(uint32_t address, uint32_t value) { Store(address, value); }
};

}  // namespace

void WriteBlock32(uint32_t address, std::span<const uint8_t> bytes) {
    if (!board->WriteRam(address, bytes)) runs::WriteBlock32<Bus>(address, bytes);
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

// The lower half is the part and mask number.
uint32_t Immr() {
    return sim::Controller::kImmr | 0x2100;
}

uint32_t ProcessorVersion() {
    return board->processor_version;
}

void FlushCacheLine(uintptr_t address) {
    board->flushed_lines.push_back(address);
}

// Simulated devices count status reads, not time.
void Spin(uint32_t /*turns*/) {}

bool SetInterruptsEnabled(bool enabled) {
    if (!enabled) ++board->interrupt_maskings;
    return std::exchange(board->interrupts_enabled, enabled);
}

}  // namespace controller
