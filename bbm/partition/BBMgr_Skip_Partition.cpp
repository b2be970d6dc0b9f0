// Up to 28 ascending partitions, given in pages. Only their data blocks are programmed.
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/SmpScheme.h"

namespace {

constexpr SmpVariant kVariant{.capacity = 28,
                              .missing_count = 271,
                              .missing_setting = 277,
                              .end_too_high = 300,
                              .map = {.assertions = 607}};

class BBMgr_SkipMPF : public SmpScheme {
public:
    BBMgr_SkipMPF(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : SmpScheme(params, bb_mark_offset, kVariant) {}
    ~BBMgr_SkipMPF() override { DebugPrint("BBMgr_SkipMPF: dtor\n"); }

    void Initialize() override {
        SmpScheme::Initialize();
        KeepOnlyDataOfAscendingPartitions();
        ReadMarkSettings(447);
    }
};

const RegisterScheme<BBMgr_SkipMPF, 0x42> registration("Skip with Partition style");

}  // namespace
