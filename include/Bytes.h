// Views of raw bytes, as pages, spare areas and check codes are passed around.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

using Bytes = std::span<uint8_t>;
using ConstBytes = std::span<const uint8_t>;

// What every cell of an erased NAND device reads as.
constexpr uint8_t kErased = 0xFF;

inline bool IsBlank(ConstBytes bytes) {
    return std::ranges::all_of(bytes, [](uint8_t byte) { return byte == kErased; });
}
