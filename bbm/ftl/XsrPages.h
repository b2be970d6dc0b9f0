// The sectors and spare areas of the XSR and GBBM pool-control blocks. Everything here writes into
// erased bytes, in 8-bit order.
#pragma once

#include <cstdint>
#include <span>

#include "bbm/Fields.h"

namespace xsr {

constexpr uint32_t kMaxPartitions = 31;
constexpr uint32_t kMapSectorEntries = 127;
constexpr uint32_t kEpiaInfoBytes = 504;

struct PartitionEntry {
    uint32_t id;
    uint32_t attribute;
    uint32_t start;
    uint32_t length;
};

struct MapEntry {
    uint32_t bad_block;
    uint32_t rba_index;  // of its replacement
};

// Sectors

enum class Area { kUnlocked, kLocked };
enum class PartitionVersion : uint32_t { kXsr = 0x00010000, kGbbm22 = 0x00011000 };

void PcbHeaderPage(Bytes sector, Area area, uint32_t partner_block);
void PartInfoPage(Bytes sector, PartitionVersion version, std::span<const PartitionEntry> entries);
// Fills whole sectors in turn; those that get no entry still get their header.
void PcbMapPage(Bytes sectors, std::span<const MapEntry> entries);
void EpiaPage(Bytes sector, uint32_t id, uint32_t size, ConstBytes info);

// Spare areas

// The check code of a large page's sectors.
enum class LargePageCode {
    kNone,
    kPia,
    kAdi,
    kAsComposed,  // over the sector as it goes to the device, so PutComposedCode adds it last
};

// Small pages. Some begin with a page address and some without.
void PutSmallSpare(Bytes spare, ConstBytes sector);
void PutSmallSpare(Bytes spare, ConstBytes sector, uint32_t page_address);
// Two sectors on a 16-bit bus: a mark for each and no code.
void PutWideSpare(Bytes spare);
// One sector's chunk of a large page's spare area.
void SetSpareAreaValuesLargeDW(Bytes chunk, ConstBytes sector, LargePageCode code);
void PutComposedCode(Bytes chunk, ConstBytes sector);

// Byte order

constexpr uint32_t SwapEndian(uint32_t value) {
    return __builtin_bswap32(value);
}

inline void SwapEndianBuff(Bytes bytes, uint32_t unit_bytes = 2) {
    if (unit_bytes == 2 || unit_bytes == 4) ReverseUnits(bytes, unit_bytes);
}

}  // namespace xsr
