// Two code images for the TI X-Loader, then a FlashFX 3.0 file system to the end of the device:
//
//   image 1 | padding | image 2 | padding | user area | reserved area
//
// Each image skips its bad blocks, into the padding behind it. The map page describes the file system
// alone, and counts blocks from its start.
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/ftl/FlashFxCommon.h"
#include "bbm/ftl/FlashFxScheme.h"

namespace {

constexpr uint32_t kMostReserve = 1024;
// The smallest file system whose own reserve holds the two map blocks.
constexpr uint32_t kLeastFsBlocks = 86;
static_assert(flashfx::ReserveFor(kLeastFsBlocks) == 2 && flashfx::ReserveFor(kLeastFsBlocks - 1) == 1);

struct CodeImage {
    uint32_t number;
    uint32_t start;
    uint32_t size;
    uint32_t next_area;

    uint32_t End() const { return start + size; }
    uint32_t Padding() const { return next_area - End(); }
};

class BBMgr_TI_XL_FFX3 : public FlashFxScheme {
public:
    BBMgr_TI_XL_FFX3(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : FlashFxScheme(params, bb_mark_offset, {.file = __FILE__, .most_reserve = kMostReserve}) {}
    ~BBMgr_TI_XL_FFX3() override { DebugPrint("BBMgr_TI_XL_FFX3: dtor\n"); }

    // The reserve is the device's allowance of bad blocks.
    void Initialize() override {
        BadBlockMgr::Initialize();  // NOLINT(bugprone-parent-virtual-call)
        ReadPartitions();
        SetUpAreas();
        CheckPartitions();
        m_blk_map = BlockMaps(m_fs_start);
        for (const CodeImage& image : {m_img1, m_img2}) DeselectBlocks(image.End(), image.next_area);
        SelectMapBlocks();
    }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;  // NOLINT(bugprone-parent-virtual-call)
        bool refused = false;
        for (const uint32_t socket : kSockets) refused |= CheckPadding(socket);
        if (refused) return true;
        MapBlocks();
        // Bad blocks in front of image 1 push the blocks there into it.
        return BMPBufferGenerate() || RefuseMisplacedSockets([&](uint32_t socket, uint32_t logical) {
                   return PhysicalBlock(socket, logical);
               });
    }

private:
    void ReadPartitions() {
        const uint32_t start1 = Setting("TI Parition: 1st Image Start Block").value_or(0);
        const uint32_t start2 = Setting("TI Partition: 2nd Image Start Block").value_or(53);
        m_fs_start = Setting("TI Partition: FS Image Start Block").value_or(165);
        m_img1 = {1, start1, Setting("TI Partition: 1st Image Code Size (blocks)").value_or(52), start2};
        m_img2 = {2, start2, Setting("TI Partition: 2nd Image Code Size (blocks)").value_or(56), m_fs_start};
        Post("1st ptn, start at blk #%d, total #%d blks\n", m_img1.start, m_img1.size);
        Post("2nd ptn, start at blk #%d, total #%d blks\n", m_img2.start, m_img2.size);
        Post("FFX ptn, start at blk #%d\n", m_fs_start);
        if (start1 >= start2 || start2 >= m_fs_start)
            Raise(ERR_ALG_CONFIG, __LINE__, "Image 1 followed by 2 then File System");
    }

    void CheckPartitions() const {
        for (const CodeImage& image : {m_img1, m_img2}) {
            if (image.size <= image.next_area - image.start) continue;
            Raise(ERR_ALG_CONFIG, __LINE__, "Image %u has %u blocks; %u fit in front of block %u",
                  image.number, image.size, image.next_area - image.start, image.next_area);
        }
        if (m_fs_start > m_map_blk) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "The file system starts at block %u; the image and the reserve allow %u at most",
                  m_fs_start, m_map_blk);
        }
        if (FsBlocks() < kLeastFsBlocks) {
            Raise(ERR_ALG_CONFIG, __LINE__, "The file system has %u blocks; its block map needs at least %u",
                  FsBlocks(), kLeastFsBlocks);
        }
    }

    // Both limits also count the first block of the next area. Answers like ReportSocket.
    bool CheckPadding(uint32_t socket) const {
        const BadBlockList bad = m_bad_blk_list[socket];
        const std::array<std::pair<CodeImage, uint32_t>, 3> counts{{
            {m_img1, CountListed(bad, 0, m_img2.start)},
            {m_img2, CountListed(bad, m_img2.start + 1, m_fs_start)},
            {m_img2, CountListed(bad, m_img2.start, m_fs_start - 1)},
        }};
        for (const auto& [image, count] : counts) {
            if (count <= image.Padding()) continue;
            return ReportSocket(socket,
                                "There are too many bad blocks in Image %u on the device need:%d blocks of "
                                "padding on DUT%d \n",
                                image.number, count, OperatorNumber(socket));
        }
        return false;
    }

    void MapBlocks() {
        for (const uint32_t socket : kSockets) {
            MapArea(socket, 0, m_img1.start, m_img1.start);
            for (const CodeImage& image : {m_img1, m_img2})
                MapArea(socket, image.start, image.End(), image.next_area);
        }
    }

    // The padding, from `data_end`, is never programmed and stands for block 0.
    void MapArea(uint32_t socket, uint32_t start, uint32_t data_end, uint32_t end) {
        for (uint32_t logical = start; logical < end; ++logical)
            m_blk_map.Set(socket, logical,
                          logical < data_end ? SkipUp(m_bad_blk_list[socket], logical, start) : 0);
    }

    uint32_t PhysicalBlock(uint32_t socket, uint32_t logical) const override {
        return logical < m_fs_start ? m_blk_map.Get(socket, logical)
                                    : FlashFxScheme::PhysicalBlock(socket, logical);
    }

    uint32_t FsBlocks() const { return m_dev_blocks - m_fs_start; }

    // The block size is in bus words, and wraps.
    MapHeader Header() const override {
        const uint32_t reserve = flashfx::ReserveFor(FsBlocks());
        return {FsBlocks() - reserve, m_page_size * m_pages_per_blk & 0xFFFF, reserve};
    }

    uint32_t ReplacementEntry(uint32_t bad_block) const override {
        return WithOddParity(bad_block - m_fs_start, 31);
    }

    uint32_t PlaceInReserve(uint32_t socket, Map map) override {
        return PlaceInOneWalk(socket, map, m_fs_start);
    }

    CodeImage m_img1{};
    CodeImage m_img2{};
    uint32_t m_fs_start = 0;
    BlockMaps m_blk_map;
};

const RegisterScheme<BBMgr_TI_XL_FFX3, 0x8D> registration("TI X-Loader and FFX3.0");

}  // namespace
