#include "bbm/partition/BBMgr_GenericMPF.h"

#include "bbm/SchemeRegistry.h"

BBMgr_GenericMPF::~BBMgr_GenericMPF() {
    DebugPrint("BBMgr_GenericMPF: dtor\n");
}

void BBMgr_GenericMPF::Initialize() {
    BadBlockMgr::Initialize();
    m_partitions = ReadQmpPartitions(m_dev_blocks, 176, 183);
    for (uint32_t n = 0; n < m_partitions.size(); ++n) CheckPartition(m_partitions[n], n + 1);
    SelectOnlyData(m_partitions, m_dev_blocks);
    m_blk_map = BlockMaps(m_dev_blocks);

    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        Raise(ERR_ALG_CONFIG, 249, "device data width specified niether 16 nor 8!?");
    m_bbmark_codes = MarkCodesAt(WholeWordAndCode(m_dev_word_size), {0, 5});
}

void BBMgr_GenericMPF::CheckPartition(const Partition& partition, uint32_t number) const {
    if (!partition.IsPartitionUsed()) return;
    if (partition.start > m_dev_blocks)
        Raise(ERR_ALG_CONFIG, 202, "Partition Start Address is invalid value.");
    if (partition.length > m_dev_blocks - partition.start)
        Raise(ERR_ALG_CONFIG, 204, "Partition Length is invalid value.");
    if (partition.length > 0) CheckPartitionFits(partition, number, m_dev_blocks);
}

bool BBMgr_GenericMPF::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    MapPartitions(m_blk_map, m_bad_blk_list, m_partitions, m_dev_blocks, 410);
    // A partition may start inside another's reserve, where bad blocks can push the data.
    return RefuseMisplacedSockets(
        [&](uint32_t socket, uint32_t logical) { return PlaceToCheck(socket, logical); });
}

static const RegisterScheme<BBMgr_GenericMPF, 0x74> registration("Generic Multiple Partition");
