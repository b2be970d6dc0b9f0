// Bad blocks are replaced from a reserved area, from its top downward and whether or not the
// replacement is good: a bad one has an entry of its own, which the loader follows in turn. Block 0
// gets a header and the entries, both written over the image's pages. A device that was programmed
// before can be asked for its bad blocks through these entries.
#include <algorithm>
#include <array>

#include "bbm/Fields.h"
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/bootarea/ReservedPoolScheme.h"
#include "bbm/bootarea/TableLimits.h"
#include "bbm/ecc/Hamming.h"

namespace {

// No byte depends on the bus width. Header fields and entries are 32-bit words in the order that
// "Lex: Data Swap Mode" asks for.
//
// The header, in page 0:
constexpr uint32_t kIdsAt = 68;  // the device's ID << 8 | the maker's
constexpr uint32_t kBlockWordsAt = 72;
constexpr uint32_t kDeviceWordsAt = 76;
constexpr uint32_t kMostBadBlocksAt = 104;
constexpr uint32_t kTableAddressAt = 108;  // in bytes, spare areas not counted
constexpr uint32_t kMainBytesAt = 132;

// The entries, ascending from the start of their sector: bad block << 16 | replacement.
constexpr uint32_t kWordBytes = 4;
constexpr uint32_t kMostEntries = kSectorBytes / kWordBytes;
constexpr uint32_t kEntriesAlwaysRead = 64;
constexpr uint32_t kUnused = 0xFFFF;

struct Entry {
    uint32_t bad;
    uint32_t replacement;
};

struct TablePlace {
    uint32_t main_bytes;
    uint32_t page;
    uint32_t sector;
};
constexpr std::array<TablePlace, 2> kTablePlaces{{{512, 30, 0}, {2048, 63, 2}}};

// The 16 spare bytes of the header's sector and of the entries'. The codes are taken over the sector
// with every four bytes reversed.
//
//   0   00
//   1   the low byte of the CRC, three times
//   4   the Hamming word, three times
constexpr U8 kInUse{0};
constexpr U8 kCrc{1};
constexpr Le32 kHamming{4};
constexpr uint32_t kCodeCopies = 3;

constexpr uint32_t kHighHalfFirst = 1;
constexpr uint32_t kLowByteFirst = 2;

constexpr int32_t kNoTable = -1;
constexpr SocketFailure kFreshDevice{.address = 0x4242};

class BBMgrLexmarkRBA : public ReservedPoolScheme {
public:
    BBMgrLexmarkRBA(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : ReservedPoolScheme(params, bb_mark_offset) {
        DebugPrint("BBMgrLexmarkRBA: ctor\n");
    }
    ~BBMgrLexmarkRBA() override { DebugPrint("BBMgrLexmarkRBA: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        m_dwManufID = NeededSetting("Lex: Manufactory ID");
        m_dwDeviceID = NeededSetting("Lex: Device ID");
        ReadPoolSize("Lex: Number of Reserved blocks");
        ReadNextBlock("Lex: Next Block of Reserved Area");
        m_dwDataSwapMode = Setting("Lex: Data Swap Mode").value_or(kLowByteFirst);
        PlaceTable();
        DeselectTopAndTakePages();
        m_BadBlockInfo_p = {m_dev_blocks, 0, {ERR_ASSERT, __LINE__, "assert failed: m_BadBlockInfo_p"}};
    }

    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    uint32_t BB_TableGetNumPages() override { return 1; }
    PageAddress BB_TableQueryPage(uint32_t i) override { return {0, i == 0 ? m_place.page : 0}; }

    void BB_InitialHandleBBMark() override {
        m_aTableRead.fill(kNoTable);
        m_BadBlockInfo_p.Fill(0);
    }

    bool BB_TableAnalyzeResult(uint32_t i, const TablePages& data) override {
        if (i != 0) return false;
        for (const uint32_t socket : kSockets) {
            if (!TakesPart(socket)) continue;
            const Bytes page = m_table_page.Erased(socket);
            BBTable_Flexmemcpy(page, data[socket]);
            // Even a table without entries has its codes. A fresh device's bad blocks are in its marks.
            if (IsBlank(page)) continue;
            NoteListedBlocks(socket, Sector(page, m_place.sector));
            m_aTableRead[socket] = 0;
        }
        return true;
    }

    bool BB_GetBadBlockInfo(Bytes table) override {
        const auto has_table = [&](uint32_t s) { return TakesPart(s) && m_aTableRead[s] != kNoTable; };
        if (table.empty() || std::ranges::none_of(kSockets, has_table)) return false;
        for (const uint32_t socket : kSockets) {
            if (TakesPart(socket) && !has_table(socket))
                ReportSocket(socket, kFreshDevice, "Fresh and Reprogram devices are mixed %x", 0);
        }
        PutBytes(table, 0, m_BadBlockInfo_p);
        return true;
    }

private:
    void PlaceTable() {
        const auto place = std::ranges::find(kTablePlaces, m_mainarea_sz_bytes, &TablePlace::main_bytes);
        if (place == kTablePlaces.end()) {
            Raise(ERR_ALG_CONFIG, __LINE__, "The main area has %u bytes; the table needs 512 or 2048",
                  m_mainarea_sz_bytes);
        }
        m_place = *place;
        m_dwTableAddr = m_place.page * m_place.main_bytes + m_place.sector * kSectorBytes;
        table_limits::RequirePagesPerBlock(m_pages_per_blk, m_place.page + 1, __LINE__);
        table_limits::RequireSpareBytes(m_spare_sz_bytes, (m_place.sector + 1) * kChunkSpareBytes, __LINE__);
        table_limits::RequireBlocksAtMost(m_dev_blocks, kUnused, __LINE__);
    }

    // Placement

    bool AssignReplacements(uint32_t socket) override {
        uint32_t replacement = m_reserved_next;
        for (BadBlkTable& entry : m_bad_blk_list[socket]) entry.info = --replacement;
        const uint32_t entries = Entries(socket).size();
        return entries > kMostEntries && ReportSocket(socket, "Skt%u: %u bad blocks do not fit a table of %u",
                                                      OperatorNumber(socket), entries, kMostEntries);
    }

    // A bad block of the reserved area can lead back to itself; then it has no place.
    uint32_t Relocate(BadBlockList entries, uint32_t logical) const override {
        uint32_t block = logical;
        for (size_t steps = 0; IsListed(entries, block); ++steps) {
            if (steps == entries.size()) return kNoBlock;
            block = ReplacementOf(entries, block);
        }
        return block;
    }

    // The byte order

    // From the high byte first to the swap mode's order, and back.
    void Reorder(Bytes word) const {
        if (m_dwDataSwapMode == kLowByteFirst) ReverseUnits(word, kWordBytes);
        if (m_dwDataSwapMode == kHighHalfFirst) SwapPairs(word);
    }

    void PutWord(Bytes to, uint32_t offset, uint32_t value) const {
        Be32{offset}.Put(to, value);
        Reorder(Slice(to, offset, kWordBytes));
    }

    Entry EntryAt(ConstBytes sector, uint32_t k) const {
        std::array<uint8_t, kWordBytes> word{};
        PutBytes(word, 0, ConstSlice(sector, k * kWordBytes, kWordBytes));
        Reorder(word);
        return {Be16{0}.Get(word), Be16{2}.Get(word)};
    }

    // Writing

    PageData TableBlockPage(uint32_t page, ConstBytes image) override {
        if (page != 0 && page != m_place.page) return PageData::Common(image);
        const uint32_t sector = page == 0 ? 0 : m_place.sector;
        for (const uint32_t socket : kSockets) {
            const Bytes copy = m_table_page.CopyOf(image, socket);
            page == 0 ? PutHeader(copy) : PutEntries(Sector(copy, sector), Entries(socket));
            PutCodes(copy, sector);
        }
        return m_table_page.Data();
    }

    void PutHeader(Bytes page) const {
        const uint32_t block_words = m_page_size * m_pages_per_blk;
        PutWord(page, kIdsAt, (m_dwDeviceID & 0xFF) << 8 | (m_dwManufID & 0xFF));
        PutWord(page, kBlockWordsAt, block_words);
        PutWord(page, kDeviceWordsAt, m_dev_blocks * block_words);
        PutWord(page, kMostBadBlocksAt, m_blk_bad_max);
        PutWord(page, kTableAddressAt, m_dwTableAddr);
        PutWord(page, kMainBytesAt, m_mainarea_sz_bytes);
    }

    void PutEntries(Bytes sector, BadBlockList entries) const {
        for (uint32_t k = 0; k < entries.size() && k < kMostEntries; ++k)
            PutWord(sector, k * kWordBytes, (entries[k].blk << 16) + entries[k].info);
    }

    void PutCodes(Bytes page, uint32_t sector) const {
        std::array<uint8_t, kSectorBytes> reversed{};
        PutBytes(reversed, 0, Sector(page, sector));
        ReverseUnits(reversed, kWordBytes);
        const ecc::EccAndCrc codes = ecc::GenerateECCandCRC_512(reversed);

        const Bytes spare = Slice(page, m_mainarea_sz_bytes + sector * kChunkSpareBytes, kChunkSpareBytes);
        kInUse.Put(spare, 0);
        for (uint32_t copy = 0; copy < kCodeCopies; ++copy) {
            kCrc.At(copy).Put(spare, codes.crc);
            kHamming.At(copy).Put(spare, codes.ecc);
        }
    }

    // Reading back

    // The table has no count, and the image's own bytes follow it. In the second half of the sector
    // only an entry that continues the run is one.
    void NoteListedBlocks(uint32_t socket, ConstBytes sector) {
        Entry last{};
        for (uint32_t k = 0; k < kMostEntries; ++k) {
            const Entry entry = EntryAt(sector, k);
            const bool continues = entry.bad > last.bad && entry.replacement + 1 == last.replacement;
            if (k >= kEntriesAlwaysRead && !continues) return;
            if (entry.bad < m_dev_blocks) m_BadBlockInfo_p[entry.bad] |= SocketBit(socket);
            last = entry;
        }
    }

    uint32_t m_dwDataSwapMode = kLowByteFirst;
    uint32_t m_dwManufID = 0;
    uint32_t m_dwDeviceID = 0;
    uint32_t m_dwTableAddr = 0;
    TablePlace m_place{};
    PerSocket<int32_t> m_aTableRead = OnAllSockets(kNoTable);
    HostBuffer<uint8_t> m_BadBlockInfo_p;
};

const RegisterScheme<BBMgrLexmarkRBA, 0xDE> registration("Lexmark RBA style");

}  // namespace
