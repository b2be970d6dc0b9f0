// Any number of partitions behind a leading area of the image, bad blocks skipped inside each.
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/QmpOffsetScheme.h"

namespace {

constexpr QmpOffsetVariant kVariant{.missing_count = 210,
                                    .no_partitions = 212,
                                    .missing_offset = 214,
                                    .uneven_offset = 229,
                                    .missing_setting = 242,
                                    .end_too_high = 253,
                                    .unknown_width = 392,
                                    .assertions = 591,
                                    .mark_position_in_bytes = true};

class BBMgr_QualcommMPF_21 : public QmpOffsetScheme {
public:
    BBMgr_QualcommMPF_21(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : QmpOffsetScheme(params, bb_mark_offset, kVariant) {}
    ~BBMgr_QualcommMPF_21() override { DebugPrint("BBMgr_QualcommMPF_21: dtor\n"); }
};

const RegisterScheme<BBMgr_QualcommMPF_21, 0x73> registration("Qualcomm Multiple Partition v2.1");

}  // namespace
