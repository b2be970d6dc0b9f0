// Whole 32-bit words out of a byte stream, in the order a code takes them, whatever this core's own
// byte order. A plain load where the orders agree, and one byte-reversing load where they do not.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace ecc {

inline uint32_t NativeWord(const uint8_t* bytes) {
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The first byte is the least significant.
inline uint32_t LittleEndianWord(const uint8_t* bytes) {
    const uint32_t word = NativeWord(bytes);
    return std::endian::native == std::endian::little ? word : __builtin_bswap32(word);
}

// The first byte is the most significant.
inline uint32_t BigEndianWord(const uint8_t* bytes) {
    const uint32_t word = NativeWord(bytes);
    return std::endian::native == std::endian::big ? word : __builtin_bswap32(word);
}

}  // namespace ecc
