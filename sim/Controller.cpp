/*
 * Simulates the programmer's controller: the functions of namespace controller pass the module's
 * bus accesses to the one live sim::Controller, which has to be constructed first. MountFpga fills
 * the memory-controller registers, and ReadInternal and WriteInternal then serve them while noting
 * what was found and any write outside the FPGA's bank, from which LeftAsFound judges the module's
 * clean-up. Changing those registers drops the decoded state, which Decode works out again from
 * the register map. Block writes and compares are first offered whole to the board; what it
 * declines, and the other runs, go word by word through Bus.
 */
#include "sim/Controller.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/Controller.h"
#include "platform/ControllerRuns.h"
#include "sim/Clock.h"

namespace {

constexpr uint32_t kTimer1Counter = sim::Controller::kImmr + 0x99C;

// Set for the lifetime of the one Controller. The bus functions below dereference it without a
// check, so they need a live object.
sim::Controller* board = nullptr;

}  // namespace

namespace sim {

Controller::Controller(Fpga& fpga) : m_fpga(fpga) {
    // Throwing before board is assigned leaves the first controller in place, since the destructor
    // does not run for an object whose constructor threw.
    if (board != nullptr) throw std::logic_error("only one simulated programmer can exist at a time");
    board = this;
    m_fpga.timer1 = [this] { return Timer1(); };
}

Controller::~Controller() {
    // The callback from the constructor captured this, so it is replaced before the object goes; a
    // later timer read then gets 0.
    m_fpga.timer1 = [] { return uint16_t{0}; };
    board = nullptr;
}

// Board type 1 has the FPGA in bank 3 and type 2 has it in bank 0. The arguments are checked
// before anything changes, so a refused mount leaves the earlier one intact.
void Controller::MountFpga(uint32_t board_type, uint32_t wait_states) {
    constexpr uint32_t kFpgaBank = Fpga::kBase | 0x801;  // 16 bits wide, valid
    constexpr uint32_t kFpgaOptions = 0xFFF00100;        // 1 MB, the wait states in bits 4-7
    constexpr uint32_t kBootFlash = 0xFF000401;          // type 1, bank 0
    constexpr uint32_t kOtherMemory = 0xFC000401;        // type 2, bank 3
    constexpr uint32_t kOtherOptions = 0xFF000954;
    if ((board_type != 1 && board_type != 2) || wait_states > 0xF)
        throw std::invalid_argument("no controller board of type " + std::to_string(board_type) + " with " +
                                    std::to_string(wait_states) + " wait states");
    // The limit of 0xF keeps the count inside its four bits: 8 wait states give 0xFFF00180.
    const uint32_t fpga_options = kFpgaOptions | wait_states << 4;
    internal =
        board_type == 1
            ? std::map<uint32_t, uint32_t>{{kBr0, kBootFlash},
                                           {kOr0, kOtherOptions},
                                           {kBr3, kFpgaBank},
                                           {kOr3, fpga_options}}
            : std::map<uint32_t, uint32_t>{
                  {kBr0, kFpgaBank}, {kOr0, fpga_options}, {kBr3, kOtherMemory}, {kOr3, kOtherOptions}};
    // A new mount starts a new record, so neither values read nor stray writes from an earlier one
    // count in LeftAsFound.
    m_found.clear();
    m_wrote_elsewhere = false;
    m_decoded = false;
}

uint32_t Controller::ReadInternal(uint32_t address) {
    // The counter is running time rather than a stored value and MountFpga makes no entry for it,
    // so it is answered before the map lookup, which throws for an unknown address.
    if (address == kTimer1Counter) return Timer1();
    m_decoded = false;  // tests set the board up directly
    const uint32_t value = internal.at(address);
    // try_emplace keeps the first value read. A later read, after the module has changed the
    // register, must not replace what LeftAsFound compares with.
    if (address == kOr0 || address == kOr3) m_found.try_emplace(address, value);
    return value;
}

void Controller::WriteInternal(uint32_t address, uint32_t value) {
    uint32_t& held = internal.at(address);
    // The bank is looked up before the new value is stored, so a write that moves or invalidates
    // the FPGA's own base register is still accepted.
    const std::optional<uint32_t> bank = FpgaBank();
    const bool of_fpga_bank =
        bank && (address == (*bank == 3 ? kOr3 : kOr0) || address == (*bank == 3 ? kBr3 : kBr0));
    if (!of_fpga_bank) {
        m_wrote_elsewhere = true;  // the module's destructor may swallow the error
        throw std::logic_error(
            "the module changed a memory-controller register that does not serve the FPGA");
    }
    held = value;
    m_decoded = false;
}

// Finds the bank from the registers as they stand, not from the mounted board type. A match needs
// the same top 12 address bits, which is a 1 MB window, and the valid bit. Bank 3 wins if both
// match, and a missing register counts as no match.
std::optional<uint32_t> Controller::FpgaBank() const {
    constexpr uint32_t kValid = 0x1;
    const auto holds = [&](uint32_t base) {
        const auto found = internal.find(base);
        return found != internal.end() && found->second >> 20 == Fpga::kBase >> 20 &&
               (found->second & kValid) != 0;
    };
    if (holds(kBr3)) return 3;
    if (holds(kBr0)) return 0;
    return std::nullopt;
}

void Controller::Decode() {
    constexpr uint32_t kWaitStateField = 0xF0;
    const std::optional<uint32_t> bank = FpgaBank();
    if (!bank) throw std::out_of_range("no bank of the memory controller holds the FPGA");
    const auto options = internal.find(*bank == 3 ? kOr3 : kOr0);
    // Options of 0xFFF00180 yield 8 wait states. Fewer than kFpgaWaitStates, or no option register
    // at all, means that the FPGA does not answer.
    m_fpga_answers = options != internal.end() && (options->second & kWaitStateField) >> 4 >= kFpgaWaitStates;
    m_decoded = true;
}

// Compares the option registers that were read with their first values; one that was never read is
// not checked. With the FPGA in bank 3, its option register may also end with bit 0x8000 cleared,
// so 0xFFF08180 may become 0xFFF00180.
bool Controller::LeftAsFound() const {
    constexpr uint32_t kStrayAddressMaskBit = 0x8000;
    const std::optional<uint32_t> bank = FpgaBank();
    if (m_wrote_elsewhere) return false;
    return std::ranges::all_of(m_found, [&](const auto& entry) {
        const auto& [address, found] = entry;
        const uint32_t now = internal.at(address);
        return now == found || (bank == 3 && address == kOr3 && now == (found & ~kStrayAddressMaskBit));
    });
}

}  // namespace sim

