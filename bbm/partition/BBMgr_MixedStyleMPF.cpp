// Up to 16 partitions, each with a style of its own: blocks stay in place, skip bad blocks upward from
// the start, or skip them downward from the end. The two map styles also put the socket's bad-block
// table into the first pages of each of their blocks, from where it can be read back at power-up.
#include <algorithm>

#include "bbm/Bbt2BitPage.h"
#include "bbm/HostServices.h"
#include "bbm/Partitions.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/ecc/ReedSolomon.h"

namespace {

enum Style : uint32_t { kInPlace = 0, kSkip = 1, kMapSkip = 2, kMapInPlace = 3 };

struct StyledPartition : Partition {
    uint32_t index = 0;  // from 0; the settings count from 1
    uint32_t style = kSkip;
    uint32_t max_bb = 0;
    bool no_padding = false;  // the image holds no blocks for the reserve
    uint32_t data_start = 0;  // the image block that stands for `start`
    uint64_t left_out = 0;    // image blocks that the reserves below it take out

    bool IsPartitionUsed() const { return start != kNoBlock && length != 0 && length != kNoBlock; }
    bool HasTable() const { return style == kMapSkip || style == kMapInPlace; }
    bool StaysInPlace() const { return style == kInPlace || style == kMapInPlace; }

    // A place is a block of the device before any skipping. Skipping downward packs the data at the end.
    uint32_t FirstPlace() const { return style == kMapSkip ? start + Reserve() : start; }
    uint32_t PlaceOf(uint32_t logical) const { return logical - data_start + start; }
    uint32_t FirstLogical() const { return FirstPlace() - start + data_start; }
    bool HoldsLogical(uint32_t logical) const { return logical - FirstLogical() < length; }

    // kNoBlock where the block is left out.
    uint32_t Physical(BadBlockList bad, uint32_t place) const {
        if (style == kSkip) return SkipUp(bad, place, start);
        if (style == kMapSkip) return SkipDown(bad, place, end);
        return StaysInPlace() && !IsListed(bad, place) ? place : kNoBlock;
    }

