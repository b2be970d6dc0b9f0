// What most partition schemes have in common: at power-up each socket gets a map in which bad blocks
// are skipped inside every partition. A scheme's Initialize calls this one, fills m_partitions and
// changes the block selection.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/Partitions.h"

struct PartitionMapRules {
    ErrorSite assertions;             // see AssertMappable
    const char* socket_word = "DUT";  // see ReportIfReserveTooSmall
    // For schemes that program a reserve: what bad blocks push out of the partition is left out.
    bool confine_reserve = false;
};

// `Base` is BBMgr_Skip or BBMgr_Qualcomm.
template <class Base>
class PartitionScheme : public Base {
public:
    using Base::BlockNumTranslate;

    void Initialize() override;
    SocketBlocks BlockNumTranslate(uint32_t logical) override { return m_blk_map.Translate(logical); }
    uint32_t NumBlocksProgGet() override { return this->m_dev_blocks; }
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return !m_bbmark_codes.empty(); }
    const BBmark_code_list* GetSpecialBBmark() override {
        return m_bbmark_codes.empty() ? nullptr : &m_bbmark_codes;
    }

protected:
    PartitionScheme(const BadBlockMgr::BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset,
                    const PartitionMapRules& rules)
        : Base(params, bb_mark_offset), m_map_rules(rules) {}

    // Checks and maps one used partition. True stops the power-up.
    virtual bool MapOnSocket(uint32_t socket, uint32_t index);
    // What the placement check takes for a block's place; kNoBlock exempts the block.
    virtual uint32_t PlaceToCheck(uint32_t socket, uint32_t logical) {
        return BlockNumTranslate(logical)[socket];
    }
    // Whether programming the block takes pages of the image.
    virtual bool TakesImagePages(uint32_t /*logical*/) const { return true; }
    // Reports a socket whose bad blocks the reserve cannot absorb, then one that breaks the scheme's
    // own rules, and asserts that the partition can be mapped. The host's answers are not used.
    void CheckOnSocket(uint32_t socket, uint32_t index, BadBlockList bad) const;
    virtual void ReportOwnRules(uint32_t /*socket*/, BadBlockList /*bad*/) const {}
    // Enters where one of the partition's blocks goes. `block` is its place on a flawless device.
    void PlaceBlock(uint32_t socket, const Partition& partition, uint32_t block, uint32_t physical);

    Partitions m_partitions;
    uint32_t m_data_offset_blks = 0;  // image blocks in front of the one that is meant for block 0
    BlockMaps m_blk_map;
    BBmark_code_list m_bbmark_codes;  // empty: the factory mark

private:
    void CheckImageHoldsData() const;
    bool MapBlocks();

    PartitionMapRules m_map_rules;
};

extern template class PartitionScheme<BBMgr_Skip>;
extern template class PartitionScheme<BBMgr_Qualcomm>;
