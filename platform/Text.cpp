/*
 * Builds printf-style text in a fixed stack buffer, so an overlong result is cut; Format and
 * DebugPrint each start and end the argument list around their call to FormatArgs, which turns a
 * formatting error into empty text.
 */
#include "platform/Text.h"

#include <array>
#include <cstdio>

#include "platform/Os.h"

std::string FormatArgs(const char* format, va_list args) {
    // The extra byte holds the terminator.
    std::array<char, kMaxTextLength + 1> text;
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): every caller has started the list
    return std::vsnprintf(text.data(), text.size(), format, args) < 0 ? "" : text.data();
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatArgs(format, args);
    va_end(args);
    return text;
}

void DebugPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatArgs(format, args);
    va_end(args);
    os::debug_write(text.c_str());
}

const char* BuildDate() {
    return __DATE__;
}

const char* BuildTime() {
    return __TIME__;
}
