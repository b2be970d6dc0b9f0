#include "bbm/partition/SmpScheme.h"

#include "bbm/HostServices.h"
#include "bbm/partition/PartitionMarks.h"

namespace {

// `end` is the first block behind those of partition `other`.
void CheckApart(const Partition& partition, uint32_t number, uint32_t other, uint32_t first, uint32_t end) {
    if (std::max(partition.start, first) >= std::min(partition.end + 1, end)) return;
    Raise(ERR_ALG_CONFIG, __LINE__,
          "Partition %u, blocks %u to %u, must lie outside blocks %u to %u, which partition %u takes", number,
          partition.start, partition.end, first, end - 1, other);
}

}  // namespace

void SmpScheme::Initialize() {
    PartitionScheme::Initialize();
    const uint32_t count = RequiredSetting("SMP Partition Number", m_variant.missing_count);
    if (count > m_variant.capacity)
        Raise(ERR_ALG_CONFIG, __LINE__, "SMP Partition Number is %u; at most %u fit", count,
              m_variant.capacity);

    m_partitions.clear();
    for (uint32_t number = 1; number <= count; ++number) {
        m_partitions.push_back(
            InBlocks(ReadPartition("SMP", number, m_variant.missing_setting), m_pages_per_blk));
        CheckPartitionEnd(m_partitions.back(), m_dev_blocks, m_variant.end_too_high);
    }
}

void SmpScheme::CheckPartitionsFit() const {
    for (uint32_t n = 0; n < m_partitions.size(); ++n)
        CheckPartitionFits(m_partitions[n], n + 1, m_dev_blocks);
}

void SmpScheme::CheckLaterPartitionsApart(uint32_t first, uint32_t end) const {
    for (uint32_t n = 1; n < m_partitions.size(); ++n) {
        CheckApart(m_partitions[n], n + 1, 1, first, end);
        for (uint32_t k = 1; k < n; ++k)
            CheckApart(m_partitions[n], n + 1, k + 1, m_partitions[k].start, m_partitions[k].end + 1);
    }
}

void SmpScheme::DeselectReserve(const Partition& partition) const {
    DeselectBlocks(partition.DataEnd(), std::min(partition.end + 1, m_dev_blocks));
}

void SmpScheme::DeselectLaterReserves() const {
    for (uint32_t n = 1; n < m_partitions.size(); ++n) DeselectReserve(m_partitions[n]);
    Host().BlockSelApply();
}

void SmpScheme::KeepOnlyDataOfAscendingPartitions() const {
    CheckPartitionsFit();
    for (uint32_t n = 1; n < m_partitions.size(); ++n) {
        if (m_partitions[n].start > m_partitions[n - 1].end) continue;
        Raise(ERR_ALG_CONFIG, __LINE__,
              "Partition %u starts at block %u; it must start above block %u, where the one before it ends",
              n + 1, m_partitions[n].start, m_partitions[n - 1].end);
    }
    DeselectAllButData(m_partitions, m_dev_blocks);
    Host().BlockSelApply();
}

void SmpScheme::ReadMarkSettings(ErrorSite unknown_width) {
    partition_marks::CheckBusWidth(m_dev_word_size, unknown_width);
    m_bbmark_codes = partition_marks::Padded(
        partition_marks::FromSettings(m_mainarea_sz_bytes, m_dev_word_size, m_spare_size));
}
