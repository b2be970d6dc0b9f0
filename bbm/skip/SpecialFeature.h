// Settings that the host's job editor calls special features.
#pragma once

#include "platform/Host.h"

namespace skipping {

// RequiredSetting, with the wording that these schemes' operators know.
inline uint32_t SpecialFeature(const char* name, ErrorSite site) {
    const auto value = Setting(name);
    if (!value) Raise(ERR_ALG_CONFIG, site, "Missed Special Feature '%s'", name);
    return *value;
}

}  // namespace skipping