    uint32_t DefaultMaxBB() const {
        if (style == kInPlace) return end - start;
        return style == kMapInPlace ? std::max(end - start, 1U) - 1 : Reserve();
    }
};

// "Attribute" packs what "Style" and "maxBB" leave open; a field of all ones is not given.
//
//   bits 0 to 6    style
//   bit 7          no padding
//   bits 16 to 31  most bad blocks
StyledPartition ReadStyledPartition(uint32_t index) {
    const auto read = [&](const char* field, uint32_t missing = kNoBlock) {
        return Setting(PartitionSetting("QMP", index + 1, field).c_str()).value_or(missing);
    };
    StyledPartition partition{{.start = read("Start"), .end = read("End"), .length = read("Length", 0)}};
    partition.index = index;
    partition.data_start = partition.start;

    const uint32_t attribute = read("Attribute");
    if (const uint32_t style = read("Style"); style != kNoBlock) {
        partition.style = style;
    } else if ((attribute & 0xFF) != 0xFF) {
        partition.style = attribute & 0x7F;
        partition.no_padding = (attribute & 0x80) != 0;
    }
    partition.max_bb = read("maxBB");
    if (partition.max_bb == kNoBlock)
        partition.max_bb = attribute >> 16 != 0xFFFF ? attribute >> 16 : partition.DefaultMaxBB();
    return partition;
}

// A table page is a run of chunks, each with the entries of 2048 blocks as its data. The spare bytes
// are the image's, except:
//
//   chunk 0, 2 to 5      "Bbt0" in the copy whose place is the device's last block, else "1tbB"
//   chunk 1, 0           the version
//   each chunk, 6 to 15  Reed-Solomon parity of its entries
constexpr uint32_t kSignatureAt = 2;
constexpr uint32_t kVersionChunk = 1;
constexpr U8 kVersion{0};
constexpr uint32_t kParityAt = 6;

bool HasSignature(const Chunk& chunk) {
    return HasText(chunk.spare, kSignatureAt, Bbt2BitPage::kMainSignature) ||
           HasText(chunk.spare, kSignatureAt, Bbt2BitPage::kMirrorSignature);
}

bool HasParity(const Chunk& chunk) {
    return std::ranges::equal(ecc::Rs10Ecc(chunk.data), chunk.spare.subspan(kParityAt));
}

class BBMgr_MixedStyleMPF : public BadBlockMgr {
public:
    BBMgr_MixedStyleMPF(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : BadBlockMgr(params, bb_mark_offset) {
        DebugPrint("BBMgr_MixedStyleMPF: construct\n");
    }
    ~BBMgr_MixedStyleMPF() override { DebugPrint("BBMgr_MixedStyleMPF: dtor\n"); }

    void Initialize() override {
        DebugPrint("*******StdNand was built at %s*******************\n", BuildTime());
        BadBlockMgr::Initialize();
        m_page_buf = SocketPages(m_page_sz_bytes);
        m_swap_buf = {m_page_sz_bytes, kErased};
        ReadPartitions();
        CheckAndPostPartitions();
        CheckStyles();
        SelectData();
        m_BadBlockInfo_p = {m_dev_blocks, 0, {ERR_ASSERT, 416, "assert failed: m_BadBlockInfo_p"}};
        if (m_data_width == 16) {
            Post(
                "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping "
                "function under 16bit mode.\n");
        }
        SizeTable();
        const uint32_t mark_location = ChunksPerPage() * kChunkBytes - 15;
        Post("BB Mark Location = #%d, m_bbmarkmask = 0x%X\n", (mark_location - m_page_size) / m_dev_word_size,
             0xFF00);
    }

    uint32_t NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    SocketBlocks BlockNumTranslate(uint32_t logical) override {
        logical = InWritingOrder(logical);
        const StyledPartition* partition = FindPartition(logical);
        // Only a read asks for one: the others visit the selected blocks alone.
        if (partition == nullptr) return OnAllSockets(kNoBlock);
        const uint32_t place = partition->PlaceOf(logical);
        if (partition->StaysInPlace()) return OnAllSockets(place);
        if (partition->style == kSkip) return BlockNumTranslate_Skip(place, partition->start);
        if (partition->style == kMapSkip) return Skip_Rev(place, partition->end);
        Raise(ERR_ADDRESS_RANGE, 640, "Partition %u has style 0x%X, which places no block",
              partition->index + 1, partition->style);
    }

    virtual SocketBlocks Skip_Rev(uint32_t block, uint32_t top) {
        SocketBlocks phys{};
        for (const uint32_t socket : kSockets) {
            phys[socket] = SkipDown(m_bad_blk_list[socket], block, top);
            if (phys[socket] >= m_dev_blocks && TakesPart(socket))
                RaisePastDevice(573, socket, block, phys[socket], m_dev_blocks);
        }
        return phys;
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        const uint32_t logical = InWritingOrder(blk);
        const ConstBytes image = logical == blk ? ImagePage(blk, page, img) : ExchangedPage(logical, page);
        PageData data = PageData::Common(image);
        const StyledPartition* partition = FindPartition(logical);
        if (partition == nullptr) return data;

        const uint32_t place = partition->PlaceOf(logical);
        // A table that just fills its pages is followed by one more, all good.
        const bool is_table = partition->HasTable() && page <= m_dev_blocks / BlocksPerPage();
        for (const uint32_t socket : kSockets) {
            if (partition->StaysInPlace() && IsListed(m_bad_blk_list[socket], place)) {
                data.LeaveOut(socket);
            } else if (is_table) {
                data.Set(socket, BuildTablePage(socket, image, place, page));
            }
        }
        return data;
    }

    // A read leaves out what a program leaves out: a block that stays on a bad block of the socket being
    // read holds nothing of the image, and its bytes there stay as they are.
    Bytes PageDataGetRead(uint32_t blk, uint32_t page, ImagePageInfo& img) override {
        const uint32_t logical = InWritingOrder(blk);
        const StyledPartition* partition = FindPartition(logical);
        if (partition != nullptr && partition->StaysInPlace()) {
            const uint32_t place = partition->PlaceOf(logical);
            for (const uint32_t socket : kSockets) {
                if (TakesPart(socket) && IsListed(m_bad_blk_list[socket], place)) return {};
            }
        }
        return BadBlockMgr::PageDataGetRead(blk, page, img);
    }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        for (const uint32_t socket : kSockets) {
            if (CheckBudgets(socket) || CheckRoom(socket)) return true;
        }
        return RefuseMisplacedSockets([&](uint32_t socket, uint32_t logical) {
            const StyledPartition* partition = FindPartition(logical);
            return partition != nullptr
                       ? partition->Physical(m_bad_blk_list[socket], partition->PlaceOf(logical))
                       : kNoBlock;
        });
    }

    bool BBMDisturbBlankCheck() override {
        return std::ranges::any_of(m_partitions, &StyledPartition::StaysInPlace);
    }

