// Any number of partitions behind a leading area of the image. Partition 0 is read at fixed addresses,
// so it goes block for block and a bad block's data is dropped; the others skip. Block 7 must be good.
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/QmpOffsetScheme.h"

namespace {

constexpr QmpOffsetVariant kVariant{.missing_count = 201,
                                    .no_partitions = 203,
                                    .missing_offset = 205,
                                    .uneven_offset = 220,
                                    .missing_setting = 233,
                                    .end_too_high = 244,
                                    .unknown_width = 321,
                                    .assertions = 512,
                                    .mark_position_in_bytes = false};

constexpr uint32_t kNeededBlock = 7;

class BBMgr_NC_L300_04 : public QmpOffsetScheme {
public:
    BBMgr_NC_L300_04(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : QmpOffsetScheme(params, bb_mark_offset, kVariant) {}
    ~BBMgr_NC_L300_04() override { DebugPrint("BBMgr_NC_L300_04: dtor\n"); }

private:
    bool MapOnSocket(uint32_t socket, uint32_t index) override {
        if (index != 0) return QmpOffsetScheme::MapOnSocket(socket, index);
        MapBlockForBlock(socket, m_partitions[0]);
        return false;
    }

    // Block 7 is tested, and reported, once for each partition but the first.
    void ReportOwnRules(uint32_t socket, BadBlockList bad) const override {
        if (IsListed(bad, kNeededBlock))
            ReportSocket(socket, "Block#7 is bad on DUT%d \n", OperatorNumber(socket));
    }

    void MapBlockForBlock(uint32_t socket, const Partition& partition) {
        for (uint32_t block = partition.start; block <= partition.end && block < m_dev_blocks; ++block)
            PlaceBlock(socket, partition, block, IsListed(m_bad_blk_list[socket], block) ? kNoBlock : block);
    }
};

const RegisterScheme<BBMgr_NC_L300_04, 0xB6> registration("NComputing L300 0.4");

}  // namespace
