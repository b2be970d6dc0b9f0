// Bounded, format-checked text. A format is always a literal: a setting's name or a piece of the
// image goes in through "%s".
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// Longer results are cut.
constexpr size_t kMaxTextLength = 999;
// The width of the host's event log.
constexpr size_t kLogLineLength = 85;

[[gnu::format(printf, 1, 0)]] std::string FormatArgs(const char* format, va_list args);
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);

// To the OS debug console.
[[gnu::format(printf, 1, 2)]] void DebugPrint(const char* format, ...);

// When the module was compiled: "Jan  2 2026" and "13:45:00".
const char* BuildDate();
const char* BuildTime();
