// The 16 ascending partitions of id 0x1A, for products that mark a bad block in the main area. With
// "bad block detection" a block is bad when, in any of a run of pages, a run of bytes is not erased.
#include <algorithm>

#include "bbm/Fields.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/BBMgr_QualcommMPF.h"

namespace {

constexpr uint32_t kDefaultMarkPages = 2;
constexpr uint16_t kAllBits = 0xFFFF;

uint32_t SettingWithin(const char* name, uint32_t least, uint32_t most, uint32_t otherwise) {
    const uint32_t value = Setting(name).value_or(otherwise);
    return value >= least && value <= most ? value : otherwise;
}

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
public:
    BBMgr_QMP_spBBM(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : BBMgr_QualcommMPF(params, bb_mark_offset) {
        DebugPrint("BBMgr_QMP_spBBM construct\n");
    }
    ~BBMgr_QMP_spBBM() override { DebugPrint("BBMgr_QMP_spBBM Destruct()\n"); }

    void Initialize() override {
        DebugPrint("BBMgr_QMP_spBBM Initialize()\n");
        BBMgr_QualcommMPF::Initialize();
        m_BBTable = {
            m_dev_blocks, 0, {ERR_ALG_CONFIG, 250, "Not Enough Available Memory., NULL == m_BBTable\n"}};
        ReadMarkLocation();
        PostMarkLocation();
    }

    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    void BB_InitialHandleBBMark() override { m_BBTable.Fill(0); }
    uint32_t BB_MarkGetNumPages(uint32_t /*blk*/) override { return m_bbm_pages; }

    uint32_t BB_MarkQueryPage(uint32_t i, uint32_t /*blk*/, std::span<uint16_t> expected,
                              std::span<uint16_t> ignored) override {
        std::ranges::fill(expected, kAllBits);
        std::ranges::fill(ignored, kAllBits);
        const std::span mark = ignored.subspan(m_bbm_main_pos, MarkWords(317));
        std::ranges::fill(mark, IgnoredBits(WholeWordAndCode(m_dev_word_size)));
        if (m_bbm_main_bytes % m_dev_word_size != 0) mark.back() = IgnoredBits(MARK_LOW_AND);
        return m_bbm_page + i;
    }

    uint32_t BB_MarkAnalyzePageResult(uint32_t /*i*/, uint32_t blk,
                                      std::span<const uint16_t> differing) override {
        SocketMask marked = 0;
        for (const uint16_t sockets : differing.subspan(m_bbm_main_pos, MarkWords(345)))
            marked |= sockets & kAllSockets;
        m_BBTable[blk] |= marked;
        return marked;
    }

    bool BB_GetBadBlockInfo(Bytes table) override {
        PutBytes(table, 0, m_BBTable);
        return true;
    }

private:
    // A mark of no pages or no bytes would hide every bad block.
    void ReadMarkLocation() {
        m_bbm_page = SettingWithin("BBM location Page within Block", 0, m_pages_per_blk - 1, 0);
        const uint32_t pages_left = m_pages_per_blk - m_bbm_page;
        m_bbm_pages =
            SettingWithin("BBM location Pages", 1, pages_left, std::min(kDefaultMarkPages, pages_left));
        m_bbm_main_pos = SettingWithin("BBM location in Main Area", 0, m_page_size - 1, 0);
        const uint32_t bytes_left = m_dev_word_size * (m_page_size - m_bbm_main_pos);
        m_bbm_main_bytes = SettingWithin("BBM bytes in Main Area", 1, bytes_left, m_dev_word_size);
    }

    void PostMarkLocation() const {
        Post("If use the BBM specified BBM detection, then:\n");
        Post("BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes #%d bytes\n",
             m_bbm_main_pos, m_bbm_main_bytes);
        Post("In page #%d to #%d, (0 based) of each block\n", m_bbm_page, m_bbm_page + m_bbm_pages - 1);
        Post("----------------------------------------------\n");
    }

    uint32_t MarkWords(ErrorSite unknown_width) const {
        if (m_dev_word_size != 1 && m_dev_word_size != 2)
            Raise(ERR_ALG_CONFIG, unknown_width, "DEVICE WIDTH not supported!\n");
        return (m_bbm_main_bytes + m_dev_word_size - 1) / m_dev_word_size;
    }

    HostBuffer<uint8_t> m_BBTable;  // a SocketMask for each block
    uint32_t m_bbm_page = 0;
    uint32_t m_bbm_pages = kDefaultMarkPages;
    uint32_t m_bbm_main_pos = 0;  // in bus words
    uint32_t m_bbm_main_bytes = 0;
};

const RegisterScheme<BBMgr_QMP_spBBM, 0xDB> registration("QMP with Special BB Mark");

}  // namespace
