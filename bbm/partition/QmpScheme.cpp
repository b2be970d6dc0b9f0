#include "bbm/partition/QmpScheme.h"

#include "bbm/HostServices.h"
#include "bbm/partition/PartitionMarks.h"

void QmpScheme::Initialize() {
    PartitionScheme::Initialize();
    ReadPartitions();
    ReadPartitionExtras();
    DeselectGaps();
    partition_marks::CheckBusWidth(m_dev_word_size, m_variant.unknown_width);
    m_bbmark_codes = BuildMarkCodes();
}

void QmpScheme::ReadPartitions() {
    m_partitions.clear();
    for (uint32_t number = 1; number <= kNumQmpPartitions; ++number) {
        m_partitions.push_back(
            ReadPartition(m_variant.family, number, m_variant.missing_setting, m_variant.line_step));
        CheckPartitionEnd(m_partitions.back(), m_dev_blocks, m_variant.end_too_high);
    }
    CheckPartitionsAscend(m_partitions, m_dev_blocks);
}

// Each partition takes out the gap in front of it; that of the first unused one reaches to the
// device's end.
void QmpScheme::DeselectGaps() const {
    if (m_partitions.back().IsPartitionUsed() && !m_variant.keeps_last_tail)
        DeselectBlocks(m_partitions.back().DataEnd(), m_dev_blocks);
    for (uint32_t n = m_partitions.size(); n-- > 0;) {
        if (n == 0 || m_partitions[n - 1].IsPartitionUsed()) {
            DeselectBlocks(n == 0 ? 0 : m_partitions[n - 1].DataEnd(),
                           std::min(m_partitions[n].start, m_dev_blocks));
        }
        if (m_variant.applies_selection) Host().BlockSelApply();
    }
}

BBmark_code_list QmpScheme::BuildMarkCodes() const {
    return partition_marks::Padded(
        partition_marks::FromSettings(m_mainarea_sz_bytes, m_dev_word_size, m_spare_size), MarkListEntries());
}

uint32_t QmpScheme::MarkListEntries() const {
    return partition_marks::kUsualEntries;
}
