// Sixteen ascending partitions in the block numbering of a processor that boots from 0x1FC00000 and
// XORs that into every flash address: it sees the device's 4 MiB chunks in reverse order. The image
// and the settings use its numbering, and bad blocks are skipped in it.
//
//   remapped address = (physical address XOR 0x1FC00000) - start offset     (main areas only)
#include <bit>

#include "bbm/SchemeRegistry.h"
#include "bbm/partition/QmpScheme.h"

namespace {

constexpr QmpVariant kVariant{
    .missing_setting = 227, .end_too_high = 234, .unknown_width = __LINE__, .map = {.assertions = 492}};

constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kBootAddress = 0x1FC00000;
constexpr uint64_t kWindowBytes = 512 * kMiB;

class BBMgr_BH200_Broadcom : public QmpScheme {
public:
    BBMgr_BH200_Broadcom(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : QmpScheme(params, bb_mark_offset, kVariant) {}
    ~BBMgr_BH200_Broadcom() override { DebugPrint("BBMgr_BH200_Broadcom: dtor\n"); }

    void Initialize() override {
        QmpScheme::Initialize();
        m_dwStartOffset = StartOffset();
        DebugPrint("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", m_dev_blocks, m_dwStartOffset);
        for (uint32_t n = 0; n < m_partitions.size(); ++n) CheckInReach(m_partitions[n], n + 1);
    }

private:
    BBmark_code_list BuildMarkCodes() const override { return {}; }

    uint64_t BlockBytes() const { return uint64_t{m_mainarea_sz_bytes} * m_pages_per_blk; }
    uint32_t Remapped(uint32_t physical) const {
        return ((physical * BlockBytes() ^ kBootAddress) - m_dwStartOffset) / BlockBytes();
    }
    uint32_t Physical(uint32_t remapped) const {
        return ((remapped * BlockBytes() + m_dwStartOffset) ^ kBootAddress) / BlockBytes();
    }

    // A small device lies at the top of the window.
    uint32_t StartOffset() const {
        if (!std::has_single_bit(BlockBytes())) {
            Raise(ERR_ALG_CONFIG, __LINE__, "Blocks have %llu main bytes; the remapping needs a power of two",
                  static_cast<unsigned long long>(BlockBytes()));
        }
        const uint64_t device_bytes = BlockBytes() * m_dev_blocks;
        if (device_bytes > 256 * kMiB) return 0;
        if (device_bytes != 128 * kMiB && device_bytes != 256 * kMiB) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "The device has %u main bytes; the remapping needs exactly 128 MiB, or 256 MiB and more",
                  static_cast<uint32_t>(device_bytes));
        }
        return kWindowBytes - device_bytes;
    }

    // Where the processor looks for a partition that starts behind the window is not known.
    void CheckInReach(const Partition& partition, uint32_t number) const {
        if (!partition.IsPartitionUsed() || partition.length == 0) return;
        const uint32_t window_blocks = kWindowBytes / BlockBytes();
        if (partition.start >= window_blocks) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "Partition %u starts at block %u; the remapping needs it to start below %u", number,
                  partition.start, window_blocks);
        }
        for (uint32_t block = partition.start; block < partition.DataEnd(); ++block) {
            if (Physical(block) < m_dev_blocks) continue;
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "Partition %u: block %u is remapped to %u; the device has %u blocks", number, block,
                  Physical(block), m_dev_blocks);
        }
    }

    bool MapOnSocket(uint32_t socket, uint32_t index) override {
        std::vector<BadBlkTable> bad = m_bad_blk_list[socket];
        for (BadBlkTable& entry : bad) entry.blk = Remapped(entry.blk);
        const Partition& partition = m_partitions[index];
        CheckOnSocket(socket, index, bad);
        for (uint32_t block = partition.start; block <= partition.end; ++block)
            PlaceBlock(socket, partition, block, Physical(SkipUp(bad, block, partition.start)));
        return false;
    }

    uint32_t m_dwStartOffset = 0;
};

const RegisterScheme<BBMgr_BH200_Broadcom, 0x56> registration("BroadCom XOR Remapping");

}  // namespace
