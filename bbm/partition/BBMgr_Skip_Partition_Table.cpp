// Blocks go in pairs, and a pair with a bad block is skipped whole. Partition 0 is never programmed.
// Partition 1 begins with eight table blocks and ends where the free blocks at the end of the device
// begin. The image's table pages are filled in with each socket's own pairs.
#include <algorithm>

#include "bbm/Fields.h"
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/SocketBuffers.h"
#include "bbm/ecc/Bch.h"

namespace {

constexpr uint32_t kPair = 2;
constexpr uint32_t kTableBlocks = 8;

// Two pages, an even and an odd one, make a sheet. Both blocks of a pair hold the same sheets, which
// are numbered through the four pairs. A field is 16 bits, little-endian, and two zeros; a pair is
// named by its first physical block. All other bytes are the image's.
//
//   even page   12     the 24 pairs of logical blocks 64 to 111
//               1208   eight pairs of data blocks: sheet n begins 16 n blocks into the data
//               1804   this table block's own pair
//               2256   last sheet only: the number of free pairs, then the pairs
//               3284   blocks in good pairs, from partition 1 up
//               3288   blocks in bad pairs, likewise
//   odd page    16     the same eight pairs of data blocks
constexpr Le32 kSystemPairs{12};
constexpr uint32_t kSystemStart = 64;
constexpr uint32_t kNumSystemPairs = 24;
constexpr Le32 kDataPairs{1208};
constexpr uint32_t kPairsPerSheet = 8;
constexpr Le32 kOwnPair{1804};
constexpr Le32 kFreeCount{2256};
constexpr Le32 kFreePairs{2260};
constexpr Le32 kGoodBlocks{3284};
constexpr Le32 kBadPairBlocks{3288};
constexpr Le32 kOddDataPairs{16};
constexpr uint32_t kLastSheet = 235;
constexpr uint32_t kMostFreePairs = (kGoodBlocks.offset - kFreePairs.offset) / sizeof(uint32_t);
constexpr uint32_t kLargestField = 0xFFFF;

// Of a sector's 16 spare bytes, the first three are covered by its BCH code and the others hold it.
constexpr uint32_t kParityAt = ecc::kBch13CoveredBytes - kSectorBytes;
constexpr std::array<uint32_t, 4> kSectorsWithFields{0, 2, 3, 6};

void UpdateInfo(Bytes page, Le32 field, uint32_t value) {
    field.Put(page, value & kLargestField);
}

uint32_t NextGoodPair(BadBlockList bad, uint32_t block) {
    while (CountListed(bad, block, block + 1) > 0) block += kPair;
    return block;
}

void RequireAtMost(const char* what, uint64_t value, uint32_t most) {
    if (value <= most) return;
    Raise(ERR_ALG_CONFIG, __LINE__, "SPWT: %s is %llu; at most %u fits", what,
          static_cast<unsigned long long>(value), most);
}

void RequireEven(const char* what, uint32_t value) {
    if (value % kPair != 0) Raise(ERR_ALG_CONFIG, __LINE__, "SPWT: %s is %u; it must be even", what, value);
}

class BBMgr_Skip_Partition_Table : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_Skip_Partition_Table() override { DebugPrint("BBMgr_Skip_Partition_Table: dtor\n"); }

    void Initialize() override {
        m_blk_map = BlockMaps(m_dev_blocks);
        m_table_page = SocketPages(m_page_sz_bytes);
        m_table_start = Setting("SPWT:Table Partition Start Block").value_or(64);
        m_table_length = Setting("SPWT:Table Partition Block Number").value_or(3776);
        m_data_start = Setting("SPWT:Data Partition Start Block").value_or(112);
        m_free_blocks = Setting("SPWT:Free Block Numer").value_or(208);
        PostPartition(0, 0, 0);
        PostPartition(1, m_table_start, m_table_length);
        CheckPartition();
        CheckTablePages();
        DeselectBlocks(0, m_table_start);
        Host().BlockSelApply();
        BadBlockMgr::Initialize();
    }

