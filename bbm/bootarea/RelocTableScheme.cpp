#include "bbm/bootarea/RelocTableScheme.h"

#include "bbm/Fields.h"
#include "bbm/bootarea/TableLimits.h"

namespace {

// The table of a pool of n blocks. A 16-bit device gets it with every pair of bytes exchanged.
//
//   0        'N' 'R'
//   2        number of entries
//   4 + 4j   bad block j, ascending
//   6 + 4j   its replacement; FF FF for a bad block in the pool or above it
//   then     0xFF
//   4 + 4n   the image's own bytes, spare area included
namespace RelocTablePage {

constexpr std::string_view kSignature = "NR";
constexpr Le16 kCount{2};
constexpr Le16 kBadBlock{4};
constexpr Le16 kReplacement{6};
constexpr uint32_t kEntryBytes = 4;
constexpr uint32_t kNotReplaced = 0xFFFF;

constexpr uint32_t SizeFor(uint32_t entries) {
    return kBadBlock.At(entries, kEntryBytes).offset;
}

}  // namespace RelocTablePage

constexpr uint32_t kSpareBytes = 64;

}  // namespace

void RelocTableScheme::InitializeAs(const char* class_name, const char* pool_size_setting) {
    DebugPrint("%s::Initialize () m_dev_word_size = #%dByte\n", class_name, m_dev_word_size);
    BadBlockMgr::Initialize();
    if (m_spare_sz_bytes != kSpareBytes)
        Raise(ERR_ALG_CONFIG, __LINE__, "Only Large page devices supportted by this BBM now");
    ReadPoolSize(pool_size_setting);
    CheckTableFits();
    DebugPrint("Number of Reserved blocks=#%d\n", m_reserved_blocks);
    ReadSettings();
    DeselectTopAndTakePages();
}

void RelocTableScheme::CheckTableFits() const {
    table_limits::RequireBlocksAtMost(m_dev_blocks, RelocTablePage::kNotReplaced, __LINE__);
    if (RelocTablePage::SizeFor(m_reserved_blocks) >= m_mainarea_sz_bytes)
        Raise(ERR_ALG_CONFIG, __LINE__, "No Enough space for the BB table\n");
}

// A bad block of the pool uses up a replacement like any other, although the table does not name it.
bool RelocTableScheme::AssignReplacements(uint32_t socket) {
    ReplacementPool pool = Pool(m_bad_blk_list[socket]);
    for (BadBlkTable& entry : m_bad_blk_list[socket]) entry.info = pool.Take();
    BuildRelocTablePage(socket);
    return false;
}

bool RelocTableScheme::IsReplaced(const BadBlkTable& entry) const {
    return entry.blk < m_reserved_next - m_reserved_blocks;
}

void RelocTableScheme::BuildRelocTablePage(uint32_t socket) {
    using namespace RelocTablePage;
    if (m_dev_word_size != 1 && m_dev_word_size != 2) Raise(ERR_ALG_CONFIG, __LINE__, "Not Supportted A\n");
    const BadBlockList entries = Entries(socket);
    const Bytes page = m_table_page.Erased(socket);
    PutText(page, 0, kSignature);
    kCount.Put(page, entries.size());
    for (uint32_t j = 0; j < entries.size(); ++j) {
        kBadBlock.At(j, kEntryBytes).Put(page, entries[j].blk);
        kReplacement.At(j, kEntryBytes).Put(page, IsReplaced(entries[j]) ? entries[j].info : kNotReplaced);
    }
    BBMgr_SwapEndian(page);
}

PageData RelocTableScheme::TableBlockPage(uint32_t page, ConstBytes image) {
    if (page != m_pages_per_blk - 1) return PageData::Common(image);
    const uint32_t table_bytes = RelocTablePage::SizeFor(m_reserved_blocks);
    for (const uint32_t socket : kSockets) {
        PutBytes(m_table_page.Page(socket), table_bytes, image.subspan(table_bytes));
        FillSpare(m_table_page.Page(socket));
    }
    return m_table_page.Data();
}

void RelocTableScheme::PutInSpare(Bytes page, uint32_t spare_offset, ConstBytes bytes) const {
    const Bytes place = Slice(page, m_mainarea_sz_bytes + spare_offset, bytes.size());
    PutBytes(place, 0, bytes);
    ReverseUnits(place, m_dev_word_size);
}
