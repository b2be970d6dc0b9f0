// The layout of XsrScheme.h with six special blocks, a partition table beside the locked header, maps
// of one sector, and a check code of four bytes on large pages.
#include <algorithm>

#include "bbm/SchemeRegistry.h"
#include "bbm/ftl/XsrPartitions.h"
#include "bbm/ftl/XsrScheme.h"

namespace {

using namespace xsr;

class BBMgr_GBBM2_PIA_RFS121 : public Scheme {
public:
    BBMgr_GBBM2_PIA_RFS121(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : Scheme(params, bb_mark_offset, {.code = LargePageCode::kPia}) {
        DebugPrint("BBMgr_GBBM2_PIA_RFS121::ctor\n");
    }
    ~BBMgr_GBBM2_PIA_RFS121() override { DebugPrint("BBMgr_GBBM2_PIA_RFS121: dtor\n"); }

    void Initialize() override {
        InitializePartInfo();
        InitializePool();
        TakeBuffers();
        ReadAreaStarts();
        PostUnlockedStart();
        CheckAreas();
        SelectSixSpecialBlocks();
    }

private:
    // The table counts one entry for the partition at block 0 and one for each that has a start and a
    // length, but takes them from the front of the list.
    void InitializePartInfo() {
        m_partitions = ReadPartitionsUpToGap();
        const size_t placed = std::ranges::count_if(
            m_partitions, [](const PartitionEntry& entry) { return entry.start != 0 && entry.length != 0; });
        m_partitions.resize(std::min(1 + placed, m_partitions.size()));
        DebugPrint("m_partition_num = %d\n", static_cast<uint32_t>(m_partitions.size()));
    }

    void PutOwnSectors(uint32_t socket) override {
        PartInfoPage(Page(socket, kPartitionTable), PartitionVersion::kGbbm22,
                     PartitionsInBlocks(m_partitions, BlockMainBytes()));
    }

    PartitionList m_partitions;
};

const RegisterScheme<BBMgr_GBBM2_PIA_RFS121, 0x4D> registration("Samsung GBBM2.2 For PIA File");

}  // namespace
