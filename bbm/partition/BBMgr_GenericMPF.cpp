#include "bbm/partition/BBMgr_GenericMPF.h"

#include "bbm/SchemeRegistry.h"
#include "bbm/partition/PartitionMarks.h"

BBMgr_GenericMPF::BBMgr_GenericMPF(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
    : PartitionScheme(params, bb_mark_offset, {.assertions = 410}) {}

BBMgr_GenericMPF::~BBMgr_GenericMPF() {
    DebugPrint("BBMgr_GenericMPF: dtor\n");
}

void BBMgr_GenericMPF::Initialize() {
    PartitionScheme::Initialize();
    m_partitions = ReadQmpPartitions(m_dev_blocks, 176, 183);
    for (uint32_t n = 0; n < m_partitions.size(); ++n) CheckPartition(m_partitions[n], n + 1);
    SelectOnlyData(m_partitions, m_dev_blocks);

    partition_marks::CheckBusWidth(m_dev_word_size, 249);
    m_bbmark_codes = partition_marks::AllOf({0, 5}, m_dev_word_size, m_spare_size);
}

void BBMgr_GenericMPF::CheckPartition(const Partition& partition, uint32_t number) const {
    if (!partition.IsPartitionUsed()) return;
    if (partition.start > m_dev_blocks)
        Raise(ERR_ALG_CONFIG, 202, "Partition Start Address is invalid value.");
    if (partition.length > m_dev_blocks - partition.start)
        Raise(ERR_ALG_CONFIG, 204, "Partition Length is invalid value.");
    if (partition.length > 0) CheckPartitionFits(partition, number, m_dev_blocks);
}

static const RegisterScheme<BBMgr_GenericMPF, 0x74> registration("Generic Multiple Partition");
