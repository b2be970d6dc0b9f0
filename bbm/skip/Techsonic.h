// The Techsonic layouts: every page of a socket's first good block holds a table of its bad blocks, and
// the image follows from the next good block. The table block is an extra logical block behind the image.
//
// With "device blocks offset" = k above 0 there is no table, and the image starts at good block k + 1.
#pragma once

#include <string_view>

#include "bbm/BBMgr_Skip.h"
#include "bbm/SocketBuffers.h"
#include "bbm/skip/SkipRun.h"

namespace skipping {

class Techsonic : public BBMgr_Skip {
public:
    static constexpr const char* m_spec_func_offset = "device blocks offset";

    using BBMgr_Skip::BlockNumTranslate;

    void Initialize() override;
    SocketBlocks BlockNumTranslate(uint32_t logical) override;
    uint32_t NumBlocksProgGet() override { return ImageBlocks() + (HasTable() ? 1 : 0); }
    uint32_t NumBlocksReadGet() override { return ImageBlocks(); }
    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override;
    bool BadBlocksReadNotify() override;

protected:
    struct Variant {
        std::string_view signature;
        uint32_t count_bytes;
        ErrorSite page_range_site;
    };

    Techsonic(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset, const Variant& variant)
        : BBMgr_Skip(params, bb_mark_offset), m_variant(variant) {}

private:
    uint32_t ImageBlocks() const {
        return std::min(m_img_blocks, m_dev_blocks - m_blk_offset - m_blk_bad_max);
    }
    SkipRun ImageRun() const { return {.first = 0, .end = ImageBlocks(), .shift = m_blk_offset + 1}; }
    bool HasTable() const { return m_blk_offset == 0; }
    bool IsTableBlock(uint32_t logical) const { return HasTable() && logical == ImageBlocks(); }
    bool BuildTablePage(uint32_t socket);

    Variant m_variant;
    SocketPages m_page_buf;
    uint32_t m_blk_offset = 0;
};

}  // namespace skipping
