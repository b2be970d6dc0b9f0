// Header blocks that stay in place, then the copies of the boot code, then up to five file-system
// partitions; all but the header area skip bad blocks from their own start. Page 0 of each header
// block tells where the boot code landed. Page 1 is the socket's bad-block bitmap, which can be read
// back at power-up.
#include <algorithm>

#include "bbm/Fields.h"
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/SocketBuffers.h"
#include "bbm/ecc/Crc.h"
#include "bbm/ecc/Hamming.h"

namespace {

constexpr std::array SPNAMEs_FILESYSTEMPRTs_START_BLK{
    "ICERA: Filesystem Start Block", "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 3rd Partition Start Block", "ICERA: Filesystem 4th Partition Start Block",
    "ICERA: Filesystem 5th Partition Start Block"};
constexpr std::array SPNAMEs_FILESYSTEMPRTs_DATABLKs{
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks"};

// The header page is the image's, except:
//
//   0    checksum of bytes 4 to 59
//   16   blocks of the device
//   20   number of this copy, in one byte, and three zeros
//   24   first block of four boot code copies, however many there are
constexpr uint32_t kHeaderPage = 0;
constexpr Le32 kChecksum{0};
constexpr uint32_t kSummedFrom = 4;
constexpr uint32_t kSummedBytes = 56;
constexpr Le32 kDeviceBlocks{16};
constexpr Le32 kCopyNumber{20};
constexpr uint32_t kMostHeaderCopies = 256;
constexpr Le32 kBootBlocks{24};
constexpr uint32_t kBootAddresses = 4;

// The bitmap page has bit b % 8 of main byte b / 8 set for a bad block b, and a blank spare area.
constexpr uint32_t kBitmapPage = 1;

// Both pages are cut, main and spare alike, into fragments of 528 bytes. The code of fragment j is at
// spare byte 16 j + 8. On a 16-bit device the finished page has its pairs exchanged.
constexpr uint32_t kFirstCodeAt = 8;

struct FsPartition {
    uint32_t index;
    uint32_t start;
    uint32_t blocks;  // of data
    uint32_t bbmax;   // the reserve behind them
};

class BBMgr_ICERA : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_ICERA() override { DebugPrint("BBMgr_ICERA: dtor\n"); }

    void Initialize() override {
        DebugPrint("BBMgr_ICERA::Initialize ()\n");
        DebugPrint("m_mainarea_sz_bytes = #%d, m_spare_sz_bytes = #%d, m_page_sz_bytes = #%d\n",
                   m_mainarea_sz_bytes, m_spare_sz_bytes, m_page_sz_bytes);
        BadBlockMgr::Initialize();
        ReadAreaSettings();
        ReadPartitions();
        SizeBootArea();
        if (m_dev_blocks < m_img_blocks) Raise(ERR_ALG_CONFIG, 433, "Image blks exceed device blks");
        CheckDevice();
        if (m_dwNumHeaderCpy > 0) CheckHeaderPages();
        m_work_page = SocketPages(m_page_sz_bytes);
        DeselectReserves();
        m_BadBlockInfo_p = {m_dev_blocks, 0, {ERR_ASSERT, 468, "assert failed: m_BadBlockInfo_p"}};
        PrintLayout();
    }

    uint32_t NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    SocketBlocks BlockNumTranslate(uint32_t logical) override {
        if (logical < m_dwNumHeaderCpy) return OnAllSockets(logical);
        if (logical < m_dwImageFSStartBlock) return BlockNumTranslate_Skip(logical, m_dwNumHeaderCpy);
        const FsPartition* partition = FindFSPartition(logical);
        return BlockNumTranslate_Skip(logical,
                                      partition != nullptr ? partition->start : m_dwImageFSStartBlock);
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        const ConstBytes image = ImagePage(blk, page, img);
        PageData data = PageData::Common(image);
        if (blk >= m_dwNumHeaderCpy) return data;
        for (const uint32_t socket : kSockets) {
            if (page == kHeaderPage) data.Set(socket, Finished(BuildHeaderPage(socket, image, blk)));
            if (page == kBitmapPage) data.Set(socket, Finished(BuildBitmapPage(socket)));
            if (BBMDisturbBlankCheck() && IsListed(m_bad_blk_list[socket], blk)) data.LeaveOut(socket);
        }
        return data;
    }

    bool BadBlocksReadNotify() override {
        return BadBlockMgr::BadBlocksReadNotify() ||
               std::ranges::any_of(kSockets, [&](uint32_t socket) { return CheckBudgets(socket); });
    }

    bool BBMDisturbBlankCheck() override { return m_dwMaxBBallowedWithinHeaderArea != 0; }

    // Reading the bitmaps back: every copy must be intact, and a block is bad if any of them says so.

    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }

    void BB_InitialHandleBBMark() override {
        m_bitmaps_read = 0;
        m_BadBlockInfo_p.Fill(0);
    }

    uint32_t BB_TableGetNumPages() override { return m_dwNumHeaderCpy; }

    PageAddress BB_TableQueryPage(uint32_t i) override {
        return i < m_dwNumHeaderCpy ? PageAddress{.blk = i, .page = kBitmapPage} : PageAddress{};
    }

    bool BB_TableAnalyzeResult(uint32_t i, const TablePages& data) override {
        if (i >= m_dwNumHeaderCpy) return false;
        for (const uint32_t socket : kSockets) {
            if (!TakesPart(socket)) continue;
            const Bytes page = m_work_page.Erased(socket);
            BBTable_Flexmemcpy(page, data[socket]);
            BBMgr_SwapEndian(page);
            if (!IsIntact(page, i, socket)) return false;
            for (uint32_t block = 0; block < m_dev_blocks; ++block) {
                if ((page[block / 8] >> block % 8 & 1) != 0) m_BadBlockInfo_p[block] |= SocketBit(socket);
            }
        }
        m_bitmaps_read = i + 1;
        return true;
    }

    // Without header blocks there is no bitmap, which is not the same as no bad blocks.
    bool BB_GetBadBlockInfo(Bytes table) override {
        if (table.empty() || m_bitmaps_read == 0 || m_bitmaps_read != m_dwNumHeaderCpy) return false;
        PutBytes(table, 0, m_BadBlockInfo_p);
        return true;
    }

private:
    // Settings

    void ReadAreaSettings() {
        m_dwNumHeaderCpy = Setting("ICERA: Header Copies").value_or(4);
        m_dwMaxBBallowedWithinHeaderArea = Setting("ICERA: Max BB in Header Area").value_or(0);
        m_dwBootCodeBlocks = Setting("ICERA: Boot Code Blocks").value_or(1);
        m_dwBootCodeCopies = Setting("ICERA: Boot Code Copies").value_or(4);
        m_dwImageFSStartBlock = Setting(SPNAMEs_FILESYSTEMPRTs_START_BLK[0]).value_or(16);
        if (m_dwMaxBBallowedWithinHeaderArea >= m_dwNumHeaderCpy - 1)
            Raise(ERR_ALG_CONFIG, 311, "Too many BB allowed in header area!");
    }

    void ReadPartitions() {
        const uint32_t end = NumBlocksProgGet();
        for (uint32_t k = 0; k < SPNAMEs_FILESYSTEMPRTs_START_BLK.size(); ++k) {
            const uint32_t start =
                k == 0 ? m_dwImageFSStartBlock : Setting(SPNAMEs_FILESYSTEMPRTs_START_BLK[k]).value_or(end);
            if (start >= end || (k > 0 && start <= m_dwImageFSStartBlock)) continue;
            const uint32_t blocks = Setting(SPNAMEs_FILESYSTEMPRTs_DATABLKs[k]).value_or(0);
            m_partitions.push_back({.index = k,
                                    .start = start,
                                    .blocks = blocks != 0 ? std::min(blocks, end - start) : end - start,
                                    .bbmax = m_blk_bad_max});
        }
        for (FsPartition& partition : m_partitions) {
            if (const FsPartition* next = NextAbove(partition)) EndReserveAt(*next, partition);
        }
    }

    // The settings need not be in the order of the blocks.
    const FsPartition* NextAbove(const FsPartition& partition) const {
        const FsPartition* next = nullptr;
        for (const FsPartition& other : m_partitions) {
            if (other.start > partition.start && (next == nullptr || other.start < next->start))
                next = &other;
        }
        return next;
    }

    static void EndReserveAt(const FsPartition& next, FsPartition& partition) {
        partition.bbmax = next.start - (partition.start + partition.blocks);
        if (partition.start + partition.blocks <= next.start) return;
        DebugPrint(
            "ERROR, current FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n",
            partition.index, partition.start, partition.blocks, partition.bbmax);
        DebugPrint("ERROR, next FS partition[#%d], start blok = #%d\n", next.index, next.start);
        Raise(ERR_ALG_CONFIG, 361, "FS partition settings overlapped!");
    }

    void SizeBootArea() {
        const uint64_t boot_end = BootCopyStart(m_dwBootCodeCopies);
        if (m_dwImageFSStartBlock < boot_end) Raise(ERR_ALG_CONFIG, 376, "Filesystem start block error");
        m_boot_bbmax = m_dwImageFSStartBlock - boot_end;
    }