namespace controller {
namespace {

template <class Word>
[[gnu::always_inline]] inline Word Load(uint32_t address) {
    Word value = 0;
    if constexpr (sizeof(Word) == 2) {
        value = board->Read16(address);
    } else {
        value = board->Read32(address);
    }
    // The observer is told after the read, because it needs the value; a read that throws is
    // therefore not reported.
    if (board->observer != nullptr) board->observer->Access(false, sizeof(Word), address, value);
    return value;
}

template <class Word>
[[gnu::always_inline]] inline void Store(uint32_t address, Word value) {
    // Here the observer comes first, so it sees a store even if the board then throws.
    if (board->observer != nullptr) board->observer->Access(true, sizeof(Word), address, value);
    if constexpr (sizeof(Word) == 2) {
        board->Write16(address, value);
    } else {
        board->Write32(address, value);
    }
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

// The accessors that the run templates expect. Simulated accesses happen in program order, so no
// fence is needed and LoadToUpdate is the same as Load.
struct Bus {
    static uint16_t Load16(uint32_t address) { return Load<uint16_t>(address); }
    static uint16_t LoadToUpdate16(uint32_t address) { return Load<uint16_t>(address); }
    static uint32_t Load32(uint32_t address) { return Load<uint32_t>(address); }
    static uint32_t LoadToUpdate32(uint32_t address) { return Load<uint32_t>(address); }
    static void Store16(uint32_t address, uint16_t value) { Store(address, value); }
    static void Store32(uint32_t address, uint32_t value) { Store(address, value); }
};

}  // namespace

void WriteBlock32(uint32_t address, std::span<const uint8_t> bytes) {
    // False from the board means that it did not take the block, and the run is then made through
    // Bus, where the observer sees the separate accesses.
    if (!board->WriteRam(address, bytes)) runs::WriteBlock32<Bus>(address, bytes);
}

void WriteEach16(uint32_t port, std::span<const uint8_t> bytes, uint32_t word_bytes) {
    if (!board->WriteGang(port, bytes, word_bytes)) runs::WriteEach16<Bus>(port, bytes, word_bytes);
}

RunEnd CompareEach16(uint32_t data_register, uint32_t port, std::span<const uint8_t> bytes,
                     uint32_t word_bytes) {
    // The final argument is what tells the two compares apart: true here, false in CompareAll16,
    // which has no word count to return and passes on just the value read.
    if (const auto end = board->CompareGang(data_register, port, bytes, word_bytes, true))
        return {end->words, uint16_t(end->read)};
    return runs::CompareEach16<Bus>(data_register, port, bytes, word_bytes);
}

uint16_t CompareAll16(uint32_t data_register, uint32_t port, std::span<const uint8_t> bytes,
                      uint32_t word_bytes) {
    if (const auto end = board->CompareGang(data_register, port, bytes, word_bytes, false))
        return uint16_t(end->read);
    return runs::CompareAll16<Bus>(data_register, port, bytes, word_bytes);
}

RunEnd SocketCycles16(const SocketCycle& cycle, const std::array<std::span<const uint8_t>, 4>& data,
                      size_t words, uint32_t word_bytes) {
    // No whole-run shortcut is tried from here on; these cycles use the same templates as the
    // programmer's own build, with the simulated Bus.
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

// The lower half is the part and mask number.
uint32_t Immr() {
    return sim::Controller::kImmr | 0x2100;
}

uint32_t ProcessorVersion() {
    return board->processor_version;
}

void FlushCacheLine(uintptr_t address) {
    // Nothing is flushed; the address is recorded in call order.
    board->flushed_lines.push_back(address);
}

// A turn of an empty loop takes the processor about 100 ns. The chips count their busy time in status
// reads, but the supplies and a chip's power-on time go by the clock.
void Spin(uint32_t turns) {
    constexpr uint64_t kNanosecondsPerTurn = 100;
    // The 64-bit constant widens the product, so even the largest count cannot overflow. Ten turns
    // pass 1000 ns.
    sim::PassTime(turns * kNanosecondsPerTurn);
}

bool SetInterruptsEnabled(bool enabled) {
    // Counts calls that disable, including one made while interrupts are already off. The previous
    // state is returned so that a caller can restore it.
    if (!enabled) ++board->interrupt_maskings;
    return std::exchange(board->interrupts_enabled, enabled);
}

}  // namespace controller
