// Up to 16 partitions in any order, bad blocks skipped inside each. Exactly the partitions' data
// blocks are programmed, whatever the host had selected.
#pragma once

#include "bbm/partition/PartitionScheme.h"

class BBMgr_GenericMPF : public PartitionScheme<BBMgr_Qualcomm> {
public:
    BBMgr_GenericMPF(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset);
    ~BBMgr_GenericMPF() override;

    void Initialize() override;
    bool HasSpecialBBmark() override { return m_page_size <= 512; }

private:
    void CheckPartition(const Partition& partition, uint32_t number) const;
};
