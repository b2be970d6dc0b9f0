// Up to 16 partitions, given in pages. The boot ROM tries one block after the other, so the first
// partition is filled with copies of image block 0, but for a reserve of one block.
#include "bbm/Fields.h"
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/SmpScheme.h"

namespace {

constexpr SmpVariant kVariant{.capacity = 16,
                              .missing_count = 225,
                              .missing_setting = 231,
                              .end_too_high = 254,
                              .map = {.assertions = 424}};

class BBMgr_SkipMPF_OMAP : public SmpScheme {
public:
    BBMgr_SkipMPF_OMAP(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : SmpScheme(params, bb_mark_offset, kVariant) {}
    ~BBMgr_SkipMPF_OMAP() override { DebugPrint("BBMgr_SkipMPF_OMAP: dtor\n"); }

    void Initialize() override {
        SmpScheme::Initialize();
        SizeBootPartition();
        CheckPartitionsFit();
        const Partition& boot = m_partitions[0];
        CheckLaterPartitionsApart(0, boot.end + 1);

        SelectBlocks(boot.start, boot.end);
        DeselectReserve(boot);
        DeselectLaterReserves();
        m_boot_buf = WorkSpace(ImageOffset(1));
        ReadImage(0, m_boot_buf);
    }

    // Reading a device replaces the image, and block 0 with it.
    void NewImageDataNotify() override { ReadImage(0, m_boot_buf); }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        if (blk > m_partitions[0].end) return SmpScheme::PageDataGet(blk, page, img);
        const ConstBytes copy = Slice(m_boot_buf, ImageOffset(0, page), m_page_sz_bytes);
        return PageData::ForEachSocket(OnAllSockets(copy));
    }

private:
    // Its Length setting does not count.
    void SizeBootPartition() {
        if (m_partitions.empty())
            Raise(ERR_ALG_CONFIG, __LINE__, "SMP Partition Number is 0; the boot partition needs at least 1");
        Partition& boot = m_partitions[0];
        if (boot.start > boot.end || !boot.IsPartitionUsed()) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "Partition 1 starts at block %u; it must not start above its end, block %u", boot.start,
                  boot.end);
        }
        boot.length = boot.Size() - 1;
    }

    Bytes m_boot_buf;  // image block 0, in the host's work space
};

const RegisterScheme<BBMgr_SkipMPF_OMAP, 0x78> registration("Skip with Partition style");

}  // namespace
