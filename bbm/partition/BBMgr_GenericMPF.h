// Up to 16 partitions in any order, bad blocks skipped inside each. Exactly the partitions' data
// blocks are programmed, whatever the host had selected.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/Partitions.h"

class BBMgr_GenericMPF : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    using BBMgr_Qualcomm::BlockNumTranslate;
    ~BBMgr_GenericMPF() override;

    void Initialize() override;
    SocketBlocks BlockNumTranslate(uint32_t logical) override { return m_blk_map.Translate(logical); }
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return m_page_size <= 512; }
    const BBmark_code_list* GetSpecialBBmark() override { return &m_bbmark_codes; }

protected:
    // What the last check of the maps looks at; kNoBlock for a block that has a check of its own.
    virtual uint32_t PlaceToCheck(uint32_t socket, uint32_t logical) {
        return BlockNumTranslate(logical)[socket];
    }

private:
    void CheckPartition(const Partition& partition, uint32_t number) const;

    Partitions m_partitions;
    BlockMaps m_blk_map;
    BBmark_code_list m_bbmark_codes;
};
