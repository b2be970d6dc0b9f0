// The runner takes only the settings that the module reads. Every scheme's jobs show which those are.
#include "cli/Settings.h"

#include <set>

#include "tests/support/SchemeJobs.h"

namespace test {
namespace {

using cli::SettingForm;

// Settings that the module reads only when another one asks for them, and the jobs that ask.
struct Extra {
    const char* job;
    sim::Settings settings;
};
const std::vector<Extra> kExtras{
    {"EmpSDKR2A", {{"Bad Block Flag Type", 1}}},   // its flag, "Special BB flag"
    {"ReadBack", {{"BBM RB: BB Mark Style", 1}}},  // its place
    {"Icera",                                      // the third to fifth partitions' sizes
     {{"ICERA: Filesystem 3rd Partition Start Block", 14},
      {"ICERA: Filesystem 4th Partition Start Block", 14},
      {"ICERA: Filesystem 5th Partition Start Block", 14}}},
};

// Each name the module asked for, in the form it asked for it.
using Asked = std::map<std::string, SettingForm>;

void Collect(Job job, Asked& asked) {
    job.operations = EveryOperation();
    Programmer programmer(job);
    programmer.host.on_setting = [&](const char* name) { asked.emplace(name, SettingForm::kNumber); };
    programmer.host.on_data_setting = [&](const char* name) { asked.emplace(name, SettingForm::kBytes); };
    programmer.Run();
}

Asked AskedByEveryJob() {
    Asked asked;
    for (const SchemeJobEntry& entry : SchemeJobs()) Collect(entry.make(), asked);
    for (const auto& [name, settings] : kExtras) {
        const auto entry =
            std::ranges::find_if(SchemeJobs(), [&](const auto& e) { return e.name == std::string(name); });
        if (entry == SchemeJobs().end()) ADD_FAILURE() << "no job is called " << name;
        if (entry == SchemeJobs().end()) continue;
        Job job = entry->make();
        for (const auto& [setting, value] : settings) job.settings[setting] = value;
        Collect(job, asked);
    }
    return asked;
}

TEST(KnownSettings, AreThoseTheModuleAsksForInEverySchemesJobs) {
    const Asked asked = AskedByEveryJob();
    ASSERT_GT(asked.size(), 100U);
    std::set<const cli::KnownSetting*> used;
    for (const auto& [name, form] : asked) {
        const cli::KnownSetting* known = cli::FindSetting(name);
        EXPECT_NE(known, nullptr) << "the module reads \"" << name << "\", which cli/Settings.cpp lacks";
        if (known == nullptr) continue;
        EXPECT_EQ(known->form, form) << name;
        used.insert(known);
    }
    for (const cli::KnownSetting& known : cli::KnownSettings())
        EXPECT_TRUE(used.contains(&known)) << "no job reads \"" << known.name << "\"";
}
}  // namespace
}  // namespace test
