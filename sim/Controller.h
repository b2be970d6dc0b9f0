// The controller board: the processor's own registers and the bus to the FPGA. While one exists it
// serves platform/Controller.h.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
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

    // The FPGA answers only through the bank that the memory controller maps onto it, and only with
    // enough wait states; with fewer it misses the cycle, and reads float to ones.
    uint16_t Read16(uint32_t address) {
        ++accesses;
        if (address - Fpga::kBase >= Fpga::kSize) return ReadInternal(address);
        return ReachesFpga() ? m_fpga.Read16(address - Fpga::kBase) : 0xFFFF;
    }

    uint32_t Read32(uint32_t address) {
        ++accesses;
        if (address - Fpga::kBase >= Fpga::kSize) return ReadInternal(address);
        return ReachesFpga() ? m_fpga.Read32(address - Fpga::kBase) : ~0U;
    }

    // A run of 32-bit writes into block RAM that no observer watches, in one go. False when the run
    // must go access by access.
    bool WriteRam(uint32_t address, ConstBytes bytes) {
        if (observer != nullptr || address < Fpga::kBase || !ReachesFpga() ||
            !m_fpga.WriteRam(address - Fpga::kBase, bytes))
            return false;
        accesses += bytes.size() / 4;
        return true;
    }

    // Runs of data cycles on the FPGA's gang port that no observer watches, in one go, with the
    // accesses counted that they stand for. False when the run must go access by access.
    bool WriteGang(uint32_t port, ConstBytes bytes, uint32_t word_bytes) {
        if (!GoesInOne(port, port)) return false;
        const std::optional<uint32_t> words = m_fpga.GangWriteRun(bytes, word_bytes);
        if (words) accesses += *words;
        return words.has_value();
    }
    std::optional<Fpga::CompareRunEnd> CompareGang(uint32_t data_register, uint32_t port, ConstBytes bytes,
                                                   uint32_t word_bytes, bool stop) {
        if (!GoesInOne(data_register, port) || data_register != Fpga::kBase + Fpga::kCompareData)
            return std::nullopt;
        const std::optional<Fpga::CompareRunEnd> end = m_fpga.GangCompareRun(bytes, word_bytes, stop);
        if (end) accesses += 2 * uint64_t{end->words};
        return end;
    }

    void Write16(uint32_t address, uint16_t value) {
        ++accesses;
        if (address - Fpga::kBase >= Fpga::kSize) return WriteInternal(address, value);
        if (ReachesFpga()) m_fpga.Write16(address - Fpga::kBase, value);
    }

    void Write32(uint32_t address, uint32_t value) {
        ++accesses;
        if (address - Fpga::kBase >= Fpga::kSize) return WriteInternal(address, value);
        if (ReachesFpga()) m_fpga.Write32(address - Fpga::kBase, value);
    }

    // The wait states that the FPGA needs at least.
    static constexpr uint32_t kFpgaWaitStates = 2;

    // Whether the option register of the FPGA's bank holds what the module found there when it first
    // read it, and the module wrote no register of another bank; on a board of type 1 the module may
    // have cleared the stray address-mask bit.
    bool LeftAsFound() const;

    // The two controller boards: type 1 has the FPGA on bank 3 and its boot flash on bank 0, type 2
    // the FPGA on bank 0 and other memory on bank 3. The FPGA's bank holds `wait_states` (0 to 15).
    static constexpr uint32_t kDefaultWaitStates = 6;
    void MountFpga(uint32_t board_type, uint32_t wait_states = kDefaultWaitStates);

    // A board of type 1 unless mounted otherwise.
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
    // The module may write the bank of the FPGA only; another write, even of the value there, is thrown
    // as std::logic_error.
    void WriteInternal(uint32_t address, uint32_t value);
    bool GoesInOne(uint32_t first, uint32_t port) {
        return observer == nullptr && first - Fpga::kBase < Fpga::kSize &&
               port == Fpga::kBase + Fpga::kGangPort && ReachesFpga();
    }
    bool ReachesFpga() {
        if (!m_decoded) Decode();
        return m_fpga_answers;
    }
    // Which bank holds the FPGA (3, else 0), and whether its wait states are enough.
    void Decode();
    std::optional<uint32_t> FpgaBank() const;

    Fpga& m_fpga;
    bool m_decoded = false;
    bool m_fpga_answers = false;
    std::map<uint32_t, uint32_t> m_found;  // option registers, as the module first read them
    bool m_wrote_elsewhere = false;
};

}  // namespace sim
