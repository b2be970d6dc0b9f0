// What the two partition schemes with a table in the last block share. Bad blocks are skipped inside each
// partition, except in the table partition: there only the last block of the device moves, downward. That
// block is programmed before all others. With "bad block detection" the bad blocks of devices that were
// programmed before come from their tables, since the controller's chunks have covered the factory marks.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/Partitions.h"

class NfcTableScheme : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    using BBMgr_Qualcomm::BlockNumTranslate;

    SocketBlocks BlockNumTranslate(uint32_t logical) override;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return true; }
    const BBmark_code_list* GetSpecialBBmark() override { return &m_bbmark_codes; }
    uint32_t GetNumBlocksPreProg() override { return 1; }
    uint32_t GetPreProgBlock(uint32_t index, SocketBlocks& phys) override;

    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    void BB_InitialHandleBBMark() override;
    PageAddress BB_TableQueryPage(uint32_t i) override;
    bool BB_TableAnalyzeResult(uint32_t i, const TablePages& data) override;
    uint32_t BB_TableGetNumPages() override { return kSearchedBlocks; }
    bool BB_GetBadBlockInfo(Bytes table) override;

protected:
    static constexpr const char* kDebugSetting = "Debug Messages in Eventlog";
    static constexpr uint32_t kSearchedBlocks = 4;

    // The steps of Initialize, in their order.
    void AllocateBuffers(const OutOfMemory& failure);
    void ReadPartitions();
    // Exactly the data blocks of `selection` are programmed.
    void Select(const Partitions& selection);
    void BuildMarkCodes();

    uint32_t LastBlock() const { return m_dev_blocks - 1; }
    uint32_t SearchedBlock(uint32_t i) const { return m_dev_blocks - kSearchedBlocks + i; }

    // A signature is its four letters, the version and 0xFF.
    static void PutSignature(Bytes page, uint32_t offset, std::string_view letters);
    static bool HasMainSignature(ConstBytes page, uint32_t offset);

    void PostSignatureFound(uint32_t socket, uint32_t i) const;
    // Puts the last block into both of the host's lists, or takes it out.
    void SwitchTableBlock(bool on, uint32_t socket, uint32_t i);

    // Where the two schemes differ

    // `previous` is null for the first entry.
    virtual void CheckPartition(const Partition& partition, const Partition* previous) const = 0;
    // Whether the last partition in use is the table partition.
    virtual bool HasTablePartition() const = 0;
    virtual bool ShouldPostPartitions() = 0;
    // What the event log's line about the pre-programmed block starts with.
    virtual const char* PreProgLogPrefix() const = 0;
    // Reading old tables: `i` counts the searched blocks, and `page` is in 8-bit order.
    virtual void StartSearch(uint32_t i) = 0;
    virtual bool IsMainTable(ConstBytes page, uint32_t socket, uint32_t i) const = 0;
    virtual uint32_t TableByteOffset(uint32_t index) const = 0;
    virtual void OnTableMarksItsOwnBlock(uint32_t socket, uint32_t i) = 0;

    Partitions m_partitions;  // up to the last one in use
    SocketPages m_bbt_page;   // also the work buffer while old tables are read

private:
    void MapBlocks(uint32_t socket);
    void MapTableBlock(uint32_t socket, uint32_t index);
    void PostPartitions() const;
    void PrintPartitionTable(uint32_t socket, uint32_t index) const;
    void PrintMappedBlocks(uint32_t socket) const;
    void ReadOldTable(ConstBytes page, uint32_t socket, uint32_t i);
    // The page as read in 16-bit units: two bytes of each on a 16-bit bus, the low one on an 8-bit bus.
    void Flexmemcpy(Bytes dst, std::span<const uint16_t> src, uint32_t units, uint32_t bits);

    BBmark_code_list m_bbmark_codes;
    BlockMaps m_blk_map;
    // The program list as this scheme made it. The host's is no guide at power-up: it still lacks the
    // block that was pre-programmed on the last set of devices.
    std::vector<bool> m_selected;
    HostBuffer<uint8_t> m_bbt_bad;  // a per-block table
    uint32_t m_bbt_found_idx = 0;
    SocketMask m_bbt_found = 0;
};