    SocketBlocks BlockNumTranslate(uint32_t logical) override { return m_blk_map.Translate(logical); }
    uint32_t NumBlocksProgGet() override { return std::min(m_img_blocks, FreeStart()); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        MapBlocks();
        for (const uint32_t socket : kSockets) m_bad_pair_blocks[socket] = kPair * CountBadPairs(socket);
        return false;
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        const ConstBytes image = ImagePage(blk, page, img);
        if (!IsTablePage(blk, page)) return PageData::Common(image);
        for (const uint32_t socket : kSockets) {
            const Bytes copy = m_table_page.CopyOf(image, socket);
            const uint32_t sheet = SheetOf(blk, page);
            page % 2 == 0 ? FillEvenPage(copy, socket, blk, sheet) : FillOddPage(copy, socket, sheet);
        }
        return m_table_page.Data();
    }

    static void Swap2BEdian(Bytes bytes) { SwapPairs(bytes); }
    static void Swap3BEdian(Bytes bytes) { ReverseUnits(bytes, 3); }

private:
    // Settings

    void PostPartition(uint32_t index, uint32_t start, uint32_t length) const {
        Post(
            "Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = "
            "0x%X\n",
            index, start, length, m_free_blocks, m_data_start);
    }

    void CheckPartition() const {
        RequireEven("the device's block count", m_dev_blocks);
        RequireEven("Table Partition Start Block", m_table_start);
        RequireEven("Free Block Numer", m_free_blocks);
        RequireAtMost("Free Block Numer", m_free_blocks, m_dev_blocks);
        RequireAtMost("the end of the table blocks", uint64_t{m_table_start} + kTableBlocks, FreeStart());
        RequireAtMost("Table Partition Block Number", m_table_length, m_dev_blocks - m_table_start);
        if (m_table_start + m_table_length == 0)
            Raise(ERR_ALG_CONFIG, __LINE__, "SPWT: Table Partition Block Number is 0; it must be at least 1");
    }

