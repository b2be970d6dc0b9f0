// Up to 16 partitions in ascending order, given in blocks. The blocks between their data leave the
// program list; the data blocks stay as the host has them.
#pragma once

#include "bbm/partition/PartitionScheme.h"

struct QmpVariant {
    const char* family = "QMP";  // the first word of the settings' names
    ErrorSite missing_setting;   // see ReadPartition
    uint32_t line_step = 1;
    ErrorSite end_too_high;
    ErrorSite unknown_width;
    PartitionMapRules map;
    bool keeps_last_tail = false;  // what lies behind partition 16's data stays selected
    bool applies_selection = true;
};

class QmpScheme : public PartitionScheme<BBMgr_Qualcomm> {
public:
    void Initialize() override;

protected:
    QmpScheme(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset, const QmpVariant& variant)
        : PartitionScheme(params, bb_mark_offset, variant.map), m_variant(variant) {}

    // Settings of a scheme's own that depend on the partitions; read before the selection changes.
    virtual void ReadPartitionExtras() {}
    // The list from the mark settings, unless a scheme has its own.
    virtual BBmark_code_list BuildMarkCodes() const;
    virtual uint32_t MarkListEntries() const;

private:
    void ReadPartitions();
    void DeselectGaps() const;

    QmpVariant m_variant;
};
