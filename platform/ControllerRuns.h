// The runs of platform/Controller.h in single accesses, for each implementation of the seam to build
// from its own: `Bus` has static Load16, Store16 and Store32.
#pragma once

#include <bit>

#include "platform/Controller.h"

namespace controller::runs {

inline uint16_t WordAt(std::span<const uint8_t> bytes, size_t index, uint32_t word_bytes) {
    return word_bytes == 1 ? bytes[index] : uint16_t(bytes[2 * index] << 8 | bytes[2 * index + 1]);
}

template <class Bus>
void WriteBlock32(uint32_t address, std::span<const uint8_t> bytes) {
    const size_t words = bytes.size() / 4;
    const uint8_t* at = bytes.data();
    if (std::endian::native == std::endian::big && reinterpret_cast<uintptr_t>(at) % 4 == 0) {
        // The bytes already are the words.
        const auto* word = reinterpret_cast<const uint32_t*>(at);
        for (size_t n = 0; n < words; ++n, address += 4) Bus::Store32(address, word[n]);
        return;
    }
    for (size_t n = 0; n < words; ++n, address += 4, at += 4)
        Bus::Store32(address, uint32_t{at[0]} << 24 | at[1] << 16 | at[2] << 8 | at[3]);
}

template <class Bus>
void WriteEach16(uint32_t port, std::span<const uint8_t> bytes, uint32_t word_bytes) {
    if (word_bytes == 1) {
        for (const uint8_t byte : bytes) Bus::Store16(port, byte);
        return;
    }
    for (size_t n = 0; n < bytes.size() / 2; ++n) Bus::Store16(port, WordAt(bytes, n, 2));
}

template <class Bus>
RunEnd CompareEach16(uint32_t data_register, uint32_t port, std::span<const uint8_t> bytes,
                     uint32_t word_bytes) {
    const size_t words = bytes.size() / word_bytes;
    for (size_t n = 0; n < words; ++n) {
        Bus::Store16(data_register, WordAt(bytes, n, word_bytes));
        if (const uint16_t read = Bus::Load16(port); read != 0) return {n + 1, read};
    }
    return {words, 0};
}

template <class Bus>
RunEnd SocketCycles16(const SocketCycle& cycle, const std::array<std::span<const uint8_t>, 4>& data,
                      size_t words, uint32_t word_bytes) {
    for (size_t n = 0; n < words; ++n) {
        for (size_t socket = 0; socket < data.size(); ++socket) {
            const std::span<const uint8_t> bytes = data[socket];
            Bus::Store16(cycle.socket_registers[socket],
                         bytes.empty() ? cycle.absent : WordAt(bytes, n, word_bytes));
        }
        const uint16_t saved = Bus::Load16(cycle.switch_register);
        Bus::Store16(cycle.switch_register, (saved & cycle.keep) | cycle.set);
        uint16_t read = 0;
        if (cycle.read_port) {
            read = Bus::Load16(cycle.port);
        } else {
            Bus::Store16(cycle.port, 0);
        }
        Bus::Store16(cycle.switch_register, saved);
        for (const uint32_t reg : cycle.socket_registers) Bus::Store16(reg, 0);
        if (read != 0) return {n + 1, read};
    }
    return {words, 0};
}

}  // namespace controller::runs
