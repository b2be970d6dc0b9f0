// The plain form of the 16 ascending partitions, with the bad-block mark taken from the settings.
#pragma once

#include "bbm/partition/QmpScheme.h"

class BBMgr_QualcommMPF : public QmpScheme {
public:
    BBMgr_QualcommMPF(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset);
    ~BBMgr_QualcommMPF() override;

private:
    uint32_t MarkListEntries() const override { return m_spare_sz_bytes; }
};
