// The runs of platform/Controller.h in single accesses, for each implementation of the seam to build
// from its own: `Bus` has static Load16, Load32, Store16 and Store32, and LoadToUpdate16 and
// LoadToUpdate32, loads whose value the next store is computed from (the programmer's bus keeps that
// store behind the load without a fence). They are the hot loops of page data on the programmer, hence
// the care for what the compiler makes of them; none changes an access.
#pragma once

#include <algorithm>
#include <bit>

#include "platform/Controller.h"

namespace controller::runs {

template <uint32_t WordBytes>
inline uint16_t WordAt(const uint8_t* bytes) {
    if constexpr (WordBytes == 1) {
        return bytes[0];
    } else {
        return uint16_t(bytes[0] << 8 | bytes[1]);
    }
}

// Calls step(at, k) for k from 0 below `count`, `Turn` to a turn of the loop, with `at` moving on by
// `Turn` steps of `stride` each turn: the loop's own cost is shared by `Turn` accesses.
template <size_t Turn, class Step>
inline void InTurns(const uint8_t* at, size_t count, size_t stride, Step step) {
    if (size_t turns = count / Turn; turns != 0) {
        do {
#pragma GCC unroll 16
            for (size_t k = 0; k < Turn; ++k) step(at, k);
            at += Turn * stride;
        } while (--turns != 0);
    }
    for (size_t k = 0; k < count % Turn; ++k) step(at, k);
}

// The runs of stores load four words of the page, then store them: on the controller's core a store
// of what the load just before it brought waits a cycle for it, and the compiler moves no load of the
// page past a store to the bus. Four such groups make a turn of the loop.
inline uint32_t Word32At(const uint8_t* at) {
    return uint32_t{at[0]} << 24 | at[1] << 16 | at[2] << 8 | at[3];
}

template <class Bus>
void WriteBlock32(uint32_t address, std::span<const uint8_t> bytes) {
    InTurns<4>(
        bytes.data(), bytes.size() / 16, 16, [&](const uint8_t* at, size_t k) __attribute__((always_inline)) {
            at += 16 * k;
            const uint32_t word0 = Word32At(at), word1 = Word32At(at + 4), word2 = Word32At(at + 8),
                           word3 = Word32At(at + 12);
            Bus::Store32(address, word0);
            Bus::Store32(address + 4, word1);
            Bus::Store32(address + 8, word2);
            Bus::Store32(address + 12, word3);
            address += 16;
        });
    for (size_t at = bytes.size() / 16 * 16; at + 4 <= bytes.size(); at += 4, address += 4)
        Bus::Store32(address, Word32At(&bytes[at]));
}

template <class Bus, uint32_t WordBytes>
void WriteEach(uint32_t port, std::span<const uint8_t> bytes) {
    constexpr size_t kGroupBytes = 4 * WordBytes;
    InTurns<4>(
        bytes.data(), bytes.size() / kGroupBytes,
        kGroupBytes, [&](const uint8_t* at, size_t k) __attribute__((always_inline)) {
            at += kGroupBytes * k;
            const uint16_t word0 = WordAt<WordBytes>(at), word1 = WordAt<WordBytes>(at + WordBytes),
                           word2 = WordAt<WordBytes>(at + 2 * WordBytes),
                           word3 = WordAt<WordBytes>(at + 3 * WordBytes);
            Bus::Store16(port, word0);
            Bus::Store16(port, word1);
            Bus::Store16(port, word2);
            Bus::Store16(port, word3);
        });
    for (size_t at = bytes.size() / kGroupBytes * kGroupBytes; at + WordBytes <= bytes.size();
         at += WordBytes)
        Bus::Store16(port, WordAt<WordBytes>(&bytes[at]));
}

template <class Bus>
void WriteEach16(uint32_t port, std::span<const uint8_t> bytes, uint32_t word_bytes) {
    word_bytes == 1 ? WriteEach<Bus, 1>(port, bytes) : WriteEach<Bus, 2>(port, bytes);
}

template <class Bus, uint32_t WordBytes>
RunEnd CompareEach(uint32_t data_register, uint32_t port, std::span<const uint8_t> bytes) {
    const uint8_t* const start = bytes.data();
    const uint8_t* const end = start + bytes.size() / WordBytes * WordBytes;
    for (const uint8_t* at = start; at != end; at += WordBytes) {
        Bus::Store16(data_register, WordAt<WordBytes>(at));
        if (const uint16_t read = Bus::Load16(port); read != 0)
            return {size_t(at - start) / WordBytes + 1, read};
    }
    return {size_t(end - start) / WordBytes, 0};
}

template <class Bus>
RunEnd CompareEach16(uint32_t data_register, uint32_t port, std::span<const uint8_t> bytes,
                     uint32_t word_bytes) {
    return word_bytes == 1 ? CompareEach<Bus, 1>(data_register, port, bytes)
                           : CompareEach<Bus, 2>(data_register, port, bytes);
}

template <class Bus, uint32_t WordBytes>
uint16_t CompareAll(uint32_t data_register, uint32_t port, std::span<const uint8_t> bytes) {
    uint32_t differing = 0;
    InTurns<16>(
        bytes.data(), bytes.size() / WordBytes,
        WordBytes, [&](const uint8_t* at, size_t k) __attribute__((always_inline)) {
            Bus::Store16(data_register, WordAt<WordBytes>(at + k * WordBytes));
            differing |= Bus::Load16(port);
        });
    return differing;
}

template <class Bus>
uint16_t CompareAll16(uint32_t data_register, uint32_t port, std::span<const uint8_t> bytes,
                      uint32_t word_bytes) {
    return word_bytes == 1 ? CompareAll<Bus, 1>(data_register, port, bytes)
                           : CompareAll<Bus, 2>(data_register, port, bytes);
}

// The registers of a SocketCycle as values of their own, which the compiler keeps in registers.
struct CycleLines {
    uint32_t out0, out1, out2, out3, switch_register, port;
    uint16_t set;
};

// One cycle with the sockets' words given; answers the read of the port, or 0. A compare sets its
// bits in the switch register, a write replaces the register's value with them.
template <class Bus, bool Compare>
[[gnu::always_inline]] inline uint16_t SocketCycleWith(const CycleLines& lines, uint16_t word0,
                                                       uint16_t word1, uint16_t word2, uint16_t word3) {
    Bus::Store16(lines.out0, word0);
    Bus::Store16(lines.out1, word1);
    Bus::Store16(lines.out2, word2);
    Bus::Store16(lines.out3, word3);
    // A compare's next store is the value read with its bit set; a write's is not computed from it.
    const uint16_t saved =
        Compare ? Bus::LoadToUpdate16(lines.switch_register) : Bus::Load16(lines.switch_register);
    Bus::Store16(lines.switch_register, Compare ? uint16_t(saved | lines.set) : lines.set);
    uint16_t read = 0;
    if constexpr (Compare) {
        read = Bus::Load16(lines.port);
    } else {
        Bus::Store16(lines.port, 0);
    }
    Bus::Store16(lines.switch_register, saved);
    Bus::Store16(lines.out0, 0);
    Bus::Store16(lines.out1, 0);
    Bus::Store16(lines.out2, 0);
    Bus::Store16(lines.out3, 0);
    return read;
}

// Where each socket's words come from. A socket without data reads its word, again and again, from
// `absent_words`, which holds a turn of the loop's worth of them: the low byte's only, on an 8-bit
// bus, with the high byte ORed in.
template <uint32_t WordBytes, size_t Turn>
struct SocketSources {
    std::array<const uint8_t*, 4> at;
    std::array<size_t, 4> step;  // a turn's bytes, or 0
    std::array<uint16_t, 4> high;
    std::array<uint8_t, Turn * WordBytes> absent_words;

