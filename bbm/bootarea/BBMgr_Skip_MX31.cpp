// For the i.MX31: plain skipping, and the socket's own DpsStructure of eight pages at the start of each
// of the four highest good blocks.
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/bootarea/ImxDpsScheme.h"
#include "bbm/ecc/Hamming.h"

namespace {

constexpr uint32_t kPageBytes = 4 * kChunkBytes;

// The spare bytes of the structure's first twelve chunks:
//
//   0   three bytes from the image
//   6   the code of the chunk's sector
//   9   the code of those three bytes
constexpr uint32_t kCodedChunks = 12;
constexpr uint32_t kCodedSpareBytes = 3;
constexpr Le24 kSectorCode{6};
constexpr Le16 kSpareCode{9};

class BBMgr_Skip_MX31 : public ImxDpsScheme {
public:
    BBMgr_Skip_MX31(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : ImxDpsScheme(params, bb_mark_offset, {.pages = 8, .unit_bytes = kChunkBytes}) {
        ApplyMarkerOffsetSetting(__LINE__);
    }
    ~BBMgr_Skip_MX31() override { DebugPrint("BBMgr_Skip_MX31: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (m_page_sz_bytes != kPageBytes) {
            Raise(ERR_ALG_CONFIG, __LINE__, "Pages have %u bytes with their spare area; this scheme needs %u",
                  m_page_sz_bytes, kPageBytes);
        }
        SetUpMaps();
        SelectBlocks(0, DataEnd());
        DeselectBlocks(DataEnd(), FirstStructureBlock());
        SelectBlocks(FirstStructureBlock(), m_dev_blocks);
        Host().BlockSelApply();

        if (!ReadStructure()) {
            Raise(ERR_ADDRESS_RANGE, __LINE__,
                  "The image has no DPS structure signature in block %u: the image must carry the boot ROM's "
                  "structure there",
                  FirstStructureBlock());
        }
        ReadEntries();
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        return IsStructurePage(blk, page) ? StructurePage(page) : BadBlockMgr::PageDataGet(blk, page, img);
    }

private:
    void Seal(Bytes structure) const override {
        for (uint32_t index = 0; index < kCodedChunks; ++index) {
            const Chunk chunk(structure, index);
            kSectorCode.Put(chunk.spare, ecc::make_ecc_512byte(chunk.data));
            kSpareCode.Put(chunk.spare, ecc::make_ecc_3byte(chunk.spare.first(kCodedSpareBytes)));
        }
    }
};

const RegisterScheme<BBMgr_Skip_MX31, 0x86> registration("Skip_MX31");

}  // namespace
