#include "bbm/bootarea/MonahansScheme.h"

#include "bbm/Fields.h"
#include "bbm/bootarea/TableLimits.h"
#include "bbm/ecc/Hamming.h"

namespace {

// The end of block 0: the table, and the pages below it that can be kept erased.
constexpr uint32_t kTableAreaPages = 24;
constexpr uint32_t kMostCodedBytes = 4 * kSectorBytes;
constexpr uint32_t kChipCodeBytes = 8;

}  // namespace

void MonahansScheme::ReadSettings() {
    m_update_ecc = SettingIsOn(m_spec_func_spare_area_type);
    if (m_update_ecc) DebugPrint("Need to Update ECC field\n");
    m_force_ff = Setting("MON: Force filling FF to reserved bad block tables") == 1U;
    ReadNextBlock("MON: Next Block of Reserved Area");
    CheckGeometry();
}

void MonahansScheme::CheckGeometry() const {
    if (m_update_ecc && m_mainarea_sz_bytes > kMostCodedBytes) {
        Raise(ERR_ALG_CONFIG, __LINE__, "The main area has %u bytes; the spare area holds codes for %u",
              m_mainarea_sz_bytes, kMostCodedBytes);
    }
    if (m_force_ff) table_limits::RequirePagesPerBlock(m_pages_per_blk, kTableAreaPages, __LINE__);
}

PageData MonahansScheme::TableBlockPage(uint32_t page, ConstBytes image) {
    const uint32_t pages_above = m_pages_per_blk - 1 - page;
    if (m_force_ff && pages_above > 0 && pages_above < kTableAreaPages) return PageData::None();
    return RelocTableScheme::TableBlockPage(page, image);
}

void MonahansScheme::FillSpare(Bytes page) const {
    if (!m_update_ecc) return;
    for (uint32_t sector = 0; sector < m_mainarea_sz_bytes / kSectorBytes; ++sector)
        ProtectSector(page, sector);
}

void MonahansScheme::PutMonahansCode(Bytes page, uint32_t sector) const {
    PutInSpare(page, CodeOffset(sector), ecc::ECC_Monahans_6BYTE(Sector(page, sector), m_dev_word_size));
}

void MonahansScheme::LeaveRoomForChipCode(Bytes page, uint32_t sector) const {
    const Bytes spare = Slice(page, m_mainarea_sz_bytes + sector * kChunkSpareBytes, kChunkSpareBytes);
    FillBytes(spare.last(kChipCodeBytes), kErased);
}
