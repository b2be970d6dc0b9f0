// The settings that the algorithm and the schemes read, by the display names a job file gives them.
//
// The module asks the host for a setting by name and takes a missing one as its default, so a name that
// nothing reads (a misspelt one, say) would leave the job to run without it. The runner therefore takes
// only the names listed here. tests/cli/Settings_test.cpp runs every scheme's jobs and checks that each
// name the module asks for is listed, and that each listed name is asked for: a scheme that reads a new
// setting adds it here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/Device.h"

namespace cli {

enum class SettingForm : uint8_t { kNumber, kBytes };

struct KnownSetting {
    // "%u" stands for the number of a partition or an entry, which may be any number.
    const char* name;
    SettingForm form = SettingForm::kNumber;
    // The largest value the algorithm takes, where it would pass over a larger one without a word;
    // none where every number is taken, or where what cannot be taken is refused when the job runs.
    uint32_t (*most)(const sim::Geometry& device) = nullptr;
};

std::span<const KnownSetting> KnownSettings();

// The entry that `name` matches, if any.
const KnownSetting* FindSetting(std::string_view name);

// The known name that `name` most looks like, with `name`'s number where the known one has one; none
// when no known name is near.
std::optional<std::string> NearestSetting(std::string_view name);

}  // namespace cli
