// MediaTek images whose layout travels with them: no settings, but a header at the start of the image
// (the IM file) with tables of boot, code and file-system images and a list of physical blocks.
// V310ImFile.h reads and checks it, V310Placement.h places every image on each socket, V310Pages.h
// fills in the socket's own boot layout, control and mapping-table pages.
//
// Every page reaches the device as four sectors of 512 main and 16 spare bytes. Pages that carry a
// socket's fields, and every page of a file-system disk's header blocks, get a BCH code in each
// sector; all others keep the image's spare bytes. Only blocks of an image are programmed, less the
// blocks in front of each disk's header.
#include <algorithm>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/Fields.h"
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/SocketBuffers.h"
#include "bbm/mediatek/V310Pages.h"

namespace {

using v310::ImFile;
using v310::SocketLayout;

class BBMgr_MTK_WCT_V310 : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    using BBMgr_Qualcomm::BlockNumTranslate;

    void Initialize() override {
        BadBlockMgr::Initialize();
        CheckGeometry();
        m_file = v310::ReadImFile(Geometry());
        for (SocketLayout& layout : m_layout) {
            layout.map = {m_dev_blocks, kNoBlock};
            layout.idx = {m_dev_blocks, kNoBlock};
        }
        for (auto& bad : m_badBlk) bad = {m_dev_blocks, 0};
        m_pageBuf = SocketPages(m_page_sz_bytes);
        m_common = {m_page_sz_bytes, kErased};
        m_work = {m_page_sz_bytes, kErased};
        m_restored = {m_page_sz_bytes, kErased};
        SelectImages();
    }

    SocketBlocks BlockNumTranslate(uint32_t logical) override {
        SocketBlocks phys{};
        for (const uint32_t socket : kSockets) {
            const HostBuffer<uint32_t>& map = m_layout[socket].map;
            phys[socket] = logical < map.size() && map[logical] != kNoBlock ? map[logical] : m_dev_blocks - 1;
        }
        return phys;
    }

    // Never short of an image, whatever the most bad blocks.
    uint32_t NumBlocksProgGet() override {
        return std::max(m_dev_blocks - std::min(m_blk_bad_max, m_dev_blocks), m_file.ImagesEnd());
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        const ConstBytes source = SourceOf(ImagePage(blk, page, img));
        const v310::PageKind kind = v310::KindOf(m_file, blk, page);
        if (!kind.Built()) {
            v310::ConvertFormat(m_common, source);
            return PageData::Common(m_common);
        }
        for (const uint32_t socket : kSockets) BuildPage(socket, source, kind, blk, page);
        return m_pageBuf.Data();
    }

    void NewDevicesNotify() override {
        BadBlockMgr::NewDevicesNotify();
        ForgetDevices();
    }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        ForgetDevices();
        for (const uint32_t socket : kSockets) {
            if (!TakesPart(socket)) continue;
            const std::string fault = MakeRemapTables(socket);
            if (!fault.empty() && ReportSocket(socket, "%s", fault.c_str())) return true;
        }
        return RefuseMisplacedSockets(
            [this](uint32_t socket, uint32_t logical) { return m_layout[socket].map[logical]; });
    }

private:
    v310::ImGeometry Geometry() const {
        return {m_dev_blocks,        m_img_blocks,    m_pages_per_blk,
                m_mainarea_sz_bytes, m_page_sz_bytes, m_data_width};
    }

    void CheckGeometry() const {
        if (m_mainarea_sz_bytes != v310::kMainBytes)
            Raise(ERR_ALG_CONFIG, __LINE__, "This BBM only support 2K page size.\n");
        if (m_spare_sz_bytes < v310::kSpareBytes) {
            Raise(ERR_ALG_CONFIG, __LINE__, "The spare area has %u bytes; this BBM needs %u",
                  m_spare_sz_bytes, v310::kSpareBytes);
        }
    }

    // Only the images are programmed, and of each disk not the blocks in front of its header.
    void SelectImages() const {
        DeselectBlocks(0, m_dev_blocks);
        for (const auto* images : {&m_file.boot, &m_file.code, &m_file.fs}) {
            for (const v310::tImage& image : *images) SelectBlocks(image.start, image.End());
        }
        for (const v310::FsDisk& disk : m_file.disks) DeselectBlocks(disk.first, disk.HeaderStart());
        Host().BlockSelApply();
    }

    void ForgetDevices() {
        for (SocketLayout& layout : m_layout) layout.Clear();
        for (auto& bad : m_badBlk) bad.Fill(0);
    }

    // Empty when the socket has room for every image.
    std::string MakeRemapTables(uint32_t socket) {
        for (const BadBlkTable& entry : m_bad_blk_list[socket]) {
            if (entry.blk < m_dev_blocks) m_badBlk[socket][entry.blk] = 1;
        }
        v310::SocketPlacer placer(m_file, m_badBlk[socket], socket, m_pages_per_blk, m_layout[socket]);
        std::string fault = placer.MakeBootRemapTable();
        if (fault.empty()) fault = placer.MakeCodeRemapTable();
        if (fault.empty()) fault = placer.MakeFSRemapTable();
        return fault;
    }

    // In 8-bit order: exchanged on 16-bit devices before the fields go in, and back after the code.
    // An image that was just read holds its pages as the chip does, sector by sector.
    ConstBytes SourceOf(ConstBytes image_page) {
        if (m_api_p->CurOpGet() != kOpVerifyAfterRead) return image_page;
        v310::RestoreFormat(m_restored, image_page);
        return m_restored;
    }

    void BuildPage(uint32_t socket, ConstBytes source, const v310::PageKind& kind, uint32_t blk,
                   uint32_t page) {
        PutBytes(m_work, 0, source);
        if (m_data_width == 16) SwapPairs(m_work);
        v310::WriteFields(m_work, kind, m_file, m_layout[socket], blk, page, m_pages_per_blk);
        const Bytes out = m_pageBuf.Page(socket);
        v310::ConvertFormat(out, m_work);
        v310::AddSectorCodes(out);
        if (m_data_width == 16) SwapPairs(out);
    }

    ImFile m_file;
    PerSocket<SocketLayout> m_layout;
    PerSocket<HostBuffer<uint8_t>> m_badBlk;
    SocketPages m_pageBuf;
    HostBuffer<uint8_t> m_common;    // an image page, converted
    HostBuffer<uint8_t> m_work;      // a socket's fields in an image page
    HostBuffer<uint8_t> m_restored;  // a page read back, in the image's order
};

const RegisterScheme<BBMgr_MTK_WCT_V310, 0xE8> registration("MTK WCT/SE2/CS5 Style V310");

}  // namespace
