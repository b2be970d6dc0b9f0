// Sixteen ascending partitions. From the fifth on, a setting tells how many pages of the data are
// valid, and the rest of the last data block stays erased for the product to append to.
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/QmpScheme.h"

namespace {

constexpr QmpVariant kVariant{
    .missing_setting = 262, .end_too_high = 269, .unknown_width = 415, .map = {.assertions = 639}};

constexpr uint32_t kFirstCountedIndex = 4;

class BBMgr_HarmanMPF_V2 : public QmpScheme {
public:
    BBMgr_HarmanMPF_V2(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : QmpScheme(params, bb_mark_offset, kVariant) {}
    ~BBMgr_HarmanMPF_V2() override { DebugPrint("BBMgr_HarmanMPF_V2: dtor\n"); }

    void ReadPartitionExtras() override {
        for (uint32_t n = kFirstCountedIndex; n < kNumQmpPartitions && m_partitions[n].IsPartitionUsed(); ++n)
            m_part_valid_pages[n] =
                RequiredSetting(PartitionSetting("QMP", n + 1, "validpagecnt").c_str(), 286);
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        if (blk > m_dev_blocks || page >= m_pages_per_blk)
            RaiseOutsideLayout(501, blk, page, m_dev_blocks, m_pages_per_blk);
        if (IsWithheld(blk, page)) return PageData::None();
        if (blk >= m_img_blocks) RaiseOutsideLayout(501, blk, page, m_img_blocks, m_pages_per_blk);
        const ConstBytes bytes = WindowBytes(img, ImageOffset(blk, page), m_page_sz_bytes);
        if (bytes.empty()) RaiseOutsideWindow(511, blk, page);
        return PageData::Common(bytes);
    }

private:
    // The first page behind the valid ones is still written. A count that ends before the last block
    // wraps round, and so withholds nothing.
    bool TakesImagePages(uint32_t logical) const override {
        for (uint32_t page = 0; page < m_pages_per_blk; ++page) {
            if (!IsWithheld(logical, page)) return true;
        }
        return false;
    }

    bool IsWithheld(uint32_t blk, uint32_t page) const {
        for (uint32_t n = kFirstCountedIndex; n < kNumQmpPartitions; ++n) {
            const Partition& partition = m_partitions[n];
            if (partition.HoldsData(blk) && blk == partition.DataEnd() - 1)
                return page > m_part_valid_pages[n] - (partition.length - 1) * m_pages_per_blk;
        }
        return false;
    }

    std::array<uint32_t, kNumQmpPartitions> m_part_valid_pages{};
};

const RegisterScheme<BBMgr_HarmanMPF_V2, 0xDD> registration("Harman Multiple Partition V2 style");

}  // namespace
