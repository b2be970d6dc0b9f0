#include "bbm/partition/QmpOffsetScheme.h"

#include "bbm/HostServices.h"
#include "bbm/partition/PartitionMarks.h"

namespace {

constexpr uint32_t kLineStep = 3;

}  // namespace

void QmpOffsetScheme::Initialize() {
    PartitionScheme::Initialize();
    const uint32_t count = RequiredSetting("QMP Max Partitions", m_variant.missing_count);
    if (count == 0)
        Raise(ERR_ALG_CONFIG, m_variant.no_partitions, "Image Error: Number of Partitions set to 0.");
    ReadDataOffset();
    ReadPartitions(count);

    for (uint32_t logical = 0; logical < m_dev_blocks; ++logical) {
        if (!StaysSelected(logical)) DeselectBlocks(logical, logical + 1);
    }
    Host().BlockSelApply();
    ReadMarkPosition();
}

void QmpOffsetScheme::ReadDataOffset() {
    const uint32_t offset = RequiredSetting("QMP Data Offset", m_variant.missing_offset);
    const uint32_t block_words = m_pages_per_blk * m_page_words;
    if (offset % block_words != 0) {
        Raise(ERR_ALG_CONFIG, m_variant.uneven_offset,
              "This algorithm only supports data beginning at a block offset.");
    }
    m_data_offset_blks = offset / block_words;
}

// However large the count, the first missing setting ends the loop.
void QmpOffsetScheme::ReadPartitions(uint32_t count) {
    m_partitions.clear();
    for (uint32_t number = 0; number < count; ++number) {
        m_partitions.push_back(ReadPartition("QMP", number, m_variant.missing_setting, kLineStep));
        CheckPartitionEnd(m_partitions.back(), m_dev_blocks, m_variant.end_too_high);
    }
    for (uint32_t number = 0; number < count; ++number) CheckDataInReach(m_partitions[number], number);
}

// No more image blocks are programmed than the device has blocks, the leading area included.
void QmpOffsetScheme::CheckDataInReach(const Partition& partition, uint32_t number) const {
    if (!partition.IsPartitionUsed() || partition.length == 0) return;
    CheckPartitionFits(partition, number, m_dev_blocks);
    if (m_data_offset_blks <= m_dev_blocks - partition.DataEnd()) return;
    Raise(ERR_ALG_CONFIG, __LINE__,
          "QMP Data Offset is %u blocks; the data of partition %u allows at most %u", m_data_offset_blks,
          number, m_dev_blocks - partition.DataEnd());
}

// The settings are signed here, and an unused partition counts as one that starts at block -1: its
// Length keeps blocks selected, reserves among them.
bool QmpOffsetScheme::StaysSelected(uint32_t logical) const {
    const int64_t block = int64_t{logical} - m_data_offset_blks;
    return block >= 0 && std::ranges::any_of(m_partitions, [&](const Partition& partition) {
               const int64_t start = static_cast<int32_t>(partition.start);
               return block >= start && block < start + static_cast<int32_t>(partition.length);
           });
}

void QmpOffsetScheme::ReadMarkPosition() {
    partition_marks::CheckBusWidth(m_dev_word_size, m_variant.unknown_width);
    const uint32_t factory =
        m_dev_word_size == 1 && m_page_size == 512 ? partition_marks::kSmallPagePosition : 0;
    const uint32_t setting = Setting("BB Mark position").value_or(factory);
    const uint32_t position = m_variant.mark_position_in_bytes ? setting / m_dev_word_size : setting;
    m_bbmark_codes =
        partition_marks::Padded(partition_marks::AllOf({factory, position}, m_dev_word_size, m_spare_size));
}
