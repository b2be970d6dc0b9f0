// CRCs and checksums of the table pages.
#pragma once

#include <cstdint>

#include "include/Bytes.h"

namespace ecc {

// The CRC-32 of IEEE 802.3.
uint32_t Crc32(ConstBytes data);

// CCITT, reflected, from 0xFFFF and not complemented.
uint16_t Crc16(ConstBytes data);

// PalmOne: polynomial 0x04C11DB7, high bit first. The loader appends no zero bytes, so the last four
// bytes are only XORed in. Needs at least four bytes.
uint32_t calc_crc(ConstBytes data);

// HCC EFFS: the CCITT polynomial reflected in a 32-bit register that starts at 1.
uint32_t CalculateECC_Page63_CRC32(ConstBytes data);
uint32_t CRC32Helper(uint32_t crc, uint8_t byte);

// HCC EFFS: 0xFFFF * (position + 1) of every set bit of the whole 32-bit words, XORed together.
uint32_t CalculateECC_SpareArea(ConstBytes data);

// ICERA: the complemented sum of the first three bytes of every four, folded to 16 bits with OR.
uint32_t CalculateChecksumI4(ConstBytes data);

}  // namespace ecc