    // Reading the table back: every copy in the first map partition is tried.

    BBMARK_STYLE_E BB_QueryStyle() override {
        return TablePartition() != nullptr ? BBMARK_TABLE : BBMARK_DEFAULT;
    }

    void BB_InitialHandleBBMark() override {
        m_tbl_page_found.assign(m_BBTablepagesPerBlock, 0);
        m_BadBlockInfo_p.Fill(0);
    }

    uint32_t BB_TableGetNumPages() override { return m_BBTablepages; }

    PageAddress BB_TableQueryPage(uint32_t i) override {
        if (i >= m_BBTablepages) return {};
        const PageAddress address{.blk = TablePartition()->FirstPlace() + i / m_BBTablepagesPerBlock,
                                  .page = i % m_BBTablepagesPerBlock};
        DebugPrint("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", address.blk,
                   address.page);
        return address;
    }

    bool BB_TableAnalyzeResult(uint32_t i, const TablePages& data) override {
        if (i >= m_BBTablepages) return false;
        const uint32_t page = i % m_BBTablepagesPerBlock;
        for (const uint32_t socket : kSockets) {
            if (!TakesPart(socket)) continue;
            const Bytes bytes = m_page_buf.Erased(socket);
            BBTable_Flexmemcpy(bytes, data[socket]);
            BBMgr_SwapEndian(bytes);
            if (IsIntact(bytes, page)) TakeEntries(socket, bytes, page);
        }
        return true;
    }

    bool BB_GetBadBlockInfo(Bytes table) override {
        const SocketMask active = ActiveDUTMaskGet();
        const auto is_missing = [&](SocketMask found) { return (active & ~found) != 0; };
        if (table.empty() || std::ranges::any_of(m_tbl_page_found, is_missing)) return false;
        PutBytes(table, 0, m_BadBlockInfo_p);
        return true;
    }

private:
    // Settings

    void ReadPartitions() {
        m_partitions.clear();
        for (uint32_t index = 0; index < kNumQmpPartitions; ++index) {
            const StyledPartition partition = ReadStyledPartition(index);
            if (partition.IsPartitionUsed()) m_partitions.push_back(partition);
        }
        for (StyledPartition& partition : m_partitions) LeaveOutReserves(partition);
    }

    // In the image, a partition moves down by the reserves of the no-padding partitions below it. A
    // partition whose reserve cannot be told yet is refused when its turn comes.
    void LeaveOutReserves(StyledPartition& partition) const {
        uint64_t left_out = 0;
        for (const StyledPartition& below : m_partitions) {
            if (below.no_padding && partition.start > below.start && Fits(below)) left_out += below.Reserve();
        }
        partition.left_out = left_out;
        if (left_out <= partition.start) partition.data_start = partition.start - left_out;
    }

    bool Fits(const StyledPartition& partition) const {
        const uint64_t data_end = uint64_t{partition.start} + partition.length;
        return partition.end <= m_dev_blocks && data_end <= m_dev_blocks &&
               data_end <= uint64_t{partition.end} + 1;
    }

    // Each partition is checked, and then shown, before the next one is looked at.
    void CheckAndPostPartitions() const {
        for (auto partition = m_partitions.begin(); partition != m_partitions.end(); ++partition) {
            CheckFits(*partition);
            CheckReserves(*partition);
            for (auto other = m_partitions.begin(); other != partition; ++other) {
                CheckImageIsNotShared(*partition, *other);
                CheckImageIsNotShared(*other, *partition);
            }
            Post(
                "Partition#%d: start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) %sstyle = "
                "0x%X, "
                "maxBB = #%d [IN BLOCK]\n",
                partition->index, partition->start, partition->end, partition->length, partition->data_start,
                partition->no_padding ? "NO PADDING " : "", partition->style, partition->max_bb);
        }
        Post(
            "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not "
            "supportted!\n");
    }

    // Found here, an unknown style stops the job before anything is erased.
    void CheckStyles() const {
        for (const StyledPartition& partition : m_partitions) {
            if (partition.style <= kMapInPlace) continue;
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "Partition %u has style 0x%X: \"QMP Partition %u Style\", or bits 0 to 6 of its Attribute, "
                  "must be 0 to 3",
                  partition.index + 1, partition.style, partition.index + 1);
        }
    }