    void CheckDevice() const {
        const auto require_within = [&](const char* what, uint32_t value) {
            if (value <= m_dev_blocks) return;
            Raise(ERR_ALG_CONFIG, __LINE__, "%s is %u; the device has only %u blocks", what, value,
                  m_dev_blocks);
        };
        require_within("The limit of bad blocks", m_blk_bad_max);
        require_within(SPNAMEs_FILESYSTEMPRTs_START_BLK[0], m_dwImageFSStartBlock);
    }

    void CheckHeaderPages() const {
        if (m_dwNumHeaderCpy > kMostHeaderCopies) {
            Raise(ERR_ALG_CONFIG, __LINE__, "ICERA: Header Copies is %u; at most %u can be numbered",
                  m_dwNumHeaderCpy, kMostHeaderCopies);
        }
        if (BootCopyStart(kBootAddresses - 1) >= m_dev_blocks) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "ICERA: Boot Code Blocks is %u; the header's four copies must start below block %u",
                  m_dwBootCodeBlocks, m_dev_blocks);
        }
        if (m_pages_per_blk <= kBitmapPage || Fragments() == 0 ||
            CodeOf(Fragments() - 1).At(1).offset > m_page_sz_bytes) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "Blocks have %u pages of %u + %u bytes; a header needs two, with 16 spare bytes for every "
                  "512",
                  m_pages_per_blk, m_mainarea_sz_bytes, m_spare_sz_bytes);
        }
        if (m_dev_blocks > 8 * m_mainarea_sz_bytes) {
            Raise(ERR_ALG_CONFIG, __LINE__, "The device has %u blocks; the bad block bitmap can hold %u",
                  m_dev_blocks, 8 * m_mainarea_sz_bytes);
        }
    }

    void DeselectReserves() {
        DeselectBlocks(m_dwImageFSStartBlock - m_boot_bbmax, m_dwImageFSStartBlock);
        for (uint32_t block = m_dwImageFSStartBlock; block < NumBlocksProgGet(); ++block) {
            if (FindFSPartition(block) == nullptr) DeselectBlocks(block, block + 1);
        }
        Host().BlockSelApply();
    }

    void PrintLayout() const {
        DebugPrint("BBMgr_ICERA:\n");
        DebugPrint("m_dwNumHeaderCpy = #%d, m_dwMaxBBallowedWithinHeaderArea = #%d\n", m_dwNumHeaderCpy,
                   m_dwMaxBBallowedWithinHeaderArea);
        DebugPrint("m_dwBootCodeBlocks = #%d, m_dwBootCodeCopies = #%d, m_dwImageFSStartBlock = #%d\n",
                   m_dwBootCodeBlocks, m_dwBootCodeCopies, m_dwImageFSStartBlock);
        for (const FsPartition& partition : m_partitions) {
            DebugPrint("FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n",
                       partition.index, partition.start, partition.blocks, partition.bbmax);
        }
    }

    // Placement

    const FsPartition* FindFSPartition(uint32_t block) const {
        for (const FsPartition& partition : m_partitions) {
            if (block >= partition.start && block - partition.start < partition.blocks) return &partition;
        }
        return nullptr;
    }

    uint64_t BootCopyStart(uint32_t copy) const {
        return m_dwNumHeaderCpy + uint64_t{copy} * m_dwBootCodeBlocks;
    }
    uint32_t BootCopyOn(uint32_t socket, uint32_t copy) const {
        return SkipUp(m_bad_blk_list[socket], BootCopyStart(copy), m_dwNumHeaderCpy);
    }

    // The checks of a socket. They answer like ReportSocket.

    uint32_t BadBlocksIn(uint32_t socket, uint32_t first, uint32_t end) const {
        return first < end ? CountListed(m_bad_blk_list[socket], first, end - 1) : 0;
    }

    static bool ReportArea(uint32_t socket, const char* area, uint32_t count, uint32_t budget) {
        return ReportSocket(socket,
                            "There are too many bad blocks(%d) within %s on DUT%d, only #%d BB allowed\n",
                            count, area, OperatorNumber(socket), budget);
    }

    bool CheckBudgets(uint32_t socket) const {
        const uint32_t in_header = BadBlocksIn(socket, 0, m_dwNumHeaderCpy);
        if (in_header > m_dwMaxBBallowedWithinHeaderArea)
            return ReportArea(socket, "header copy area", in_header, m_dwMaxBBallowedWithinHeaderArea);
        const uint32_t in_boot = BadBlocksIn(socket, m_dwNumHeaderCpy, m_dwImageFSStartBlock);
        if (in_boot > m_boot_bbmax) return ReportArea(socket, "boot code copy area", in_boot, m_boot_bbmax);

        for (const auto& [index, start, blocks, bbmax] : m_partitions) {
            const uint32_t count = BadBlocksIn(socket, start, start + blocks + bbmax);
            if (count > bbmax && ReportArea(socket, Format("FS partition(%d)", index).c_str(), count, bbmax))
                return true;
        }
        return CheckBootAddresses(socket);
    }

    // With fewer than four copies, no budget keeps the last address on the device.
    bool CheckBootAddresses(uint32_t socket) const {
        if (m_dwNumHeaderCpy == 0 || !TakesPart(socket)) return false;
        const uint32_t block = BootCopyOn(socket, kBootAddresses - 1);
        return block >= m_dev_blocks &&
               ReportSocket(socket, "Skt%u: the header would name block %u, past the end of the device",
                            OperatorNumber(socket), block);
    }

    // The two pages

    Bytes BuildHeaderPage(uint32_t socket, ConstBytes image, uint32_t copy) {
        const Bytes page = m_work_page.CopyOf(image, socket);
        // An image that was just read holds the header as the chip does, in the order of the bus.
        if (m_api_p->CurOpGet() == kOpVerifyAfterRead) BBMgr_SwapEndian(page);
        kDeviceBlocks.Put(page, m_dev_blocks);
        kCopyNumber.Put(page, copy);
        for (uint32_t j = 0; j < kBootAddresses; ++j) kBootBlocks.At(j).Put(page, BootCopyOn(socket, j));
        kChecksum.Put(page, ecc::CalculateChecksumI4(Slice(page, kSummedFrom, kSummedBytes)));
        return page;
    }

    Bytes BuildBitmapPage(uint32_t socket) {
        const Bytes page = m_work_page.Erased(socket);
        FillBytes(page.first(m_mainarea_sz_bytes), 0);
        for (const BadBlkTable& bad : m_bad_blk_list[socket]) page[bad.blk / 8] |= 1U << bad.blk % 8;
        return page;
    }

    uint32_t Fragments() const { return m_page_sz_bytes / kChunkBytes; }
    Le16 CodeOf(uint32_t fragment) const {
        return Le16{m_mainarea_sz_bytes + kFirstCodeAt}.At(fragment, kChunkSpareBytes);
    }

    // The last fragment holds the codes, so it covers those of the others, and its own as zero.
    uint32_t PutCode(Bytes page, uint32_t fragment) const {
        CodeOf(fragment).Put(page, 0);
        const uint32_t code = ecc::mphalnand_ECCCalculate(Chunk(page, fragment).whole);
        CodeOf(fragment).Put(page, code);
        return code;
    }

    ConstBytes Finished(Bytes page) {
        for (uint32_t fragment = 0; fragment < Fragments(); ++fragment) PutCode(page, fragment);
        BBMgr_SwapEndian(page);
        return page;
    }

    bool IsIntact(Bytes page, uint32_t copy, uint32_t socket) const {
        for (uint32_t fragment = 0; fragment < Fragments(); ++fragment) {
            const uint32_t stored = CodeOf(fragment).Get(page);
            const uint32_t computed = PutCode(page, fragment);
            if (computed == stored) continue;
            DebugPrint("BBMgr_ICERA::BB_TableAnalyzeResult pageindex = #%d\n", copy);
            DebugPrint("dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%d offset = #%d\n", socket,
                       fragment, CodeOf(fragment).offset, fragment * kChunkBytes);
            DebugPrint("ecc = 0x%X, realecc = 0x%X\n", computed, stored);
            Post("BB_TableAnalyzeResult ECC mismatch!\n");
            return false;
        }
        return true;
    }

    uint32_t m_dwNumHeaderCpy = 0;
    uint32_t m_dwMaxBBallowedWithinHeaderArea = 0;
    uint32_t m_dwBootCodeBlocks = 0;  // in each copy
    uint32_t m_dwBootCodeCopies = 0;
    uint32_t m_dwImageFSStartBlock = 0;
    uint32_t m_boot_bbmax = 0;
    std::vector<FsPartition> m_partitions;  // those in use
    SocketPages m_work_page;
    uint32_t m_bitmaps_read = 0;
    HostBuffer<uint8_t> m_BadBlockInfo_p;
};

const RegisterScheme<BBMgr_ICERA, 0x98> registration("BBM ICERA");

}  // namespace
