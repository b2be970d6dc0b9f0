// Fields of on-flash formats. They go byte by byte, so the build's own byte order never shows, and
// every access is checked: one outside the buffer raises ERR_ALG_INTERNAL.
//
//     constexpr Le16 kCount{2};
//     constexpr Le32 kEntries{4};
//     kCount.Put(page, n);
//     kEntries.At(i).Put(page, block);
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "include/Bytes.h"

// `length` bytes from `offset`.
Bytes Slice(Bytes bytes, uint64_t offset, uint64_t length);
ConstBytes ConstSlice(ConstBytes bytes, uint64_t offset, uint64_t length);

// The two may overlap.
void PutBytes(Bytes to, uint64_t offset, ConstBytes bytes);
void FillBytes(Bytes to, uint8_t value);

// The characters without a terminator, for signatures.
void PutText(Bytes to, uint64_t offset, std::string_view text);
bool HasText(ConstBytes bytes, uint64_t offset, std::string_view text);

// Reverses the bytes within every whole unit.
void ReverseUnits(Bytes bytes, uint32_t unit_bytes);

// From the 8-bit order of a format to the order of a 16-bit device, and back.
inline void SwapPairs(Bytes bytes) {
    ReverseUnits(bytes, 2);
}

// An unsigned number of `Width` bytes. Put stores the low bytes of its value.
template <uint32_t Width, std::endian Order>
struct Field {
    uint32_t offset;

    // In a table that starts with this field: the same field of another entry.
    constexpr Field At(uint32_t index, uint32_t entry_bytes = Width) const {
        return {offset + index * entry_bytes};
    }

    uint32_t Get(ConstBytes from) const {
        const ConstBytes bytes = ConstSlice(from, offset, Width);
        uint32_t value = 0;
        for (uint32_t i = 0; i < Width; ++i) value |= uint32_t{bytes[i]} << ShiftOf(i);
        return value;
    }

    void Put(Bytes to, uint32_t value) const {
        const Bytes bytes = Slice(to, offset, Width);
        for (uint32_t i = 0; i < Width; ++i) bytes[i] = value >> ShiftOf(i);
    }

private:
    static constexpr uint32_t ShiftOf(uint32_t byte) {
        return 8 * (Order == std::endian::little ? byte : Width - 1 - byte);
    }
};

using U8 = Field<1, std::endian::little>;
using Le16 = Field<2, std::endian::little>;
using Le24 = Field<3, std::endian::little>;
using Le32 = Field<4, std::endian::little>;
using Be16 = Field<2, std::endian::big>;
using Be32 = Field<4, std::endian::big>;

// Most check codes protect a main area sector by sector.
constexpr uint32_t kSectorBytes = 512;

inline Bytes Sector(Bytes page, uint32_t index) {
    return Slice(page, uint64_t{index} * kSectorBytes, kSectorBytes);
}

// Some NAND controllers see a page as a run of chunks: a sector, then its 16 spare bytes.
constexpr uint32_t kChunkSpareBytes = 16;
constexpr uint32_t kChunkBytes = kSectorBytes + kChunkSpareBytes;

struct Chunk {
    Chunk(Bytes page, uint32_t index)
        : whole(Slice(page, uint64_t{index} * kChunkBytes, kChunkBytes)),
          data(whole.first(kSectorBytes)),
          spare(whole.last(kChunkSpareBytes)) {}

    Bytes whole;
    Bytes data;
    Bytes spare;
};
