// Up to 16 partitions, given in pages. The reserve of the first is programmed too, as far as its good
// blocks go.
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/SmpScheme.h"

namespace {

constexpr SmpVariant kVariant{.capacity = 16,
                              .missing_count = 221,
                              .missing_setting = 227,
                              .end_too_high = 250,
                              .map = {.assertions = 407, .confine_reserve = true}};

class BBMgr_SkipMPF_No_OMAP : public SmpScheme {
public:
    BBMgr_SkipMPF_No_OMAP(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : SmpScheme(params, bb_mark_offset, kVariant) {}
    ~BBMgr_SkipMPF_No_OMAP() override { DebugPrint("BBMgr_SkipMPF_No_OMAP: dtor\n"); }

    void Initialize() override {
        SmpScheme::Initialize();
        CheckPartitionsFit();
        if (!m_partitions.empty())
            CheckLaterPartitionsApart(m_partitions[0].start, m_partitions[0].DataEnd());
        DeselectLaterReserves();
    }
};

const RegisterScheme<BBMgr_SkipMPF_No_OMAP, 0x95> registration("Skip with Partition style");

}  // namespace
