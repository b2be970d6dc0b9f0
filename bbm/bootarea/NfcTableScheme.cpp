#include "bbm/bootarea/NfcTableScheme.h"

#include <algorithm>

#include "bbm/Bbt2BitPage.h"
#include "bbm/HostServices.h"
#include "bbm/bootarea/LayoutLimits.h"

using namespace layout_limits;

namespace {

constexpr PerSocket<uint32_t> kInOperatorOrder{3, 2, 1, 0};
constexpr uint32_t kSmallPageBytes = 512;
constexpr uint32_t kMixedDevicesAddress = 0x4242;
constexpr uint16_t kTablePartitionData = 0x4444;

// Behind the letters of a signature.
constexpr Be16 kVersionField{4};
constexpr uint32_t kVersionValue = Bbt2BitPage::kVersion << 8 | kErased;

}  // namespace

// Initialize

void NfcTableScheme::AllocateBuffers(const OutOfMemory& failure) {
    RequireAtLeast("The number of blocks", m_dev_blocks, kSearchedBlocks);
    RequireAtLeast("The number of image blocks", m_img_blocks, m_dev_blocks);
    RequireAtLeast("The number of spare bytes", m_spare_sz_bytes, kChunkSpareBytes);
    m_bbt_page = SocketPages(m_page_sz_bytes, 1, failure);
    m_bbt_bad = {m_dev_blocks, 0, failure};
    m_blk_map = BlockMaps(m_dev_blocks, failure);
}

void NfcTableScheme::ReadPartitions() {
    for (uint32_t number = 1; number <= kNumQmpPartitions; ++number) {
        const Partition partition = ReadPartition("QMP", number, __LINE__);
        CheckPartitionEnd(partition, m_dev_blocks, __LINE__);
        CheckPartition(partition, m_partitions.empty() ? nullptr : &m_partitions.back());
        m_partitions.push_back(partition);
    }
    while (!m_partitions.empty() && !m_partitions.back().IsPartitionUsed()) m_partitions.pop_back();
}

void NfcTableScheme::Select(const Partitions& selection) {
    SelectOnlyData(selection, m_dev_blocks);
    Host().BlockSelApply();
    for (uint32_t block = 0; block < m_dev_blocks; ++block) m_selected.push_back(IsSelected(block));
    if (HasTablePartition() && m_selected[LastBlock()])
        RequireAtMost("The End of the last partition", m_partitions.back().end, LastBlock());
}

void NfcTableScheme::BuildMarkCodes() {
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        Raise(ERR_ALG_CONFIG, __LINE__, "device data width specified nither 16 nor 8!?");
    const uint32_t mark = m_mainarea_sz_bytes == kSmallPageBytes ? 5 : 0;
    // A 16-bit device has word 0 in any case.
    m_bbmark_codes =
        MarkCodesFromSettings(m_dev_word_size, m_spare_size, {mark, m_dev_word_size == 2 ? 0 : mark});
}

// Placement

SocketBlocks NfcTableScheme::BlockNumTranslate(uint32_t logical) {
    if (logical > LastBlock()) Raise(ERR_ALG_INTERNAL, __LINE__, "Wrong Block # Passed In");
    return m_blk_map.Translate(logical);
}

uint32_t NfcTableScheme::GetPreProgBlock(uint32_t /*index*/, SocketBlocks& phys) {
    phys = BlockNumTranslate(LastBlock());
    Post("%sPreProgram (BB-table) Block # %d ", PreProgLogPrefix(), LastBlock());
    return LastBlock();
}

bool NfcTableScheme::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    for (const uint32_t socket : kSockets) MapBlocks(socket);
    if (ShouldPostPartitions()) PostPartitions();
    return RefuseMisplacedSockets(
        [&](uint32_t socket, uint32_t logical) { return m_blk_map.Get(socket, logical); },
        [&](uint32_t logical) -> bool { return m_selected[logical]; });
}

// The host's answers to these reports are not used.
void NfcTableScheme::MapBlocks(uint32_t socket) {
    for (uint32_t block = 0; block < m_dev_blocks; ++block) m_blk_map.Set(socket, block, block);
    for (uint32_t index = 0; index < m_partitions.size(); ++index) {
        const Partition& partition = m_partitions[index];
        if (!partition.IsPartitionUsed()) continue;
        ReportIfReserveTooSmall(socket, m_bad_blk_list[socket], partition, index);
        if (HasTablePartition() && index + 1 == m_partitions.size()) return MapTableBlock(socket, index);
        AssertMappable(partition, m_dev_blocks, __LINE__);
        MapPartition(m_blk_map, socket, m_bad_blk_list[socket], partition);
    }
}

void NfcTableScheme::MapTableBlock(uint32_t socket, uint32_t index) {
    const Partition& partition = m_partitions[index];
    BadBlockList bad = m_bad_blk_list[socket];
    if (static_cast<int32_t>(partition.end) <= static_cast<int32_t>(partition.start)) {
        const uint32_t count = CountListed(bad, partition.start, partition.end);
        ReportSocket(socket, {.address = count, .data = kTablePartitionData},
                     "Too many bad (%d) blocks in partition %d on DUT%d", count, index,
                     OperatorNumber(socket));
        return;
    }
    // Only the socket's very highest bad blocks are stepped over.
    uint32_t physical = partition.end;
    for (; !bad.empty() && bad.back().blk == physical; bad = bad.first(bad.size() - 1)) --physical;
    m_blk_map.Set(socket, LastBlock(), physical);
    if (physical != LastBlock())
        Post("Mapped socket: %d  BB/PP-table blocks to: %d ", OperatorNumber(socket), physical);
}

