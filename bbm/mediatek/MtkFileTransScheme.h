// What the file-translation schemes share: the partitions, the FS area with its regions and pattern
// blocks, the placement table, the boot, list and map pages, the translation and the limits. A scheme
// is this class with a variant, and overrides where its layout has more.
//
// Code blocks skip the bad blocks from block 0. FS block i goes to the region that placement value i
// names, onto the next good block behind the region's pattern block. The pages:
//
//   block 0, page 0                     boot page
//   partition 2's first block, last     partition list (another place in some layouts)
//   a code partition's first block      its block map, where CodeFlag and the map flag are 1
//   page 0 of each pattern block        the region's bad blocks + 12
//
// Every one of them gets a new spare area. A 16-bit device holds each pair of bytes exchanged; pages
// are exchanged, built and exchanged back.
#pragma once

#include <optional>
#include <string>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/SocketBuffers.h"
#include "bbm/mediatek/MtkFileTransLayout.h"
#include "bbm/mediatek/MtkFileTransPages.h"
#include "bbm/mediatek/MtkSpare.h"

namespace mtk {

// What sets one file-translation scheme apart.
struct FileTransVariant {
    FileTransSettings settings;
    ListPageFormat list_page;
    bool debug_lines;  // on the debug console, about the FS area
};

class FileTransScheme : public BBMgr_Qualcomm {
public:
    FileTransScheme(const BB_SCHEME_PARAMS& params, uint32_t mark_offset, const FileTransVariant& variant);

    void Initialize() override;
    SocketBlocks BlockNumTranslate(uint32_t logical) override;
    // Far enough for the FS area, which may lie among the blocks that could otherwise be lost to bad ones.
    uint32_t NumBlocksProgGet() override;
    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override;
    bool BadBlocksReadNotify() override;

protected:
    // What one page holds. kOwn pages are the scheme's own, told apart by `index`.
    struct PagePlan {
        enum Kind : uint8_t { kImage, kBoot, kList, kMap, kPattern, kOwn } kind = kImage;
        uint32_t index = 0;  // the partition of a map page, the region of a pattern page
        bool new_spare = true;
    };

    // After the partitions: the scheme's own settings and checks.
    virtual void ReadOwnSettings() {}
    // Before the selection is applied.
    virtual void ChangeOwnSelection() {}
    // The logical blocks below F on one socket.
    virtual void MapCodeArea(uint32_t socket);
    // A page of a block below F, but the boot page.
    virtual PagePlan PlanCodePage(uint32_t blk, uint32_t page);
    virtual void FillOwnPage(uint32_t /*kind*/, uint32_t /*socket*/, Bytes /*main*/) {}
    virtual SpareLayout Spare() const { return SetSpareAreaValues; }

    PagePlan PlanMapPage(uint32_t blk, uint32_t page) const;
    SocketMap MapOf(uint32_t socket) const;
    const FileTransLayout& Layout() const { return m_layout; }

    BlockMaps m_blk_map;

private:
    void CheckGeometry() const;
    void CheckMapTables() const;
    void CheckImageHoldsTheCode() const;
    void CheckImageBlocks() const;
    void ChangeSelection();
    uint32_t ProgBlocks() const;
    uint32_t EntriesPerMapPage() const { return m_page_size / 4; }

    bool RefuseCrowdedFsAreas();
    // Answers the sockets that cannot take the layout, and reports them.
    SocketMask MapBlocks(bool& refused);
    std::optional<std::string> MapFsArea(uint32_t socket);
    std::optional<std::string> CodeInFsArea(uint32_t socket) const;
    void PostRegions(uint32_t socket) const;

    PagePlan PlanPage(uint32_t blk, uint32_t page);
    Bytes BuildPage(uint32_t socket, ConstBytes image, const PagePlan& plan, uint32_t page);
    uint32_t FillPage(const PagePlan& plan, uint32_t socket, Bytes main, uint32_t page);

    FileTransVariant m_variant;
    FileTransLayout m_layout;
    HostBuffer<uint32_t> m_placement;
    SocketPages m_page_buf;
    bool m_buffers_made = false;
};

}  // namespace mtk
