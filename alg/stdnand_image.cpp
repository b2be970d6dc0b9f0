// StdNand: two looks at the data before it is programmed. Pages of all 0xFF may be left out, and a
// page that would make its block look bad stops the job.
#include "alg/stdnand.h"

namespace {

constexpr uint16_t kNoFreeTail = 0xFFFF;

uint8_t SpareByte(ConstBytes spare, size_t index) {
    return index < spare.size() ? spare[index] : kErased;
}

bool LooksGood(BBMARK_CODE_E code, ConstBytes spare, size_t position, uint32_t word_bytes) {
    const bool first = SpareByte(spare, position * word_bytes) == kErased;
    const bool second = SpareByte(spare, position * word_bytes + 1) == kErased;
    switch (IgnoredBits(code)) {
        case 0x00FF: return first;
        case 0xFF00: return word_bytes == 2 ? second : first;
        default: return first && second;
    }
}

// Nothing for a spare area that reads as good, else the position at which that was settled.
std::optional<uint32_t> MarkedPosition(const BBmark_code_list& codes, ConstBytes spare, uint32_t word_bytes) {
    bool any_or_code = false;
    uint32_t position = 0;
    for (; position < codes.size() && codes[position] != MARK_END; ++position) {
        const BBMARK_CODE_E code = codes[position];
        if (!IsCompareCode(code)) continue;
        const bool good = LooksGood(code, spare, position, word_bytes);
        if (IsAndCode(code) && good) return std::nullopt;
        if (!IsAndCode(code) && !good) return position;
        any_or_code |= !IsAndCode(code);
    }
    return any_or_code ? std::nullopt : std::optional(position);
}

[[noreturn]] void PostAndRaise(ErrorSite site, const std::string& text) {
    Post("%s", text.c_str());
    Raise(ERR_ALG_CONFIG, site, "%s", text.c_str());
}

}  // namespace

// Free pages