    void CheckFits(const StyledPartition& partition) const {
        CheckPartitionEnd(partition, m_dev_blocks, 356);
        CheckPartitionFits(partition, partition.index + 1, m_dev_blocks);
        if (partition.style == kMapSkip && partition.end >= m_dev_blocks) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "Partition %u: style 2 fills from End, which is %u; at most %u fits", partition.index + 1,
                  partition.end, m_dev_blocks - 1);
        }
    }

    // Style 2 packs its data at the end, so a reserve without padding would take away data of the next.
    void CheckReserves(const StyledPartition& partition) const {
        const auto above = [&](const StyledPartition& other) { return other.start > partition.start; };
        if (partition.no_padding && partition.style == kMapSkip && partition.Reserve() != 0 &&
            std::ranges::any_of(m_partitions, above)) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "Partition %u: style 2 without padding must be last, or have no reserve (it has %u blocks)",
                  partition.index + 1, partition.Reserve());
        }
        if (partition.left_out > partition.start) {
            Raise(
                ERR_ALG_CONFIG, __LINE__,
                "Partition %u: the reserves without padding below it, %llu blocks, move it out of the image; "
                "at most %u fit",
                partition.index + 1, static_cast<unsigned long long>(partition.left_out), partition.start);
        }
    }

    // An image block is written once, so two partitions cannot want it in different places.
    static void CheckImageIsNotShared(const StyledPartition& partition, const StyledPartition& other) {
        const uint32_t logical = partition.FirstLogical();
        if (!other.HoldsLogical(logical) || other.PlaceOf(logical) == partition.PlaceOf(logical)) return;
        Raise(ERR_ALG_CONFIG, __LINE__,
              "Partitions %u and %u both hold image block %u; none may start in a reserve without padding",
              other.index + 1, partition.index + 1, logical);
    }

    void SelectData() {
        for (uint32_t block = 0; block < NumBlocksProgGet(); ++block) {
            const StyledPartition* partition = FindPartition(block);
            if (partition != nullptr && !partition->HasTable()) continue;
            if (partition != nullptr) {
                m_bbmap_blk = block;
                DebugPrint("Found BBMAP block, setting program flag for block #%d\n", block);
            }
            Host().BlockSelSet(BLOCK_SEL_PROG, block, partition != nullptr);
            Host().BlockSelApply();
        }
    }

    void SizeTable() {
        m_BBTablepagesPerBlock = (m_dev_blocks + BlocksPerPage() - 1) / BlocksPerPage();
        if (const StyledPartition* partition = TablePartition()) {
            const uint32_t in_chunks = ChunksPerPage() * Bbt2BitPage::kBlocksPerSector;
            const uint64_t room =
                in_chunks < BlocksPerPage() ? in_chunks : uint64_t{BlocksPerPage()} * m_pages_per_blk;
            if (m_dev_blocks > room) {
                Raise(ERR_ALG_CONFIG, __LINE__, "The device has %u blocks; its bad block table can hold %u",
                      m_dev_blocks, static_cast<uint32_t>(room));
            }
            m_BBTablepages = m_BBTablepagesPerBlock * partition->length;
        }
        DebugPrint("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n", m_BBTablepagesPerBlock,
                   m_BBTablepages);
    }

    // Placement

    template <class Predicate>
    const StyledPartition* FirstPartition(Predicate wanted) const {
        const auto found = std::ranges::find_if(m_partitions, wanted);
        return found != m_partitions.end() ? &*found : nullptr;
    }

    const StyledPartition* FindPartition(uint32_t logical) const {
        return FirstPartition(
            [&](const StyledPartition& partition) { return partition.HoldsLogical(logical); });
    }

    const StyledPartition* TablePartition() const { return FirstPartition(&StyledPartition::HasTable); }

    // Block 0 and the last table block take each other's turn, so that the table is written first.
    // That works only if the host asks for both.
    uint32_t InWritingOrder(uint32_t logical) const {
        if (m_bbmap_blk == kNoBlock || (logical != 0 && logical != m_bbmap_blk)) return logical;
        const uint32_t operation = Host().CurOpGet();
        if (operation != AlgorithmTypes::PROGRAM && operation != kOpVerifyAfterProgram) return logical;
        if (FindPartition(0) == nullptr || !IsSelected(0) || !IsSelected(m_bbmap_blk)) return logical;
        return logical == 0 ? m_bbmap_blk : 0;
    }

    ConstBytes ExchangedPage(uint32_t logical, uint32_t page) {
        ReadImage(ImageOffset(logical, page), m_swap_buf);
        return m_swap_buf;
    }

    // The checks of a socket. They answer like ReportSocket.

    bool CheckBudgets(uint32_t socket) const {
        for (const StyledPartition& partition : m_partitions) {
            const uint32_t count = std::ranges::count_if(m_bad_blk_list[socket], [&](const BadBlkTable& bad) {
                return FirstPartition([&](const Partition& p) { return p.Holds(bad.blk); }) == &partition;
            });
            if (count > partition.max_bb &&
                ReportSocket(
                    socket, {.op = AlgorithmTypes::BBDETECT},
                    "There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB allowed\n",
                    count, partition.index, socket, partition.max_bb)) {
                return true;
            }
        }
        return false;
    }

    // A budget may be larger than the reserve.
    bool CheckRoom(uint32_t socket) const {
        if (!TakesPart(socket)) return false;
        for (const StyledPartition& partition : m_partitions) {
            if (partition.style != kSkip && partition.style != kMapSkip) continue;
            const uint32_t last = partition.style == kSkip ? partition.DataEnd() - 1 : partition.FirstPlace();
            const uint32_t physical = partition.Physical(m_bad_blk_list[socket], last);
            if (partition.Holds(physical) && physical < m_dev_blocks) continue;
            return ReportSocket(socket, "Skt%u: bad blocks push block %u out of partition#%u",
                                OperatorNumber(socket), last, partition.index);
        }
        return false;
    }

    // Table pages

    uint32_t ChunksPerPage() const { return m_page_sz_bytes / kChunkBytes; }
    uint32_t BlocksPerPage() const { return Bbt2BitPage::kBlocksPerByte * m_mainarea_sz_bytes; }
    uint32_t FirstBlockOf(uint32_t page, uint32_t chunk) const {
        return page * BlocksPerPage() + chunk * Bbt2BitPage::kBlocksPerSector;
    }

    ConstBytes BuildTablePage(uint32_t socket, ConstBytes image, uint32_t place, uint32_t page) {
        const Bytes bytes = m_page_buf.CopyOf(image, socket);
        BBMgr_SwapEndian(bytes);
        PutText(Chunk(bytes, 0).spare, kSignatureAt,
                place == m_dev_blocks - 1 ? Bbt2BitPage::kMainSignature : Bbt2BitPage::kMirrorSignature);
        for (uint32_t index = 0; index < ChunksPerPage(); ++index) {
            const Chunk chunk(bytes, index);
            FillBytes(chunk.data, kErased);
            Bbt2BitPage::MarkBadBlocks(chunk.data, m_bad_blk_list[socket], FirstBlockOf(page, index));
            if (index == kVersionChunk) kVersion.Put(chunk.spare, Bbt2BitPage::kVersion);
            PutBytes(chunk.spare, kParityAt, ecc::Rs10Ecc(chunk.data));
        }
        BBMgr_SwapEndian(bytes);
        return bytes;
    }

    // Chunks that lie wholly beyond the device do not count.
    bool IsIntact(Bytes bytes, uint32_t page) const {
        if (!HasSignature(Chunk(bytes, 0))) {
            DebugPrint("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
            return false;
        }
        for (uint32_t index = 0; index < ChunksPerPage() && FirstBlockOf(page, index) < m_dev_blocks;
             ++index) {
            if (HasParity(Chunk(bytes, index))) continue;
            DebugPrint("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
            return false;
        }
        return true;
    }

    void TakeEntries(uint32_t socket, Bytes bytes, uint32_t page) {
        const uint32_t first = FirstBlockOf(page, 0);
        for (uint32_t n = 0; n < BlocksPerPage() && first + n < m_dev_blocks; ++n) {
            const Chunk chunk(bytes, n / Bbt2BitPage::kBlocksPerSector);
            if (Bbt2BitPage::Entry(chunk.data, n % Bbt2BitPage::kBlocksPerSector) != Bbt2BitPage::kGood)
                m_BadBlockInfo_p[first + n] |= SocketBit(socket);
        }
        m_tbl_page_found[page] |= SocketBit(socket);
    }

    std::vector<StyledPartition> m_partitions;  // those in use
    uint32_t m_bbmap_blk = kNoBlock;            // the last logical block with a table
    SocketPages m_page_buf;
    HostBuffer<uint8_t> m_swap_buf;
    uint32_t m_BBTablepagesPerBlock = 0;
    uint32_t m_BBTablepages = 0;               // of all copies together
    std::vector<SocketMask> m_tbl_page_found;  // for each page of the table, who has an intact copy
    HostBuffer<uint8_t> m_BadBlockInfo_p;
};

const RegisterScheme<BBMgr_MixedStyleMPF, 0x9C> registration("Mixed style Multiple Partition");

}  // namespace
