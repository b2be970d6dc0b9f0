#include "bbm/partition/BBMgr_QualcommMPF.h"

#include "bbm/SchemeRegistry.h"

namespace {

constexpr QmpVariant kVariant{.missing_setting = 244,
                              .end_too_high = 251,
                              .unknown_width = 377,
                              .map = {.assertions = 572, .socket_word = "SKT "}};

const RegisterScheme<BBMgr_QualcommMPF, 0x1A> registration("Qualcomm Multiple Partition style");

}  // namespace

BBMgr_QualcommMPF::BBMgr_QualcommMPF(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
    : QmpScheme(params, bb_mark_offset, kVariant) {}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() {
    DebugPrint("BBMgr_QualcommMPF: dtor\n");
}
