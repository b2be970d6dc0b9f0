#include "tests/support/TestScheme.h"

#include "bbm/SchemeRegistry.h"

namespace test {
namespace {

Script* current = nullptr;

const RegisterScheme<TestScheme, kTestScheme> registration("Test scheme");

}  // namespace

Script::Script() {
    current = this;
}

Script::~Script() {
    current = nullptr;
}

TestScheme::TestScheme(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
    : BBMgr_Skip(params, bb_mark_offset), m_script(*current) {
    m_script.scheme = this;
}

SocketBlocks TestScheme::BlockNumTranslate(uint32_t logical) {
    SocketBlocks phys = BBMgr_Skip::BlockNumTranslate(logical);
    if (m_script.translate) m_script.translate(logical, phys);
    return phys;
}

PageData TestScheme::PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) {
    if (m_script.window) m_script.window(blk, img);
    // Past what it programs a script starts from no data, as a scheme with pages of its own there does.
    const bool own_page =
        (m_script.page || m_script.window) && blk >= std::min(m_img_blocks, NumBlocksProgGet());
    PageData data = own_page ? PageData::None() : BadBlockMgr::PageDataGet(blk, page, img);
    if (m_script.page) m_script.page(blk, page, data);
    return data;
}

MARK_BAD_E TestScheme::GetBlocksToMarkBad(SocketBlockLists& lists, Bytes page, uint32_t& mark_pages) {
    for (const uint32_t socket : kSockets) lists[socket] = m_script.to_mark[socket];
    page[m_mainarea_sz_bytes] = 0x00;
    mark_pages = m_pages_per_blk;
    return m_script.marking;
}

uint32_t TestScheme::GetPreProgBlock(uint32_t index, SocketBlocks& phys) {
    phys = m_script.pre_program.at(index).second;
    return m_script.pre_program[index].first;
}

uint32_t TestScheme::BB_MarkQueryPage(uint32_t, uint32_t, std::span<uint16_t> expected,
                                      std::span<uint16_t> ignored) {
    std::ranges::fill(ignored, 0xFFFF);
    expected[7] = 0x55;
    ignored[7] = 0xFF00;
    return 1;
}

uint32_t TestScheme::BB_MarkAnalyzePageResult(uint32_t, uint32_t blk, std::span<const uint16_t> differing) {
    if (!m_script.found) m_script.found.emplace(m_dev_blocks);
    return m_script.found->at(blk) = differing[7];
}

bool TestScheme::BB_TableAnalyzeResult(uint32_t, const TablePages& data) {
    for (const uint32_t socket : kSockets)
        m_script.table_words[socket].assign(data[socket].begin(), data[socket].end());
    return true;
}

bool TestScheme::BB_GetBadBlockInfo(Bytes table) {
    if (m_script.found) std::ranges::copy(*m_script.found, table.begin());
    return m_script.found.has_value();
}

}  // namespace test
