// The WCT schemes: a MediaTek image of code partitions, and perhaps an FDM 4 or FDM 5 file system,
// laid around each socket's bad blocks, with the pages that name blocks rebuilt for each socket.
//
//   WctLayout     what the settings and the image say, read and checked once at Initialize
//   WctPlacement  each socket's map, from its bad blocks
//   WctPages      which pages are rebuilt, and how
//
// The two schemes differ only in their wct::Variant.
#pragma once

#include <optional>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/SocketBuffers.h"
#include "bbm/mediatek/WctPages.h"

class WctScheme : public BBMgr_Qualcomm {
public:
    WctScheme(const BB_SCHEME_PARAMS& params, uint32_t mark_offset, const wct::Variant& variant)
        : BBMgr_Qualcomm(params, mark_offset), m_variant(variant) {}

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    SocketBlocks BlockNumTranslate(uint32_t logical) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override;
    bool BadBlocksReadNotify() override;

private:
    void ChangeSelection() const;
    void ApplyOften() const;
    bool CheckFileSystemBadBlocks() const;
    bool MapSockets();
    bool RefuseCollisions();
    PageData BuildPages(uint32_t blk, const wct::PageRule& rule, ConstBytes image_page);
    void PrintLayout() const;
    void PrintMap(uint32_t socket) const;
    void PrintPage(uint32_t socket, uint32_t blk, const wct::PageRule& rule) const;

    const wct::Variant& m_variant;
    wct::Geometry m_geometry{};
    std::optional<wct::Layout> m_layout;
    std::optional<wct::PageMaker> m_pages;
    PerSocket<wct::SocketMap> m_maps;
    SocketPages m_page_buf;
};