    void CheckTablePages() const {
        if (Sectors() <= kSectorsWithFields.back() || m_spare_sz_bytes < Sectors() * kChunkSpareBytes) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "SPWT: pages have %u + %u bytes; the tables need 7 sectors of 512 + 16",
                  m_mainarea_sz_bytes, m_spare_sz_bytes);
        }
        RequireAtMost("the device's last block", m_dev_blocks - 1, kLargestField);
        RequireAtMost("the number of blocks from the table up", m_dev_blocks - m_table_start, kLargestField);
        const uint64_t listed_end =
            std::max<uint64_t>(kSystemStart + kPair * kNumSystemPairs,
                               uint64_t{m_data_start} + kPair * kPairsPerSheet * (HighestSheet() + 1));
        RequireAtMost("the last block that the tables list", listed_end - kPair, m_dev_blocks - 1);
        if (HighestSheet() >= kLastSheet)
            RequireAtMost("Free Block Numer", m_free_blocks, kPair * kMostFreePairs);
    }

    // The maps

    uint32_t FreeStart() const { return m_dev_blocks - m_free_blocks; }

    void MapBlocks() {
        m_blk_map.Clear();
        for (const uint32_t socket : kSockets) {
            MapPairs(socket, 0, m_table_start);
            const uint32_t next = MapPairs(socket, m_table_start, FreeStart());
            const bool fits =
                CheckRoom(socket, m_table_start + m_table_length) && CheckRoom(socket, FreeStart());
            m_free_pairs[socket] = fits ? MapFreePairs(socket, next) : 0;
        }
    }

    void MapPair(uint32_t socket, uint32_t logical, uint32_t physical) {
        m_blk_map.Set(socket, logical, physical);
        m_blk_map.Set(socket, logical + 1, physical + 1);
    }

    // Answers the block behind the last pair, which may lie past the end of the device.
    uint32_t MapPairs(uint32_t socket, uint32_t start, uint32_t end) {
        uint32_t physical = start;
        for (uint32_t logical = start; logical < end; logical += kPair, physical += kPair) {
            physical = NextGoodPair(m_bad_blk_list[socket], physical);
            MapPair(socket, logical, physical);
        }
        return physical;
    }

    // Answers how many good pairs are left from `physical` up.
    uint32_t MapFreePairs(uint32_t socket, uint32_t physical) {
        for (uint32_t pairs = 0;; ++pairs, physical += kPair) {
            physical = NextGoodPair(m_bad_blk_list[socket], physical);
            if (physical >= m_dev_blocks) return pairs;
            MapPair(socket, FreeStart() + kPair * pairs, physical);
        }
    }

    // Whether the logical block before `end` has a place. The host's answer does not stop the power-up.
    bool CheckRoom(uint32_t socket, uint32_t end) const {
        const uint32_t physical = m_blk_map.Get(socket, end - 1);
        if (physical < m_dev_blocks) return true;
        DebugPrint("endBlock = %d, m_dev_blocks = %d, map = %d\n", end - 1, m_dev_blocks, physical);
        DebugPrint("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n", m_table_start + m_table_length);
        ReportSocket(socket, "Not enough blocks in partition %d on DUT%d \n", 1, OperatorNumber(socket));
        return false;
    }

    uint32_t CountBadPairs(uint32_t socket) const {
        const BadBlockList bad = m_bad_blk_list[socket];
        return std::ranges::count_if(bad, [&](const BadBlkTable& entry) {
            return entry.blk >= m_table_start && (entry.blk % kPair == 0 || !IsListed(bad, entry.blk - 1));
        });
    }

    // The table pages

    uint32_t Sectors() const { return m_mainarea_sz_bytes / kSectorBytes; }
    uint32_t SheetOf(uint32_t blk, uint32_t page) const {
        return (blk - m_table_start) / kPair * (m_pages_per_blk / 2) + page / 2;
    }

    // Only the last pair stops at the last sheet.
    bool IsTablePage(uint32_t blk, uint32_t page) const {
        if (blk < m_table_start || blk - m_table_start >= kTableBlocks) return false;
        return blk - m_table_start < kTableBlocks - kPair || SheetOf(blk, page) <= kLastSheet;
    }

    uint32_t HighestSheet() const {
        const uint32_t last_block = m_table_start + kTableBlocks - 1;
        return std::max(SheetOf(last_block - kPair, m_pages_per_blk - 1),
                        std::min(SheetOf(last_block, m_pages_per_blk - 1), kLastSheet));
    }

    void PutPairs(Bytes page, Le32 fields, uint32_t socket, uint32_t logical, uint32_t pairs) const {
        for (uint32_t n = 0; n < pairs; ++n)
            UpdateInfo(page, fields.At(n), m_blk_map.Get(socket, logical + kPair * n));
    }

    void PutDataPairs(Bytes page, Le32 fields, uint32_t socket, uint32_t sheet) const {
        PutPairs(page, fields, socket, m_data_start + kPair * kPairsPerSheet * sheet, kPairsPerSheet);
    }

    void FillEvenPage(Bytes page, uint32_t socket, uint32_t blk, uint32_t sheet) const {
        PutPairs(page, kSystemPairs, socket, kSystemStart, kNumSystemPairs);
        PutDataPairs(page, kDataPairs, socket, sheet);
        PutPairs(page, kOwnPair, socket, blk - blk % kPair, 1);
        UpdateInfo(page, kGoodBlocks, m_dev_blocks - m_table_start - m_bad_pair_blocks[socket]);
        UpdateInfo(page, kBadPairBlocks, m_bad_pair_blocks[socket]);
        if (sheet == kLastSheet) {
            UpdateInfo(page, kFreeCount, m_free_pairs[socket]);
            PutPairs(page, kFreePairs, socket, FreeStart(), m_free_pairs[socket]);
            for (uint32_t sector = 0; sector < Sectors(); ++sector) PutParity(page, sector);
        } else {
            for (const uint32_t sector : kSectorsWithFields) PutParity(page, sector);
        }
    }

    void FillOddPage(Bytes page, uint32_t socket, uint32_t sheet) const {
        PutDataPairs(page, kOddDataPairs, socket, sheet);
        PutParity(page, 0);
    }

    void PutParity(Bytes page, uint32_t sector) const {
        const Bytes spare = Slice(page, m_mainarea_sz_bytes + sector * kChunkSpareBytes, kChunkSpareBytes);
        std::array<uint8_t, ecc::kBch13CoveredBytes> covered{};
        PutBytes(covered, 0, Sector(page, sector));
        PutBytes(covered, kSectorBytes, spare.first(kParityAt));
        PutBytes(spare, kParityAt, ecc::Ecc_13B_BCH(covered));
    }

    uint32_t m_table_start = 0;  // of partition 1
    uint32_t m_table_length = 0;
    uint32_t m_data_start = 0;
    uint32_t m_free_blocks = 0;
    BlockMaps m_blk_map;
    SocketPages m_table_page;
    PerSocket<uint32_t> m_bad_pair_blocks{};
    PerSocket<uint32_t> m_free_pairs{};
};

const RegisterScheme<BBMgr_Skip_Partition_Table, 0xB7> registration("Skip in Partitions with Table");

}  // namespace
