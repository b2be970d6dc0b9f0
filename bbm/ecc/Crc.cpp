#include "bbm/ecc/Crc.h"

#include <array>

#include "bbm/ecc/Words.h"

namespace ecc {
namespace {

using Table = std::array<uint32_t, 256>;

template <class Step>
constexpr Table TableOf(uint32_t shift, Step step) {
    Table table{};
    for (uint32_t byte = 0; byte < table.size(); ++byte) {
        table[byte] = byte << shift;
        for (int bit = 0; bit < 8; ++bit) table[byte] = step(table[byte]);
    }
    return table;
}

template <uint32_t Polynomial>
constexpr Table kSlice0 = TableOf(0, [](uint32_t r) { return (r & 1) != 0 ? r >> 1 ^ Polynomial : r >> 1; });

// The remainder of a byte followed by `Zeros` zero bytes. Four such tables take a whole word, least
// significant byte first, in four lookups instead of four steps. Each is an object of its own, so
// that the target indexes it from a register of its own.
template <uint32_t Polynomial, uint32_t Zeros>
constexpr Table kSlice = [] {
    Table table{};
    for (uint32_t byte = 0; byte < table.size(); ++byte) {
        uint32_t r = kSlice0<Polynomial>[byte];
        for (uint32_t zero = 0; zero < Zeros; ++zero) r = kSlice0<Polynomial>[r & 0xFF] ^ r >> 8;
        table[byte] = r;
    }
    return table;
}();

template <uint32_t Polynomial>
uint32_t LowBitFirst(uint32_t crc, ConstBytes data) {
    const Table& t0 = kSlice<Polynomial, 0>;
    const Table& t1 = kSlice<Polynomial, 1>;
    const Table& t2 = kSlice<Polynomial, 2>;
    const Table& t3 = kSlice<Polynomial, 3>;
    const size_t words = data.size() / 4;
    for (size_t word = 0; word < words; ++word) {
        const uint32_t x = crc ^ LittleEndianWord(&data[4 * word]);
        crc = t3[x & 0xFF] ^ t2[x >> 8 & 0xFF] ^ t1[x >> 16 & 0xFF] ^ t0[x >> 24];
    }
    for (const uint8_t byte : data.subspan(4 * words)) crc = t0[(crc ^ byte) & 0xFF] ^ crc >> 8;
    return crc;
}

constexpr uint32_t kEffsPolynomial = 0x84088000;

}  // namespace

uint32_t Crc32(ConstBytes data) {
    return ~LowBitFirst<0xEDB88320>(0xFFFFFFFF, data);
}

uint16_t Crc16(ConstBytes data) {
    return LowBitFirst<0x8408>(0xFFFF, data);
}

uint32_t calc_crc(ConstBytes data) {
    static constexpr Table crctab =
        TableOf(24, [](uint32_t r) { return r >> 31 != 0 ? r << 1 ^ 0x04C11DB7 : r << 1; });
    const size_t first = std::min<size_t>(data.size(), 4);
    uint32_t crc = 0;
    for (const uint8_t byte : data.first(first)) crc = crc << 8 | byte;
    crc = ~crc;
    for (const uint8_t byte : data.subspan(first)) crc = (crc << 8 | byte) ^ crctab[crc >> 24];
    return ~crc;
}

uint32_t CalculateECC_Page63_CRC32(ConstBytes data) {
    return LowBitFirst<kEffsPolynomial>(1, data);
}

uint32_t CRC32Helper(uint32_t crc, uint8_t byte) {
    return LowBitFirst<kEffsPolynomial>(crc, {&byte, 1});
}

uint32_t CalculateECC_SpareArea(ConstBytes data) {
    uint32_t code = 0;
    for (uint32_t position = 0; position < data.size() / 4 * 32; ++position) {
        if ((data[position / 8] >> position % 8 & 1) != 0) code ^= 0xFFFF * (position + 1);
    }
    return code;
}

uint32_t CalculateChecksumI4(ConstBytes data) {
    uint32_t sum = 0;
    for (; data.size() >= 4; data = data.subspan(4)) sum += data[1] << 16 | data[0] << 8 | data[2];
    return ~((sum & 0xFFFF) | sum >> 16);
}

}  // namespace ecc
