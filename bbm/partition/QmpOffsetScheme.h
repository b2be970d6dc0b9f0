// "QMP Max Partitions" partitions in any order, numbered from 0 and given in blocks. The image begins
// with "QMP Data Offset" bus words that are not programmed; behind them it mirrors a flawless device.
#pragma once

#include "bbm/partition/PartitionScheme.h"

struct QmpOffsetVariant {
    ErrorSite missing_count;
    ErrorSite no_partitions;
    ErrorSite missing_offset;
    ErrorSite uneven_offset;
    ErrorSite missing_setting;  // of a Start; End and Length follow, three lines apart
    ErrorSite end_too_high;
    ErrorSite unknown_width;
    ErrorSite assertions;
    bool mark_position_in_bytes;  // else "BB Mark position" counts bus words
};

class QmpOffsetScheme : public PartitionScheme<BBMgr_Qualcomm> {
public:
    void Initialize() override;

protected:
    QmpOffsetScheme(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset, const QmpOffsetVariant& variant)
        : PartitionScheme(params, bb_mark_offset,
                          {.assertions = variant.assertions, .confine_reserve = true}),
          m_variant(variant) {}

private:
    void ReadDataOffset();
    void ReadPartitions(uint32_t count);
    void CheckDataInReach(const Partition& partition, uint32_t number) const;
    bool StaysSelected(uint32_t logical) const;
    void ReadMarkPosition();

    QmpOffsetVariant m_variant;
};
