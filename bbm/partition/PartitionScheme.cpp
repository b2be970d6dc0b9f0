#include "bbm/partition/PartitionScheme.h"

#include "bbm/HostServices.h"

template <class Base>
void PartitionScheme<Base>::Initialize() {
    Base::Initialize();
    m_blk_map = BlockMaps(this->m_dev_blocks);
}

template <class Base>
bool PartitionScheme<Base>::BadBlocksReadNotify() {
    CheckImageHoldsData();
    if (Base::BadBlocksReadNotify() || MapBlocks()) return true;
    // A partition may start inside another's reserve, where bad blocks can push the data.
    return this->RefuseMisplacedSockets(
        [&](uint32_t socket, uint32_t logical) { return PlaceToCheck(socket, logical); });
}

// The scheme has chosen its partitions and blocks by now, and nothing is erased yet.
template <class Base>
void PartitionScheme<Base>::CheckImageHoldsData() const {
    for (uint32_t block = this->m_img_blocks; block < this->m_dev_blocks; ++block) {
        if (!IsSelected(block) || !IsDataBlock(m_partitions, block) || !TakesImagePages(block)) continue;
        Raise(ERR_ALG_CONFIG, __LINE__,
              "Image block %u lies in a partition, but the image has only %u blocks: the partitions must end "
              "within the image",
              block, this->m_img_blocks);
    }
}

template <class Base>
bool PartitionScheme<Base>::MapBlocks() {
    m_blk_map.Clear();
    bool refused = false;
    for (const uint32_t socket : kSockets) {
        for (uint32_t index = 0; index < m_partitions.size(); ++index) {
            if (m_partitions[index].IsPartitionUsed()) refused |= MapOnSocket(socket, index);
        }
    }
    return refused;
}

template <class Base>
bool PartitionScheme<Base>::MapOnSocket(uint32_t socket, uint32_t index) {
    const BadBlockList bad = this->m_bad_blk_list[socket];
    const Partition& partition = m_partitions[index];
    CheckOnSocket(socket, index, bad);
    for (uint32_t block = partition.start; block <= partition.end; ++block)
        PlaceBlock(socket, partition, block, SkipUp(bad, block, partition.start));
    return false;
}

template <class Base>
void PartitionScheme<Base>::CheckOnSocket(uint32_t socket, uint32_t index, BadBlockList bad) const {
    ReportIfReserveTooSmall(socket, bad, m_partitions[index], index, m_map_rules.socket_word);
    ReportOwnRules(socket, bad);
    AssertMappable(m_partitions[index], this->m_dev_blocks, m_map_rules.assertions);
}

template <class Base>
void PartitionScheme<Base>::PlaceBlock(uint32_t socket, const Partition& partition, uint32_t block,
                                       uint32_t physical) {
    if (!partition.HoldsData(block)) {
        // In whatever order the partitions come, a reserve never moves another partition's data.
        if (IsDataBlock(m_partitions, block)) return;
        if (m_map_rules.confine_reserve && physical > partition.end) physical = kNoBlock;
    }
    const uint64_t logical = uint64_t{block} + m_data_offset_blks;
    if (logical < this->m_dev_blocks) m_blk_map.Set(socket, logical, physical);
}

template class PartitionScheme<BBMgr_Skip>;
template class PartitionScheme<BBMgr_Qualcomm>;
