// Sixteen ascending partitions, as under id 0x1A, but the length of the mark list goes by the main area.
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/QmpScheme.h"

namespace {

constexpr QmpVariant kVariant{.missing_setting = 308,
                              .end_too_high = 315,
                              .unknown_width = 450,
                              .map = {.assertions = 632, .socket_word = "SKT "}};

class BBMgr_Skip_MPF_OMAP : public QmpScheme {
public:
    BBMgr_Skip_MPF_OMAP(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : QmpScheme(params, bb_mark_offset, kVariant) {}
    ~BBMgr_Skip_MPF_OMAP() override { DebugPrint("BBMgr_Skip_MPF_OMAP: dtor\n"); }

private:
    uint32_t MarkListEntries() const override {
        switch (m_mainarea_sz_bytes) {
            case 512: return 16;
            case 2048: return 64;
            case 4096: return 224;
            default: return m_spare_sz_bytes;
        }
    }
};

const RegisterScheme<BBMgr_Skip_MPF_OMAP, 0xD9> registration("Qualcomm Multiple Partition style");

}  // namespace
