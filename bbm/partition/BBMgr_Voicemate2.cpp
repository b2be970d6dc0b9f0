// Voicemate2 with three language areas and a tail of 330 blocks. The dynamic region is seven pairs and
// a run of three, whose first block, 79, holds addresses into block 81.
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/Voicemate.h"

namespace {

constexpr std::array<uint32_t, 8> kRuns{2, 2, 2, 2, 2, 2, 2, 3};
constexpr VoicemateLayout kLayout{.runs = kRuns, .region_starts = {193, 449, 513}, .tail_blocks = 330};
constexpr uint32_t kLanguageAreas = 3;

class BBMgr_Voicemate2 : public VoicemateScheme {
public:
    using VoicemateScheme::VoicemateScheme;
    ~BBMgr_Voicemate2() override { DebugPrint("BBMgr_Voicemate2: dtor\n"); }

    void Initialize() override { InitializeLayout(kLayout, kLanguageAreas); }
};

const RegisterScheme<BBMgr_Voicemate2, 0x33> registration("Voicemate2");

}  // namespace
