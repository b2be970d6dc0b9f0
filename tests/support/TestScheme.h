// A skip scheme whose answers a test supplies, for the parts of the contract that StdNand must honour
// whatever the real schemes do. Linking TestScheme.cpp registers it.
#pragma once

#include <functional>

#include "bbm/BBMgr_Skip.h"

namespace test {

constexpr uint32_t kTestScheme = 0x7E57;

class TestScheme;

// While one exists the scheme follows it; what is not set is plain skipping.
struct Script {
    Script();
    Script(const Script&) = delete;
    ~Script();

    std::function<void(uint32_t logical, SocketBlocks& phys)> translate;
    // Past the blocks that the scheme programs, a script with `page` or `window` starts from no data.
    std::function<void(uint32_t blk, uint32_t page, PageData& data)> page;
    std::function<void(uint32_t blk, const ImagePageInfo& img)> window;  // what each page is taken from
    std::optional<uint32_t> read_blocks;
    std::optional<uint32_t> words_per_page;  // that are programmed and verified
    BBmark_code_list mark_codes;
    bool limits_blank_check = false;
    bool erase_before_fill = false;

    MARK_BAD_E marking = MARK_BAD_NOTHING;
    PerSocket<std::vector<uint32_t>> to_mark;  // they get 0x00 in the first spare byte of every page
    std::vector<std::pair<uint32_t, SocketBlocks>> pre_program;

    // Both styles keep what was read; `found` is the table that the scheme then hands over.
    BBMARK_STYLE_E style = BBMARK_DEFAULT;
    BadBlockMgr::PageAddress table_page;
    PerSocket<std::vector<uint16_t>> table_words;
    std::optional<std::vector<uint8_t>> found;

    TestScheme* scheme = nullptr;  // once it is built
};

class TestScheme : public BBMgr_Skip {
public:
    TestScheme(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset);

    using BadBlockMgr::RefuseMisplacedSockets;
    using BadBlockMgr::UserDataSizeCheck;
    using BBMgr_Skip::BlockNumTranslate;

    SocketBlocks BlockNumTranslate(uint32_t logical) override;
    uint32_t NumBlocksReadGet() override { return m_script.read_blocks.value_or(NumBlocksProgGet()); }
    uint32_t NumWordsProgPerPageGet(uint32_t blk, uint32_t page) override {
        return m_script.words_per_page.value_or(BBMgr_Skip::NumWordsProgPerPageGet(blk, page));
    }
    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override;
    MARK_BAD_E GetBlocksToMarkBad(SocketBlockLists& lists, Bytes page, uint32_t& mark_pages) override;
    bool EraseBadBlockBeforeFillWithZeros() override { return m_script.erase_before_fill; }
    bool HasSpecialBBmark() override { return !m_script.mark_codes.empty(); }
    const BBmark_code_list* GetSpecialBBmark() override { return &m_script.mark_codes; }
    uint32_t GetNumBlocksPreProg() override { return m_script.pre_program.size(); }
    uint32_t GetPreProgBlock(uint32_t index, SocketBlocks& phys) override;
    bool BBMDisturbBlankCheck() override { return m_script.limits_blank_check; }

    BBMARK_STYLE_E BB_QueryStyle() override { return m_script.style; }
    // Page 1 of a block marks it bad when byte 7 is not 0x55.
    uint32_t BB_MarkGetNumPages(uint32_t) override { return 1; }
    uint32_t BB_MarkQueryPage(uint32_t i, uint32_t blk, std::span<uint16_t> expected,
                              std::span<uint16_t> ignored) override;
    uint32_t BB_MarkAnalyzePageResult(uint32_t i, uint32_t blk, std::span<const uint16_t> differing) override;
    uint32_t BB_TableGetNumPages() override { return 1; }
    PageAddress BB_TableQueryPage(uint32_t) override { return m_script.table_page; }
    bool BB_TableAnalyzeResult(uint32_t i, const TablePages& data) override;
    bool BB_GetBadBlockInfo(Bytes table) override;

private:
    Script& m_script;
};

}  // namespace test