    SocketSources(const std::array<std::span<const uint8_t>, 4>& data, uint16_t absent) {
        bool some_absent = false;
        for (size_t socket = 0; socket < at.size(); ++socket) {
            const bool has_data = !data[socket].empty();
            at[socket] = has_data ? data[socket].data() : absent_words.data();
            step[socket] = has_data ? Turn * WordBytes : 0;
            high[socket] = has_data || WordBytes == 2 ? 0 : absent & 0xFF00;
            some_absent |= !has_data;
        }
        if (!some_absent) return;
        for (size_t k = 0; k < absent_words.size(); k += WordBytes) {
            absent_words[k] = uint8_t(WordBytes == 2 ? absent >> 8 : absent);
            if (WordBytes == 2) absent_words[k + 1] = uint8_t(absent);
        }
    }
};

// No socket's word is a constant of the loop.
constexpr int kNoneAbsent = -1;

// The cycles, `Turn` to a turn of the loop: each socket's word lies at a fixed offset from its own
// pointer, which moves on once a turn, so that a cycle costs its accesses, four loads and a small share
// of the loop. `OrHigh`: some socket of an 8-bit bus has no data, and each word is ORed with its
// socket's high byte. `Absent`: the one socket without data, whose word is `absent` in every cycle.
template <class Bus, uint32_t WordBytes, bool Compare, size_t Turn, bool OrHigh, int Absent = kNoneAbsent>
RunEnd SocketCyclesFrom(const CycleLines lines, const SocketSources<WordBytes, Turn>& sources, size_t words,
                        uint16_t absent = 0) {
    // Values of their own, which the compiler keeps in registers: the fences make it read again
    // anything in memory.
    const uint8_t* at0 = sources.at[0];
    const uint8_t* at1 = sources.at[1];
    const uint8_t* at2 = sources.at[2];
    const uint8_t* at3 = sources.at[3];
    const size_t step0 = sources.step[0], step1 = sources.step[1], step2 = sources.step[2],
                 step3 = sources.step[3];
    const uint16_t high0 = sources.high[0], high1 = sources.high[1], high2 = sources.high[2],
                   high3 = sources.high[3];
    const auto word = [absent](int socket, const uint8_t* at, uint16_t high) __attribute__((always_inline)) {
        if (socket == Absent) return absent;
        return OrHigh ? uint16_t(WordAt<WordBytes>(at) | high) : WordAt<WordBytes>(at);
    };
    const auto cycle = [&](size_t k) __attribute__((always_inline))->uint32_t {
        const size_t offset = k * WordBytes;
        return SocketCycleWith<Bus, Compare>(lines, word(0, at0 + offset, high0),
                                             word(1, at1 + offset, high1), word(2, at2 + offset, high2),
                                             word(3, at3 + offset, high3));
    };
    size_t done = 0;
    for (size_t turns = words / Turn; turns != 0; --turns) {
#pragma GCC unroll 16
        for (size_t k = 0; k < Turn; ++k) {
            const uint32_t read = cycle(k);
            if (Compare && read != 0) return {done + k + 1, uint16_t(read)};
        }
        at0 += step0;
        at1 += step1;
        at2 += step2;
        at3 += step3;
        done += Turn;
    }
    for (size_t k = 0; k < words % Turn; ++k) {
        const uint32_t read = cycle(k);
        if (Compare && read != 0) return {done + k + 1, uint16_t(read)};
    }
    return {words, 0};
}

template <class Bus, uint32_t WordBytes, bool Compare, size_t Turn, bool OrHigh, int Absent = kNoneAbsent>
RunEnd SocketCyclesIn(const CycleLines& lines, const std::array<std::span<const uint8_t>, 4>& data,
                      size_t words, uint16_t absent) {
    const SocketSources<WordBytes, Turn> sources(data, absent);
    return SocketCyclesFrom<Bus, WordBytes, Compare, Turn, OrHigh, Absent>(lines, sources, words, absent);
}

// One socket of an 8-bit bus without data, the usual case of a socket left empty or failed: its word
// is a constant of the loop, and the others' need no high byte.
template <class Bus, bool Compare>
RunEnd SocketCyclesWithOneAbsent(const CycleLines& lines, const std::array<std::span<const uint8_t>, 4>& data,
                                 size_t words, uint16_t absent, size_t socket) {
    switch (socket) {
        case 0: return SocketCyclesIn<Bus, 1, Compare, 16, false, 0>(lines, data, words, absent);
        case 1: return SocketCyclesIn<Bus, 1, Compare, 16, false, 1>(lines, data, words, absent);
        case 2: return SocketCyclesIn<Bus, 1, Compare, 16, false, 2>(lines, data, words, absent);
        default: return SocketCyclesIn<Bus, 1, Compare, 16, false, 3>(lines, data, words, absent);
    }
}

// Sixteen cycles to a turn where every socket's word is a plain load or a constant, eight where some
// are ORed.
template <class Bus, uint32_t WordBytes, bool Compare>
RunEnd SocketCyclesOf(const SocketCycle& cycle, const std::array<std::span<const uint8_t>, 4>& data,
                      size_t words) {
    const CycleLines lines{cycle.socket_registers[0],
                           cycle.socket_registers[1],
                           cycle.socket_registers[2],
                           cycle.socket_registers[3],
                           cycle.switch_register,
                           cycle.port,
                           cycle.set};
    const auto empty = [](std::span<const uint8_t> bytes) { return bytes.empty(); };
    if (WordBytes == 1 && std::ranges::count_if(data, empty) == 1) {
        const auto socket = size_t(std::ranges::find_if(data, empty) - data.begin());
        return SocketCyclesWithOneAbsent<Bus, Compare>(lines, data, words, cycle.absent, socket);
    }
    if (WordBytes == 1 && std::ranges::any_of(data, empty))
        return SocketCyclesIn<Bus, WordBytes, Compare, 8, true>(lines, data, words, cycle.absent);
    return SocketCyclesIn<Bus, WordBytes, Compare, 16, false>(lines, data, words, cycle.absent);
}

template <class Bus>
RunEnd SocketCycles16(const SocketCycle& cycle, const std::array<std::span<const uint8_t>, 4>& data,
                      size_t words, uint32_t word_bytes) {
    if (word_bytes == 1)
        return cycle.compare ? SocketCyclesOf<Bus, 1, true>(cycle, data, words)
                             : SocketCyclesOf<Bus, 1, false>(cycle, data, words);
    return cycle.compare ? SocketCyclesOf<Bus, 2, true>(cycle, data, words)
                         : SocketCyclesOf<Bus, 2, false>(cycle, data, words);
}

}  // namespace controller::runs

