// Plain skipping, except that the image's last four blocks go to the four highest good blocks. Page 0 of
// each of those is a DPS table of block numbers, which are rewritten for the socket's bad blocks.
#include "bbm/Fields.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/SocketBuffers.h"
#include "bbm/ecc/Hamming.h"
#include "bbm/skip/PlainSkip.h"

namespace {

constexpr uint32_t kDpsBlocks = 4;

// The DPS page is four chunks. Offsets count their data bytes only; all fields are little-endian.
//
//   52           a block number, moved up
//   68           number of bad blocks
//   104 + 48k    first field of entry k, a block number. Of entries 0 to 13 the ascending run from
//                entry 0 is moved up; entry 14 stays; entry 15 is moved down
//   spare 6..8   of each chunk: the Hamming code of its data
constexpr uint32_t kChunks = 4;
constexpr Le32 kBlockNumber{52};
constexpr Le32 kBadBlockCount{68};
constexpr uint32_t kMostRisingEntries = 14;
constexpr uint32_t kTopDownEntry = 15;
constexpr Le24 kSectorCode{6};

constexpr Le32 Entry(uint32_t k) {
    const uint32_t data_offset = 104 + 48 * k;
    return {data_offset + data_offset / kSectorBytes * kChunkSpareBytes};
}

// The skip rules, except that these two wrap at 32 bits: a blank field becomes 0.
void MoveUp(Bytes page, Le32 field, BadBlockList bad) {
    uint32_t block = field.Get(page);
    for (const BadBlkTable& entry : bad) {
        if (entry.blk <= block) ++block;
    }
    field.Put(page, block);
}

void MoveDown(Bytes page, Le32 field, BadBlockList bad) {
    uint32_t block = field.Get(page);
    for (size_t k = bad.size(); k-- > 0;) {
        if (bad[k].blk >= block) --block;
    }
    field.Put(page, block);
}

uint32_t RisingEntries(ConstBytes page) {
    uint32_t count = 1;
    while (count < kMostRisingEntries && Entry(count).Get(page) > Entry(count - 1).Get(page)) ++count;
    return count;
}

void RewriteDpsPage(Bytes page, BadBlockList bad) {
    MoveUp(page, kBlockNumber, bad);
    kBadBlockCount.Put(page, bad.size());
    const uint32_t rising = RisingEntries(page);
    for (uint32_t k = 0; k < rising; ++k) MoveUp(page, Entry(k), bad);
    MoveDown(page, Entry(kTopDownEntry), bad);
    for (uint32_t index = 0; index < kChunks; ++index) {
        const Chunk chunk(page, index);
        kSectorCode.Put(chunk.spare, ecc::make_ecc_256word(chunk.data));
    }
}

class BBMgr_Skip_DPS : public skipping::PlainSkip {
public:
    BBMgr_Skip_DPS(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : PlainSkip(params, bb_mark_offset, 297) {}
    ~BBMgr_Skip_DPS() override { DebugPrint("BBMgr_Skip_DPS: dtor\n"); }

    using PlainSkip::BlockNumTranslate;

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (m_dev_word_size != 1) RefuseBusWidth(173);
        CheckGeometry();
        m_bbmark_codes = MarkCodesAt(MARK_LOW_AND, {0, 53});
        m_page_buf = SocketPages(m_page_sz_bytes, 1, {ERR_ALG_CONFIG, 184, "Allocation of DPS Failed."});
    }

    SocketBlocks BlockNumTranslate(uint32_t logical, uint32_t start) override {
        if (logical < BottomBlocks()) return PlainSkip::BlockNumTranslate(logical, start);
        const uint32_t on_perfect_device = m_dev_blocks - (NumBlocksProgGet() - logical);
        SocketBlocks phys{};
        for (const uint32_t socket : kSockets)
            phys[socket] = SkipDown(m_bad_blk_list[socket], on_perfect_device, m_dev_blocks - 1);
        return phys;
    }

    // The DPS blocks are one device's own, and of no use in an image.
    uint32_t NumBlocksReadGet() override { return BottomBlocks(); }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        const ConstBytes image_page = ImagePage(blk, page, img);
        if (page != 0 || blk < BottomBlocks()) return PageData::Common(image_page);
        for (const uint32_t socket : kSockets)
            RewriteDpsPage(m_page_buf.CopyOf(image_page, socket), m_bad_blk_list[socket]);
        return m_page_buf.Data();
    }

    bool HasSpecialBBmark() override { return true; }
    const BBmark_code_list* GetSpecialBBmark() override { return &m_bbmark_codes; }

private:
    void CheckGeometry() const {
        if (m_mainarea_sz_bytes < kChunks * kSectorBytes || m_spare_sz_bytes < kChunks * kChunkSpareBytes) {
            Raise(ERR_ALG_CONFIG, __LINE__, "Pages have %u + %u bytes; a DPS page needs 2048 + 64",
                  m_mainarea_sz_bytes, m_spare_sz_bytes);
        }
    }

    // An image of fewer than four blocks has no DPS blocks.
    uint32_t BottomBlocks() {
        const uint32_t blocks = NumBlocksProgGet();
        return blocks < kDpsBlocks ? blocks : blocks - kDpsBlocks;
    }

    SocketPages m_page_buf;
    BBmark_code_list m_bbmark_codes;
};

const RegisterScheme<BBMgr_Skip_DPS, 0x54> registration("Skip with DPS");

}  // namespace
