// What FlashFX schemes share across the two map formats.
#pragma once

#include "bbm/Fields.h"
#include "platform/Host.h"

namespace flashfx {

// Of the Hamming code of one sector.
constexpr uint32_t kCodeBytes = 3;

// 24 blocks in 1,024.
constexpr uint32_t ReserveFor(uint32_t blocks) {
    return uint64_t{blocks} * 24 / 1024;
}

// "ECC store from": the spare offset of the first sector's code. One that leaves no room behind the
// last sector's gets a warning, and `standard` stays.
inline uint32_t EccOffsetSetting(uint32_t standard, uint32_t main_bytes, uint32_t spare_bytes) {
    const auto offset = Setting("ECC store from");
    if (!offset) return standard;
    const uint32_t codes = kCodeBytes * (main_bytes / kSectorBytes);
    if (uint64_t{*offset} + codes < spare_bytes) return *offset;
    Post("WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n", *offset,
         spare_bytes - codes - 1);
    return standard;
}

}  // namespace flashfx