namespace controller::runs {

template <class Bus>
[[gnu::always_inline]] inline void LatchedWrite16(uint32_t control, uint32_t bit, uint32_t port,
                                                  uint16_t value) {
    Bus::Store32(control, Bus::LoadToUpdate32(control) | bit);
    Bus::Store16(port, value);
    Bus::Store32(control, Bus::LoadToUpdate32(control) & ~bit);
}

template <class Bus>
void LatchedWrite16(const LatchLines& lines, uint16_t value) {
    LatchedWrite16<Bus>(lines.control, lines.bit, lines.port, value);
}

// The cycles of LatchedSocketCycles16, socket n's word of each element of `cycles` being
// `word(element, n)`. The registers as values of their own, as in SocketCyclesFrom.
template <class Bus, class Element, class Word>
[[gnu::always_inline]] inline void LatchedCyclesOf(const LatchedSocketLines& lines,
                                                   std::span<const Element> cycles, Word word) {
    const uint32_t out0 = lines.socket_registers[0], out1 = lines.socket_registers[1],
                   out2 = lines.socket_registers[2], out3 = lines.socket_registers[3];
    const uint32_t switch_register = lines.switch_register, control = lines.latch.control,
                   bit = lines.latch.bit, port = lines.latch.port;
    const uint16_t set = lines.set;
    const auto out = [&](uint16_t word0, uint16_t word1, uint16_t word2, uint16_t word3)
        __attribute__((always_inline)) {
        Bus::Store16(out0, word0);
        Bus::Store16(out1, word1);
        Bus::Store16(out2, word2);
        Bus::Store16(out3, word3);
    };
    for (const Element& element : cycles) {
        out(word(element, 0), word(element, 1), word(element, 2), word(element, 3));
        const uint16_t saved = Bus::Load16(switch_register);
        Bus::Store16(switch_register, set);
        LatchedWrite16<Bus>(control, bit, port, 0);
        Bus::Store16(switch_register, saved);
        out(0, 0, 0, 0);
    }
}

template <class Bus>
void LatchedSocketCycles16(const LatchedSocketLines& lines, std::span<const std::array<uint16_t, 4>> cycles) {
    LatchedCyclesOf<Bus>(
        lines, cycles,
        [](const std::array<uint16_t, 4>& words, size_t socket)
            __attribute__((always_inline)) { return words[socket]; });
}

template <class Bus>
uint16_t StartPoll16(const LatchLines& lines, uint16_t command, uint32_t compare_data, uint16_t expected,
                     uint32_t compare_mask, uint16_t ignored) {
    Bus::Store16(compare_data, expected);
    Bus::Store16(compare_mask, ignored);
    LatchedWrite16<Bus>(lines.control, lines.bit, lines.port, command);
    return Bus::Load16(lines.port);
}

template <class Bus>
void LatchedAddressCycles16(const LatchedSocketLines& lines, std::span<const uint32_t> cycles) {
    LatchedCyclesOf<Bus>(
        lines, cycles, [](uint32_t word, size_t socket) __attribute__((always_inline)) {
            return uint16_t(word >> 8 * socket & 0xFF);
        });
}

}  // namespace controller::runs
