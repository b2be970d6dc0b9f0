// A MediaTek WCT image from version 3.06 on: a B-image may close the code partitions with a U-image
// in front of it, attribute bit 6 places an FDM 5 partition one block round, and each ex-header
// block keeps its own record. What goes where is told in WctScheme.h and the files it names.
#include "bbm/SchemeRegistry.h"
#include "bbm/mediatek/WctScheme.h"

namespace {

constexpr wct::Variant kVariant{.name = "BBMgr_MTK_WCT_V306",
                                .b_image = true,
                                .rotates = true,
                                .own_ex_record = true,
                                .rebuilds_page_behind_record = false,
                                .format1_map_bits = wct::kCarriesMap | wct::kRotated,
                                .applies_often = false,
                                .debug_lines = false};

class BBMgr_MTK_WCT_V306 : public WctScheme {
public:
    BBMgr_MTK_WCT_V306(const BB_SCHEME_PARAMS& params, uint32_t mark_offset)
        : WctScheme(params, mark_offset, kVariant) {}
};

const RegisterScheme<BBMgr_MTK_WCT_V306, 0xB9> registration("MTK WCT/SE2/CS5 Style V306");

}  // namespace
