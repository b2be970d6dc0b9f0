// A MediaTek WCT image, the older of the two generations: a U-image may close the code partitions,
// and both ex-header blocks get the record of the first. What goes where is told in WctScheme.h and
// the files it names.
#include "bbm/SchemeRegistry.h"
#include "bbm/mediatek/WctScheme.h"

namespace {

constexpr wct::Variant kVariant{.name = "BBMgr_MTK_WCT",
                                .b_image = false,
                                .rotates = false,
                                .own_ex_record = false,
                                .rebuilds_page_behind_record = true,
                                .format1_map_bits = wct::kCarriesMap,
                                .applies_often = true,
                                .debug_lines = true};

class BBMgr_MTK_WCT : public WctScheme {
public:
    BBMgr_MTK_WCT(const BB_SCHEME_PARAMS& params, uint32_t mark_offset)
        : WctScheme(params, mark_offset, kVariant) {}
};

const RegisterScheme<BBMgr_MTK_WCT, 0xB2> registration("MTK WCT/SE2/CS5 Style");

}  // namespace
