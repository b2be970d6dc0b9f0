// "SMP Partition Number" partitions whose settings count pages. Initialize only reads them; a scheme
// goes on with the checks and the selection that suit it.
#pragma once

#include "bbm/partition/PartitionScheme.h"

struct SmpVariant {
    uint32_t capacity;
    ErrorSite missing_count;
    ErrorSite missing_setting;  // see ReadPartition
    ErrorSite end_too_high;
    PartitionMapRules map;
};

class SmpScheme : public PartitionScheme<BBMgr_Skip> {
public:
    void Initialize() override;

protected:
    SmpScheme(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset, const SmpVariant& variant)
        : PartitionScheme(params, bb_mark_offset, variant.map), m_variant(variant) {}

    void CheckPartitionsFit() const;
    // Those from the second on may come in any order, but must not overlap each other or the blocks
    // from `first` up to but excluding `end`, which are the first partition's.
    void CheckLaterPartitionsApart(uint32_t first, uint32_t end) const;

    void DeselectReserve(const Partition& partition) const;
    // Those from the second partition on; then applies the selection.
    void DeselectLaterReserves() const;
    // Checks the partitions, deselects all but their data and applies the selection.
    void KeepOnlyDataOfAscendingPartitions() const;

    void ReadMarkSettings(ErrorSite unknown_width);

private:
    SmpVariant m_variant;
};
