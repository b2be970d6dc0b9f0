// Pin codes of the device records and of the host's pin operations.
#pragma once

#include <cstdint>

enum PIN_NAME_E : uint32_t {
    PIN_NONE = 0x00,
    PIN_VCC = 0x01,
    PIN_GND = 0x03,
    PIN_OE_5 = 0x05,
    PIN_WE_6 = 0x06,
    PIN_CE_ALL = 0x08,  // the chip enable of every active socket
    PIN_OE_9 = 0x09,
    PIN_WE_10 = 0x0A,
    PIN_WP = 0x0C,
    PIN_RB = 0x0F,
    PIN_NC = 0x1F,
    PIN_IO0 = 0x20,
    PIN_IO1,
    PIN_IO2,
    PIN_IO3,
    PIN_IO4,
    PIN_IO5,
    PIN_IO6,
    PIN_IO7,

    // 0xA0 to 0xBF are lines of the FPGA's control register.
    PIN_CE = 0xA0,
    PIN_CLE = 0xA4,
    PIN_ALE = 0xA5,
    PIN_WE = 0xA6,
    PIN_RE = 0xA7,
    PIN_SE = 0xA9,
    PIN_CLE_B1 = 0xB1,
    PIN_ALE_B2 = 0xB2,
    PIN_B3 = 0xB3,
    PIN_WE_BA = 0xBA,
    PIN_OE_BB = 0xBB,
    PIN_ALE_BC = 0xBC,
    PIN_CLE_BD = 0xBD,
    PIN_ALE_BE = 0xBE,
};

enum PIN_LEVEL_E : uint32_t { PIN_LOW = 0, PIN_HIGH = 1 };

enum PIN_TYPE_E : uint32_t {
    PIN_TYPE_NC = 0,
    PIN_TYPE_CTRL = 1,
    PIN_TYPE_BUS = 4,
    PIN_TYPE_SUPPLY = 10,
    PIN_TYPE_GROUND = 11,
};

// The bit of the control register that drives an FPGA line; 0 for any other pin.
constexpr uint32_t GetAdxRegValue(PIN_NAME_E code) {
    return code >= 0xA0 && code <= 0xBF ? 1U << (code - 0xA0) : 0;
}