void NfcTableScheme::PostPartitions() const {
    for (const uint32_t socket : kInOperatorOrder) {
        if (!TakesPart(socket)) continue;
        for (uint32_t index = 0; index < m_partitions.size(); ++index) PrintPartitionTable(socket, index);
    }
    for (const uint32_t socket : kInOperatorOrder) PrintMappedBlocks(socket);
}

void NfcTableScheme::PrintPartitionTable(uint32_t socket, uint32_t index) const {
    if (index == 0) Post("Skt P StartB EndB Size BB");
    const Partition& partition = m_partitions[index];
    if (!partition.IsPartitionUsed()) return;
    Post("%3X %1X %4d %4d %4d %4d", OperatorNumber(socket), index, partition.start, partition.end,
         partition.length, CountListed(m_bad_blk_list[socket], partition.start, partition.end));
}

void NfcTableScheme::PrintMappedBlocks(uint32_t socket) const {
    for (const BadBlkTable& entry : m_bad_blk_list[socket])
        Post("SKT:%d, Blocks mapped %d --> %d", OperatorNumber(socket), entry.blk,
             m_blk_map.Get(socket, entry.blk));
}

// Signatures

void NfcTableScheme::PutSignature(Bytes page, uint32_t offset, std::string_view letters) {
    PutText(page, offset, letters);
    kVersionField.Put(page.subspan(offset), kVersionValue);
}

bool NfcTableScheme::HasMainSignature(ConstBytes page, uint32_t offset) {
    return HasText(page, offset, Bbt2BitPage::kMainSignature) &&
           kVersionField.Get(page.subspan(offset)) == kVersionValue;
}

// Reading old tables

void NfcTableScheme::BB_InitialHandleBBMark() {
    m_bbt_found = 0;
    m_bbt_bad.Fill(0);
}

BadBlockMgr::PageAddress NfcTableScheme::BB_TableQueryPage(uint32_t i) {
    return {.blk = i < kSearchedBlocks ? SearchedBlock(i) : kNoBlock, .page = 0};
}

// All blocks are searched, and the bad blocks of all main tables in them add up.
bool NfcTableScheme::BB_TableAnalyzeResult(uint32_t i, const TablePages& data) {
    StartSearch(i);
    if (i >= kSearchedBlocks) return false;
    for (const uint32_t socket : kSockets) {
        if (!TakesPart(socket)) continue;
        const Bytes page = m_bbt_page.Page(socket);
        Flexmemcpy(page, data[socket], m_page_size + m_spare_size, m_data_width);
        BBMgr_SwapEndian(page);
        if (IsMainTable(page, socket, i)) ReadOldTable(page, socket, i);
    }
    return true;
}

void NfcTableScheme::Flexmemcpy(Bytes dst, std::span<const uint16_t> src, uint32_t units, uint32_t bits) {
    if (bits != 8 && bits != 16) Raise(ERR_ALG_CONFIG, __LINE__, "Flexmemcpy Error\n");
    BBTable_Flexmemcpy(dst, src, units, bits);
}

void NfcTableScheme::ReadOldTable(ConstBytes page, uint32_t socket, uint32_t i) {
    using Bbt2BitPage::kBlocksPerByte;
    const uint32_t blocks = std::min(m_dev_blocks, m_mainarea_sz_bytes * kBlocksPerByte);
    for (uint32_t block = 0; block < blocks; ++block) {
        const ConstBytes byte = ConstSlice(page, TableByteOffset(block / kBlocksPerByte), 1);
        if (Bbt2BitPage::Entry(byte, block % kBlocksPerByte) != Bbt2BitPage::kBad) continue;
        if (block == SearchedBlock(i)) {
            OnTableMarksItsOwnBlock(socket, i);
        } else {
            m_bbt_bad[block] |= SocketBit(socket);
        }
    }
    m_bbt_found |= SocketBit(socket);
    m_bbt_found_idx = i;
}

// A fresh device among programmed ones would pass for one without bad blocks, and lose its marks.
bool NfcTableScheme::BB_GetBadBlockInfo(Bytes table) {
    if (table.empty() || m_bbt_found == 0) return false;
    for (const uint32_t socket : kSockets) {
        if (!TakesPart(socket) || HasSocket(m_bbt_found, socket)) continue;
        ReportSocket(socket, {.address = kMixedDevicesAddress}, "Fresh and Reprogram devices are mixed %x",
                     m_bbt_found_idx);
    }
    PutBytes(table, 0, m_bbt_bad);
    return true;
}

void NfcTableScheme::PostSignatureFound(uint32_t socket, uint32_t i) const {
    Post("BB-Signature found in device: %d  block: %d  index: %d", OperatorNumber(socket), SearchedBlock(i),
         i);
}

void NfcTableScheme::SwitchTableBlock(bool on, uint32_t socket, uint32_t i) {
    Post("BBmark found: s:%d b:%d i:%d, %s Erase & Program for BBTABLE block.", OperatorNumber(socket),
         SearchedBlock(i), i, on ? "Enabling" : "Disabling");
    Host().BlockSelSet(BLOCK_SEL_ERASE, LastBlock(), on);
    Host().BlockSelSet(BLOCK_SEL_PROG, LastBlock(), on);
    Host().BlockSelApply();
    if (on) m_selected[LastBlock()] = true;
}
