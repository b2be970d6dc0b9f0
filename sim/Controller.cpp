#include "sim/Controller.h"

#include <stdexcept>
#include <utility>

#include "platform/Controller.h"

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

uint16_t Read16(uint32_t address) {
    return board->Read(address);
}

uint32_t Read32(uint32_t address) {
    return board->Read(address);
}

void Write16(uint32_t address, uint16_t value) {
    board->Write(address, value, 0xFFFF);
}

void Write32(uint32_t address, uint32_t value) {
    board->Write(address, value, 0xFFFFFFFF);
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
