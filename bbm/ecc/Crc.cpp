#include "bbm/ecc/Crc.h"

#include <array>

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
uint32_t LowBitFirst(uint32_t crc, ConstBytes data) {
    static constexpr Table kTable =
        TableOf(0, [](uint32_t r) { return (r & 1) != 0 ? r >> 1 ^ Polynomial : r >> 1; });
#pragma GCC unroll 4
    for (const uint8_t byte : data) crc = kTable[(crc ^ byte) & 0xFF] ^ crc >> 8;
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
