// Up to 32 partitions lie one after the other in the image, without padding. Each goes to the
// physical start block that its setting names, a byte address cut to whole blocks, and from there onto
// good blocks by skipping. The skipping counts bad blocks from block 0, so one below a partition moves
// it up as well. Image blocks that no partition holds are not programmed, and no page is the scheme's
// own.
//
//   "Partition n Physical Start"   bytes; without it partition n is unused
//   "Partition n Data Size"        bytes, rounded down to whole blocks; moves the later partitions'
//                                  data even when partition n is unused
//
// A socket whose bad blocks push a partition past the device, or two partitions onto one block, is
// refused at power-up.
#include <algorithm>
#include <array>

#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"

namespace {

constexpr uint32_t kMaxPartitions = 32;
constexpr uint32_t kUnused = 0xFFFFFFFF;

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
public:
    BBMgr_MTK_MTD_MP(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : BadBlockMgr(params, bb_mark_offset) {
        DebugPrint("BBMgr_MTK_MTD_MP: ctor\n");
    }

    ~BBMgr_MTK_MTD_MP() override { DebugPrint("BBMgr_MTK_MTD_MP: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        DebugPrint("BBMgr_MTK_MTD_MP::Initialize()\n");
        ReadPartitions();
        SelectPartitionData();
        Post("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
        Post("Please note FW >= 5.35.00 required!!!!\n");
    }

    SocketBlocks BlockNumTranslate(uint32_t logical) override {
        const uint32_t j = PartitionOf(logical);
        if (j == kMaxPartitions) {
            DebugPrint("blk = #%d, doesn't belongs to any partition!\n", logical);
            Raise(ERR_ADDRESS_RANGE, __LINE__,
                  "Image block %u lies in no partition, so it has no place on the device: the MTD partitions "
                  "must cover it",
                  logical);
        }
        // A socket that lands past the device was refused at power-up.
        SocketBlocks phys{};
        for (const uint32_t socket : kSockets) {
            phys[socket] = PlaceOn(socket, j, logical);
            if (phys[socket] < m_dev_blocks) continue;
            DebugPrint("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n", logical,
                       socket, phys[socket], m_dev_blocks);
            phys[socket] = kNoBlock;
        }
        return phys;
    }

    uint32_t NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        return RefuseMisplacedSockets([this](uint32_t socket, uint32_t logical) {
            const uint32_t j = PartitionOf(logical);
            return j == kMaxPartitions ? kNoBlock : std::min(PlaceOn(socket, j, logical), m_dev_blocks);
        });
    }

    bool IsPartitionUsed(uint32_t i) const { return m_phys_start[i] != kUnused; }

private:
    void ReadPartitions() {
        const uint32_t block_bytes = m_mainarea_sz_bytes * m_pages_per_blk;
        uint64_t data_start = 0;
        for (uint32_t i = 0; i < kMaxPartitions; ++i) {
            const auto start = Setting(Format("Partition %d Physical Start", i).c_str());
            const auto size = Setting(Format("Partition %d Data Size", i).c_str());
            m_phys_start[i] = start ? *start / block_bytes : kUnused;
            m_data_blocks[i] = size.value_or(0) / block_bytes;
            m_data_start[i] = data_start;
            data_start += m_data_blocks[i];
            if (!IsPartitionUsed(i)) continue;
            Post("Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n", i, m_phys_start[i],
                 static_cast<uint32_t>(m_data_start[i]), m_data_blocks[i]);
        }
    }

    // Takes out what no partition holds, and refuses a partition that the device cannot hold even
    // without bad blocks.
    void SelectPartitionData() {
        for (uint32_t logical = 0; logical < NumBlocksProgGet(); ++logical) {
            if (!IsSelected(logical)) continue;
            const uint32_t j = PartitionOf(logical);
            if (j == kMaxPartitions) {
                Host().BlockSelSet(BLOCK_SEL_PROG, logical, false);
            } else if (const uint64_t nominal = NominalBlock(j, logical); nominal >= m_dev_blocks) {
                Raise(ERR_ALG_CONFIG, __LINE__,
                      "Partition %u starts at block %u: its image block %u would go to block %llu, past the "
                      "device's %u blocks",
                      j, m_phys_start[j], logical, static_cast<unsigned long long>(nominal), m_dev_blocks);
            }
        }
        m_api_p->BlockSelApply();
    }

    // The first used partition whose image blocks include `logical`, or kMaxPartitions.
    uint32_t PartitionOf(uint32_t logical) const {
        for (uint32_t i = 0; i < kMaxPartitions; ++i) {
            if (IsPartitionUsed(i) && logical >= m_data_start[i] &&
                logical - m_data_start[i] < m_data_blocks[i])
                return i;
        }
        return kMaxPartitions;
    }

    // Where the block would go on a device without bad blocks.
    uint64_t NominalBlock(uint32_t j, uint32_t logical) const {
        return m_phys_start[j] + (logical - m_data_start[j]);
    }

    // Past the device, the answer is m_dev_blocks or more.
    uint32_t PlaceOn(uint32_t socket, uint32_t j, uint32_t logical) const {
        const uint64_t nominal = NominalBlock(j, logical);
        if (nominal >= m_dev_blocks) return m_dev_blocks;
        return SkipUp(m_bad_blk_list[socket], nominal);
    }

    std::array<uint32_t, kMaxPartitions> m_phys_start{};
    std::array<uint64_t, kMaxPartitions> m_data_start{};  // wide, so that no sum of sizes wraps
    std::array<uint32_t, kMaxPartitions> m_data_blocks{};
};

const RegisterScheme<BBMgr_MTK_MTD_MP, 0xD5> registration("MTK_MTD_MP");

}  // namespace
