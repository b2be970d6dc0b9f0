/*
 * Formats text for the host's errors and event log, and reads its numeric settings. Each call
 * needs a registered host, since Host() dereferences the pointer unchecked.
 */
#include "platform/Host.h"

#include <cstdlib>

#include "platform/LM_Phapi.h"
#include "platform/Text.h"

FlashProgAPI& Host() {
    return *LM_Phapi::m_flashapi_p;
}

// Should a host ever return from an error, stopping dead is the one way not to report success.
void Raise(HOST_ERROR_E code, ErrorSite site, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatArgs(format, args);
    va_end(args);
    ExcErrorMsg(code, site.line, site.file, text.c_str());
    std::abort();
}

void Post(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatArgs(format, args);
    va_end(args);
    Host().EvtLogPost(text.c_str());
}

std::optional<uint32_t> Setting(const char* name) {
    uint32_t value = 0;
    // Keeps a missing setting distinct from one that is 0.
    if (!Host().SFValueGet(name, &value)) return std::nullopt;
    return value;
}

bool SettingIsOn(const char* name) {
    return Setting(name).value_or(0) != 0;
}

uint32_t RequiredSetting(const char* name, ErrorSite site) {
    const auto value = Setting(name);
    // Tests whether the setting exists, not its number: a setting of 0 is returned.
    if (!value) Raise(ERR_ALG_CONFIG, site, "Missing parameter: %s", name);
    return *value;
}
