// The controller board: the processor's own registers and the bus to the FPGA. While one exists it
// serves platform/Controller.h.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "sim/Fpga.h"

namespace sim {

// Sees every access that the module makes through the seam, in order, with its width in bytes.
class BusObserver {
public:
    virtual void Access(bool write, uint32_t bytes, uint32_t address, uint32_t value) = 0;

protected:
    ~BusObserver() = default;
};

class Controller {
public:
    static constexpr uint32_t kImmr = 0xFA200000;
    // The memory controller's base and option registers.
    static constexpr uint32_t kBr0 = kImmr + 0x100;
    static constexpr uint32_t kOr0 = kImmr + 0x104;
    static constexpr uint32_t kBr3 = kImmr + 0x118;
    static constexpr uint32_t kOr3 = kImmr + 0x11C;

    explicit Controller(Fpga& fpga);
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;
    ~Controller();

    uint32_t Read(uint32_t address) {
        ++accesses;
        return address - Fpga::kBase < Fpga::kSize ? m_fpga.Read(address - Fpga::kBase)
                                                   : ReadInternal(address);
    }

    void Write(uint32_t address, uint32_t value, uint32_t lines) {
        ++accesses;
        address - Fpga::kBase < Fpga::kSize ? m_fpga.Write(address - Fpga::kBase, value, lines)
                                            : WriteInternal(address, value);
    }

    // A run of 32-bit writes into block RAM that no observer watches, in one go. False when the run
    // must go access by access.
    bool WriteRam(uint32_t address, ConstBytes bytes) {
        if (observer != nullptr || address < Fpga::kBase || !m_fpga.WriteRam(address - Fpga::kBase, bytes))
            return false;
        accesses += bytes.size() / 4;
        return true;
    }

    // A board of type 1: the FPGA hangs on bank 3.
    std::map<uint32_t, uint32_t> internal{
        {kBr0, 0xFF000401}, {kOr0, 0xFF000954}, {kBr3, Fpga::kBase | 0x801}, {kOr3, 0xFFF00160}};
    uint32_t processor_version = 0x00500000;
    bool interrupts_enabled = true;
    uint64_t interrupt_maskings = 0;
    uint64_t accesses = 0;
    BusObserver* observer = nullptr;
    std::vector<uintptr_t> flushed_lines;
    // Timer 1 moves with the bus, not with reads of it.
    static constexpr uint32_t kBusCyclesPerTimerTick = 16;
    uint16_t Timer1() const { return accesses / kBusCyclesPerTimerTick; }

private:
    // Any other address is a bus error, thrown as std::out_of_range.
    uint32_t ReadInternal(uint32_t address);
    void WriteInternal(uint32_t address, uint32_t value);

    Fpga& m_fpga;
};

}  // namespace sim
