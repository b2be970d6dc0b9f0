// MediaTek's file-translation format: code partitions that skip bad blocks from block 0, a file-system
// area in regions of 256 blocks with a pattern block each, and the file-system blocks spread over the
// regions by a table in the image. MtkFileTransScheme.h tells where each page goes.
//
// "MTK Partition n Start", "Size", "CodeFlag" and "MFlag", n = 1 to 16, all required. CodeFlag 0 ends
// the code partitions; MFlag 1 gives a code partition its block map, and the FS partition's MFlag is its
// number of file-system blocks. Every rebuilt page gets the version 1 spare area, and the list page
// counts its code partitions in 16 bits.
#include "bbm/SchemeRegistry.h"
#include "bbm/mediatek/MtkFileTransScheme.h"

namespace {

constexpr mtk::FileTransVariant kFileTrans{
    .settings = {.map_flag = "MFlag", .has_max_blocks = false, .fs_blocks_from_max = false},
    .list_page = {.first = 1, .count_bytes = 2, .knows_resb = false},
    .debug_lines = true,
};

class BBMgr_MTK : public mtk::FileTransScheme {
public:
    BBMgr_MTK(const BB_SCHEME_PARAMS& params, uint32_t mark_offset)
        : FileTransScheme(params, mark_offset, kFileTrans) {
        DebugPrint("BBMgr_MTK: ctor\n");
    }
    ~BBMgr_MTK() override { DebugPrint("BBMgr_MTK: dtor\n"); }
};

const RegisterScheme<BBMgr_MTK, 0x63> registration("MTK File Trans format");

}  // namespace
