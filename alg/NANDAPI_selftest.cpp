// The FPGA layer: tests of the accelerated FPGA's registers and block RAM. Page data passes through
// that RAM unchecked, so a bad cell would be programmed into every device and verify as good.
#include <cstdlib>

#include "alg/NANDAPI.h"
#include "platform/HostBuffer.h"
#include "platform/Text.h"

namespace {

constexpr uint32_t kRounds = 1000;

// A stretch of block RAM, written and checked against a function of the word index.
struct RamArea {
    // Byte address of the first word; consecutive words lie 4 bytes apart. With words at 0, Write
    // does nothing and Holds answers true, which is how an absent second buffer passes both tests.
    uint32_t address;
    uint32_t words;

    template <class WordAt>
    void Write(WordAt word_at) const {
        for (uint32_t m = 0; m < words; ++m) controller::Write32(address + 4 * m, word_at(m));
    }

    template <class WordAt>
    bool Holds(WordAt word_at) const {
        for (uint32_t m = 0; m < words; ++m) {
            if (controller::Read32(address + 4 * m) != word_at(m)) return false;
        }
        return true;
    }
};

struct BlockRam {
    RamArea buffer0;
    RamArea queue;
    RamArea buffer1;  // no words on an FPGA that lacks it
};

// These two answer 0, or the code of the area that failed.
int TestWithRamps(const BlockRam& ram) {
    // Both buffers are written before either is checked, so one overwriting the other shows up. In
    // round 3 word 5 holds 15 in buffer0 and 20 in buffer1; in round 0 buffer0 is all zeros.
    for (uint32_t round = 0; round < kRounds; ++round) {
        const auto ramp0 = [round](uint32_t m) { return m * round; };
        const auto ramp1 = [round](uint32_t m) { return m * (round + 1); };
        ram.buffer0.Write(ramp0);
        ram.buffer1.Write(ramp1);
        if (!ram.buffer0.Holds(ramp0)) return 1;
        if (!ram.buffer1.Holds(ramp1)) return 2;
    }
    return 0;
}

// The list must hold two buffers' worth of words: buffer0 and the queue take it from the start,
// buffer1 from the middle. The lambdas read it by reference, so the checks have to come before the
// words change at the end of the round.
int TestWithData(const BlockRam& ram, std::span<uint32_t> words) {
    const auto first_half = [&](uint32_t m) { return words[m]; };
    const auto second_half = [&](uint32_t m) { return words[words.size() / 2 + m]; };
    for (uint32_t round = 0; round < kRounds; ++round) {
        ram.buffer0.Write(first_half);
        ram.queue.Write(first_half);
        ram.buffer1.Write(second_half);
        if (!ram.buffer0.Holds(first_half)) return 50;
        if (!ram.queue.Holds(first_half)) return 51;
        if (!ram.buffer1.Holds(second_half)) return 52;
        // One random step goes to the whole list, with 32-bit wraparound, so the differences
        // between words stay as the pattern set them.
        const uint32_t step = std::rand();
        for (uint32_t& word : words) word += step;
    }
    return 0;
}

}  // namespace

void NANDHardwareAPI::FPGARegisterTest() {
    DebugPrint("FPGARegisterTest\n");
    const std::array registers{m_compare_data,  m_socket_out[0], m_socket_out[1], m_socket_out[2],
                               m_socket_out[3], m_socket_select, m_line_mode};
    // Only the low byte of the last register, m_line_mode, is compared; the other six are compared
    // in full.
    const auto width = [&](size_t r) { return r + 1 == registers.size() ? 0x00FF : 0xFFFF; };
    std::array<uint16_t, registers.size()> saved{};
    std::ranges::transform(registers, saved.begin(), &controller::Reg16::Read);

    int failure = 0;
    for (uint32_t round = 0; round < kRounds; ++round) {
        // Register r gets value step + r, so neighbours hold different list entries and each
        // register sees four of them per round. Indices run from 0 to 9, so m_test_values needs at
        // least ten entries.
        for (size_t step = 0; step < 4; ++step) {
            for (size_t r = 0; r < registers.size(); ++r) registers[r].Write(m_test_values[step + r]);
            for (size_t r = 0; r < registers.size(); ++r) {
                // A later mismatch overwrites an earlier one, so the code names the last one
                // found: 1 for m_compare_data up to 7 for m_line_mode.
                if (((registers[r].Read() ^ m_test_values[step + r]) & width(r)) != 0) failure = r + 1;
            }
        }
        for (uint16_t& value : m_test_values) ++value;
    }

    // Restored before the raise, so a failed test also puts the old values back.
    for (size_t r = 0; r < registers.size(); ++r) registers[r].Write(saved[r]);
    if (failure != 0) Raise(ERR_ASSERT, {1974, kFile}, "FPGARegisterTest failed - code %d", failure);
    FPGATest_BRAM();
}

void NANDHardwareAPI::FPGATest_BRAM() const {
    constexpr uint32_t kBufferWords = kPageBufferBytes / 4;
    constexpr std::array<uint32_t, 8> kPattern{0x12345678, 0x00000000, 0xFFFFFFFF, 0x55555555,
                                               0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};
    DebugPrint("FPGATest_BRAM\n");
    HostBuffer<uint32_t> words(2 * kBufferWords, 0, {ERR_NO_MEMORY, {__LINE__, kFile}});
    for (size_t m = 0; m < words.size(); ++m) words[m] = kPattern[m % kPattern.size()];

    const BlockRam ram{
        .buffer0 = {Fixed(PAGE_BUFFER_0).Address(), kBufferWords},
        .queue = {Fixed(ADDRESS_QUEUE).Address(), kAddressQueueWords},
        .buffer1 = {Fixed(PAGE_BUFFER_1).Address(), HasSecondPageBuffer() ? kBufferWords : 0},
    };
    int failure = TestWithRamps(ram);
    if (failure == 0) failure = TestWithData(ram, words);
    // Zeroed before the result is looked at, so the test patterns are cleared on either outcome.
    for (const RamArea& area : {ram.buffer0, ram.queue, ram.buffer1}) area.Write([](uint32_t) { return 0U; });
    if (failure != 0) Raise(ERR_ASSERT, {2107, kFile}, "FPGATest_BRAM failed - code %d", failure);
}
