// Commands, status bits and address cycles of the NAND bus.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

enum NAND_COMMAND_E : uint8_t {
    READ_MAIN_ARRAY = 0x00,
    PROGRAM_CONFIRM = 0x10,
    READ_CONFIRM = 0x30,
    READ_SPARE_ARRAY = 0x50,  // small pages only
    ERASE_SETUP = 0x60,
    READ_STATUS = 0x70,
    PROGRAM_SETUP = 0x80,
    READ_ID = 0x90,
    ERASE_CONFIRM = 0xD0,
    RESET_DEVICE = 0xFF,
};

constexpr uint16_t kStatusFailed = 0x01;
constexpr uint16_t kStatusReady = 0x40;
constexpr uint16_t kStatusWritable = 0x80;

// Turns of an empty loop between a command and the first look at the device.
constexpr uint32_t kShortPause = 10;
constexpr uint32_t kLongPause = 100;

// An address is the column, then the row (block * pages per block + page), both low byte first. The
// column has one or two cycles.
struct AddressStyle {
    uint32_t column_cycles;
    uint32_t row_cycles;

    constexpr uint32_t Cycles() const { return column_cycles + row_cycles; }
};

constexpr uint32_t kMaxAddressCycles = 5;

// By StdNandParamsPins::AleStyle.
inline constexpr std::array<AddressStyle, 8> kAddressStyles{
    {{1, 2}, {1, 3}, {2, 2}, {2, 3}, {2, 2}, {2, 3}, {2, 3}, {2, 3}}};

// Inline, and from a table of its own: every page asks.
[[gnu::always_inline]] constexpr std::optional<AddressStyle> AddressStyleOf(uint32_t ale_style) {
    if (ale_style >= kAddressStyles.size()) return std::nullopt;
    return kAddressStyles[ale_style];
}