void StdNand::SetUpFreePageTables() {
    m_bSkipFreePages = SettingIsOn("Skip Free Pages");
    m_bSkipLastFreeSpace = SettingIsOn("Skip Last Free Space");
    if (m_bSkipFreePages)
        DebugPrint("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
    if (m_bSkipLastFreeSpace) {
        DebugPrint(
            "Within a block, The last Free spaces which all pages are filled with all 0xFF will skip "
            "programming\n");
    }
    m_BlockExamined.clear();
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return;

    if (m_pPageFreeStatus.empty()) {
        const uint64_t pages = uint64_t{m_ImageBlocks} * m_PagesPerBlock;
        m_pPageFreeStatus = {
            (pages + 7) / 8, 0, {ERR_ALG_CONFIG, {1655, kFile}, "No enough space for m_pPageFreeStatus"}};
    }
    if (m_pBlockLastFreeSpaceBgnPage.empty()) {
        m_pBlockLastFreeSpaceBgnPage = {
            m_ImageBlocks,
            kNoFreeTail,
            {ERR_ALG_CONFIG, {1659, kFile}, "No enough space for m_pBlockLastFreeSpaceBgnPage"}};
    }
    m_BlockExamined.resize(m_ImageBlocks);
}

// The tables count only for examined blocks, and examining one rewrites all its entries.
void StdNand::ForgetFreePages() {
    m_BlockExamined.assign(m_BlockExamined.size(), false);
}

void StdNand::ForgetFreePages(uint32_t block) {
    if (block < m_BlockExamined.size()) m_BlockExamined[block] = false;
}

void StdNand::CheckBlockFreePages(const ImagePageInfo& img, uint32_t block) {
    if (block >= m_BlockExamined.size() || m_BlockExamined[block]) return;
    for (uint32_t page = 0; page < m_PagesPerBlock; ++page) {
        const OutgoingPage out = FetchPage(img, block, page);
        CheckPageFree(out.mode == DATA_MODE_COMMON ? out.data[0] : ConstBytes(), block, page);
    }
    uint16_t& tail = m_pBlockLastFreeSpaceBgnPage[block];
    tail = kNoFreeTail;
    for (uint32_t page = m_PagesPerBlock; page > 0 && IsPageBlank(block, page - 1); --page) tail = page - 1;
    m_BlockExamined[block] = true;
}

// A page without common data is never free.
void StdNand::CheckPageFree(ConstBytes data, uint32_t block, uint32_t page) {
    const uint32_t index = block * m_PagesPerBlock + page;
    const uint8_t bit = 1U << index % 8;
    uint8_t& bits = m_pPageFreeStatus[index / 8];
    bits = !data.empty() && IsBlank(data) ? bits | bit : bits & ~bit;
}

bool StdNand::IsPageBlank(uint32_t block, uint32_t page) const {
    const uint32_t index = block * m_PagesPerBlock + page;
    return (m_pPageFreeStatus[index / 8] >> index % 8 & 1) != 0;
}

bool StdNand::FreePagesKnown(uint32_t block) const {
    return block < m_BlockExamined.size() && m_BlockExamined[block];
}

// Only for a block whose free pages are known.
bool StdNand::IsLeftFree(uint32_t block, uint32_t page) const {
    return m_bSkipFreePages ? IsPageBlank(block, page) : m_pBlockLastFreeSpaceBgnPage[block] <= page;
}

// Bad-block marks in the image

// Once a block, so that its pages need not ask.
void StdNand::NoteMarkPages(uint32_t block) {
    m_BlockMarkPages.assign(m_PagesPerBlock, 0);
    const uint32_t mark_pages = GetBBMarkPages(block);
    for (uint32_t k = 0; k < mark_pages; ++k) {
        if (const uint32_t page = GetRealBBMarkPage(block, k); page < m_PagesPerBlock)
            m_BlockMarkPages[page] = 1;
    }
}

void StdNand::CheckImageBadBlkmark(const OutgoingPage& out, uint32_t block, uint32_t page) {
    if (out.words <= m_MainWords) return;
    const BBmark_code_list* codes = MarkCodes();
    const bool common = out.mode == DATA_MODE_COMMON;
    for (uint32_t socket = 0; socket < (common ? 1 : kNumSockets); ++socket) {
        if (out.data[socket].empty()) continue;
        const ConstBytes spare = out.data[socket].subspan(m_MainWords * WordBytes());
        if (codes == nullptr) {
            CheckImageFactoryMark(spare, block, page);
        } else if (const auto position = MarkedPosition(*codes, spare, WordBytes())) {
            const std::string which = common ? "" : Format("skt=%d ", socket);
            PostAndRaise(
                {1920, kFile},
                Format("Datafile has invalid bad block mark: blk=%d, page=%d %sBBmark != NULL i =  %d\n",
                       block, page, which.c_str(), *position));
        }
    }
}

void StdNand::CheckImageFactoryMark(ConstBytes spare, uint32_t block, uint32_t page) const {
    const uint32_t at = m_BadBlkmarkOffset * WordBytes();
    uint32_t marked_byte = 0;
    bool good = false;
    if (m_DataWidth == 8) {
        good = SpareByte(spare, at) == kErased;
    } else if (m_bUse8BitBadBlockMarking) {
        marked_byte = at + (m_pFlashAPI->ParamFlagGet(kParamLowByteFirst) ? 1 : 0);
        good = SpareByte(spare, marked_byte) == kErased;
    } else {
        good = (SpareByte(spare, at) << 8 | SpareByte(spare, at + 1) | m_BBMarkCompMask) == kAllOnes;
    }
    if (good) return;

    const std::string cause = Format("Datafile has invalid bad block mark: blk=%d, page=%d", block, page);
    const std::string where = Format(
        "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, "
        "m_BadBlkmarkOffset = %d",
        m_DataWidth, m_bUse8BitBadBlockMarking, marked_byte, m_BadBlkmarkOffset);
    Post("%s\n", cause.c_str());
    Post("%s\n", where.c_str());
    // The operator sees the error's text alone, so it names the page before the details.
    Raise(ERR_ALG_CONFIG, {1954, kFile}, "%s; %s", cause.c_str(), where.c_str());
}
