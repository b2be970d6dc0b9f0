// Sixteen ascending partitions, with the bad-block mark taken from the settings.
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/QmpScheme.h"

namespace {

constexpr QmpVariant kVariant{
    .missing_setting = 305, .end_too_high = 312, .unknown_width = 440, .map = {.assertions = 571}};

class BBMgr_HarmanMPF : public QmpScheme {
public:
    BBMgr_HarmanMPF(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : QmpScheme(params, bb_mark_offset, kVariant) {}
    ~BBMgr_HarmanMPF() override { DebugPrint("BBMgr_HarmanMPF: dtor\n"); }
};

const RegisterScheme<BBMgr_HarmanMPF, 0xBE> registration("Harman Multiple Partition style");

}  // namespace
