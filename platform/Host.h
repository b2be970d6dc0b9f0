// Everyday dealings with the registered host: errors, event-log lines and settings.
#pragma once

#include <cstdint>
#include <optional>

#include "include/FlashProgAPI.h"

// Where an error was raised. Operators quote the line to support, so an error that has been
// published keeps its number however the code moves; a new one passes __LINE__. A bare line number
// converts, and takes the caller's file with it.
struct ErrorSite {
    constexpr ErrorSite(uint32_t at_line = __builtin_LINE(), const char* in_file = __builtin_FILE())
        : line(at_line), file(in_file) {}

    uint32_t line;
    const char* file;
};

// The host that came with signal 3.
FlashProgAPI& Host();

// Ends the running operation with an error. Every error has a text that tells the operator what
// to change, so there is no form without one.
[[noreturn, gnu::format(printf, 3, 4)]] void Raise(HOST_ERROR_E code, ErrorSite site, const char* format,
                                                   ...);

// One line for the operator's event log.
[[gnu::format(printf, 1, 2)]] void Post(const char* format, ...);

// A numeric setting, if the job has it.
std::optional<uint32_t> Setting(const char* name);

// True when the setting exists and is not 0.
bool SettingIsOn(const char* name);

// Raises ERR_ALG_CONFIG, "Missing parameter: %s", when the job lacks the setting.
uint32_t RequiredSetting(const char* name, ErrorSite site);
