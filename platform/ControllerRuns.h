// The runs of platform/Controller.h in single accesses, for each implementation of the seam to build
// from its own: `Bus` has static Load16, Store16 and Store32. They are the hot loops of page data on
// the programmer, hence the care for what the compiler makes of them; none changes an access.
#pragma once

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

// Calls step(at, k) for k from 0 below `count`, four to a turn of the loop, with `at` moving on by
// four steps of `stride` each turn: the loop's own cost is shared by four accesses.
template <class Step>
inline void InFours(const uint8_t* at, size_t count, size_t stride, Step step) {
    if (size_t turns = count / 4; turns != 0) {
        do {
            step(at, 0);
            step(at, 1);
            step(at, 2);
            step(at, 3);
            at += 4 * stride;
        } while (--turns != 0);
    }
    for (size_t k = 0; k < count % 4; ++k) step(at, k);
}

template <class Bus>
void WriteBlock32(uint32_t address, std::span<const uint8_t> bytes) {
    InFours(
        bytes.data(), bytes.size() / 4, 4, [&](const uint8_t* at, size_t k) __attribute__((always_inline)) {
            at += 4 * k;
            Bus::Store32(address + 4 * k, uint32_t{at[0]} << 24 | at[1] << 16 | at[2] << 8 | at[3]);
            if (k == 3) address += 16;
        });
}

template <class Bus, uint32_t WordBytes>
void WriteEach(uint32_t port, std::span<const uint8_t> bytes) {
    InFours(
        bytes.data(), bytes.size() / WordBytes,
        WordBytes, [&](const uint8_t* at, size_t k) __attribute__((always_inline)) {
            Bus::Store16(port, WordAt<WordBytes>(at + k * WordBytes));
        });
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
    InFours(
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
    uint16_t keep, set;
};

// One cycle with the sockets' words given; answers the read of the port, or 0.
template <class Bus, bool ReadPort>
[[gnu::always_inline]] inline uint16_t SocketCycleWith(const CycleLines lines, uint16_t word0, uint16_t word1,
                                                       uint16_t word2, uint16_t word3) {
    Bus::Store16(lines.out0, word0);
    Bus::Store16(lines.out1, word1);
    Bus::Store16(lines.out2, word2);
    Bus::Store16(lines.out3, word3);
    const uint16_t saved = Bus::Load16(lines.switch_register);
    Bus::Store16(lines.switch_register, (saved & lines.keep) | lines.set);
    uint16_t read = 0;
    if constexpr (ReadPort) {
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

template <class Bus, uint32_t WordBytes, bool ReadPort>
RunEnd SocketCyclesOf(const SocketCycle& cycle, const std::array<std::span<const uint8_t>, 4>& data,
                      size_t words) {
    const CycleLines lines{cycle.socket_registers[0],
                           cycle.socket_registers[1],
                           cycle.socket_registers[2],
                           cycle.socket_registers[3],
                           cycle.switch_register,
                           cycle.port,
                           cycle.keep,
                           cycle.set};
    const uint16_t absent = cycle.absent;
    const uint8_t* at0 = data[0].data();
    const uint8_t* at1 = data[1].data();
    const uint8_t* at2 = data[2].data();
    const uint8_t* at3 = data[3].data();
    if (at0 != nullptr && at1 != nullptr && at2 != nullptr && at3 != nullptr) {
        // Every socket has data: the usual case, without a test for each.
        for (size_t n = 0; n < words; ++n) {
            const size_t offset = n * WordBytes;
            const uint16_t read = SocketCycleWith<Bus, ReadPort>(
                lines, WordAt<WordBytes>(at0 + offset), WordAt<WordBytes>(at1 + offset),
                WordAt<WordBytes>(at2 + offset), WordAt<WordBytes>(at3 + offset));
            if (read != 0) return {n + 1, read};
        }
        return {words, 0};
    }
    const auto word_of = [absent](const uint8_t* at, size_t n) __attribute__((always_inline)) {
        return at == nullptr ? absent : WordAt<WordBytes>(at + n * WordBytes);
    };
    for (size_t n = 0; n < words; ++n) {
        const uint16_t read = SocketCycleWith<Bus, ReadPort>(lines, word_of(at0, n), word_of(at1, n),
                                                             word_of(at2, n), word_of(at3, n));
        if (read != 0) return {n + 1, read};
    }
    return {words, 0};
}

template <class Bus>
RunEnd SocketCycles16(const SocketCycle& cycle, const std::array<std::span<const uint8_t>, 4>& data,
                      size_t words, uint32_t word_bytes) {
    std::array<std::span<const uint8_t>, 4> present{};
    for (size_t socket = 0; socket < present.size(); ++socket) {
        if (!data[socket].empty()) present[socket] = data[socket];
    }
    if (word_bytes == 1)
        return cycle.read_port ? SocketCyclesOf<Bus, 1, true>(cycle, present, words)
                               : SocketCyclesOf<Bus, 1, false>(cycle, present, words);
    return cycle.read_port ? SocketCyclesOf<Bus, 2, true>(cycle, present, words)
                           : SocketCyclesOf<Bus, 2, false>(cycle, present, words);
}

}  // namespace controller::runs
