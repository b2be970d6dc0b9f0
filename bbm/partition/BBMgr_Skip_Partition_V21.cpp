// Up to 28 ascending partitions, given in pages. Inside a special range the product takes two blocks
// for one, so these go in pairs, and a pair with a bad block is given up whole.
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/SmpScheme.h"

namespace {

constexpr SmpVariant kVariant{.capacity = 28,
                              .missing_count = 297,
                              .missing_setting = 303,
                              .end_too_high = 326,
                              .map = {.assertions = 644}};

constexpr uint32_t kDefaultRangeStart = 509;
constexpr uint32_t kDefaultRangeEnd = 3708;

class BBMgr_SkipMPF_V21 : public SmpScheme {
public:
    BBMgr_SkipMPF_V21(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : SmpScheme(params, bb_mark_offset, kVariant) {}
    ~BBMgr_SkipMPF_V21() override { DebugPrint("BBMgr_SkipMPF_V21: dtor\n"); }

    void Initialize() override {
        m_spec_start = Setting("SWP: Special Range Start Block").value_or(kDefaultRangeStart);
        m_spec_end = Setting("SWP: Special Range End Block").value_or(kDefaultRangeEnd);
        if ((m_spec_end - m_spec_start + 1) % 2 != 0)
            Raise(ERR_ALG_CONFIG, 202, "The special Range must have even number of blocks!");
        SmpScheme::Initialize();
        KeepOnlyDataOfAscendingPartitions();
        ReadMarkSettings(473);
    }

private:
    bool MapOnSocket(uint32_t socket, uint32_t index) override {
        const BadBlockList bad = m_bad_blk_list[socket];
        const Partition& partition = m_partitions[index];
        CheckOnSocket(socket, index, bad);
        for (uint32_t block = partition.start, physical = block; block <= partition.end;) {
            const uint32_t run = IsPaired(partition, block) ? 2 : 1;
            while (CountListed(bad, physical, physical + run - 1) > 0) physical += run;
            for (uint32_t k = 0; k < run; ++k) PlaceBlock(socket, partition, block++, physical++);
        }
        return ReportIfDataOverruns(socket, index);
    }

    // Only a partition that holds the whole range has pairs.
    bool IsPaired(const Partition& partition, uint32_t block) const {
        return partition.start <= m_spec_start && m_spec_end <= partition.end && block >= m_spec_start &&
               block <= m_spec_end;
    }

    // One bad block can cost two, so counting them is not enough. Answers like ReportSocket.
    bool ReportIfDataOverruns(uint32_t socket, uint32_t index) const {
        const Partition& partition = m_partitions[index];
        return TakesPart(socket) && partition.length > 0 &&
               m_blk_map.Get(socket, partition.DataEnd() - 1) > partition.end &&
               ReportSocket(socket, "Not enough blocks in partition %d on DUT%d \n", index,
                            OperatorNumber(socket));
    }

    uint32_t m_spec_start = 0;
    uint32_t m_spec_end = 0;  // the last block
};

const RegisterScheme<BBMgr_SkipMPF_V21, 0xD7> registration("Skip with Partition V21 style");

}  // namespace
