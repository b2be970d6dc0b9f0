// Voicemate2 with four or five language areas at the very end of the device. The dynamic region is one
// block, seven pairs and two runs of four; blocks 80 and 84 hold addresses into blocks 82 and 86.
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/Voicemate.h"

namespace {

constexpr std::array<uint32_t, 10> kRuns{1, 2, 2, 2, 2, 2, 2, 2, 4, 4};
constexpr VoicemateLayout kLayout{.runs = kRuns, .region_starts = {129, 385, 449}, .tail_blocks = 0};
constexpr const char* kAreasSetting = "Voicemate2 - language cnt";
constexpr uint32_t kFewestAreas = 4;

class BBMgr_Voicemate2_1 : public VoicemateScheme {
public:
    using VoicemateScheme::VoicemateScheme;
    ~BBMgr_Voicemate2_1() override { DebugPrint("BBMgr_Voicemate2_1: dtor\n"); }

    void Initialize() override {
        const uint32_t areas = SFValueGetPrivate(kAreasSetting, 343);
        if (areas < kFewestAreas || areas > kMostAreas)
            Raise(ERR_ALG_CONFIG, 345, "Parameter out of range: %s ", kAreasSetting);
        InitializeLayout(kLayout, areas);
    }
};

const RegisterScheme<BBMgr_Voicemate2_1, 0x41> registration("Voicemate2");

}  // namespace
