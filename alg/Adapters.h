// Socket adapters, by the model number in DEVPARMS::AdapterNum.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

constexpr uint32_t kAdapterK731 = 731;
// This one wires PIN_B3 to something else, so the algorithm must leave the line alone.
constexpr uint32_t kAdapterWithoutB3 = 760;

// True for the adapters whose control lines the FPGA drives in legacy mode.
constexpr bool IsLegacyAdapter(uint32_t adapter) {
    constexpr std::array<uint32_t, 24> kLegacy{701, 702, 703,          704, 705, 706, 711, 712,
                                               713, 714, 715,          716, 721, 722, 723, 724,
                                               725, 726, kAdapterK731, 732, 733, 734, 735, 736};
    return std::ranges::find(kLegacy, adapter) != kLegacy.end();
}
