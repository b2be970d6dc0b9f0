#include "bbm/skip/Techsonic.h"

#include "bbm/Fields.h"
#include "bbm/HostServices.h"

namespace skipping {
namespace {

// The table page, the same on any bus. C is the width of the count: 1 in Mode4, 2 in Mode5.
//
//   0        the signature, 13 characters and 00
//   14       FF FF
//   16       number of entries + 1, cut to C bytes, little-endian
//   16 + C   00 00
//   18 + C   the bad blocks, ascending, each cut to 16 bits, little-endian
//   then     0xFF to the end of the page
constexpr U8 kSignatureEnd{13};
constexpr uint32_t kCountOffset = 16;

// An overrun is published as one of "Skip Bad Blocks".
constexpr ErrorSite kOverrunSite{209, "bbm/BBMgr_Skip.cpp"};

}  // namespace

void Techsonic::Initialize() {
    BadBlockMgr::Initialize();
    m_page_buf = SocketPages(m_page_sz_bytes);
    m_blk_offset = Setting(m_spec_func_offset).value_or(0);
    if (uint64_t{m_blk_offset} + m_blk_bad_max >= m_dev_blocks) {
        Raise(ERR_ALG_CONFIG, __LINE__,
              "%s is %u; it must be below the %u blocks of the device less the %u that may be bad",
              m_spec_func_offset, m_blk_offset, m_dev_blocks, m_blk_bad_max);
    }
}

SocketBlocks Techsonic::BlockNumTranslate(uint32_t logical) {
    if (IsTableBlock(logical)) return SkipRun{0, 1}.Translate(m_bad_blk_list, 0, m_dev_blocks, kOverrunSite);
    return ImageRun().Translate(m_bad_blk_list, logical, m_dev_blocks, kOverrunSite);
}

PageData Techsonic::PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
        RaiseOutsideLayout(m_variant.page_range_site, blk, page, NumBlocksProgGet(), m_pages_per_blk);
    return IsTableBlock(blk) ? m_page_buf.Data() : BadBlockMgr::PageDataGet(blk, page, img);
}

// The block count does not allow for the block in front of the image, so a full image overruns a
// device that has exactly as many bad blocks as are allowed.
bool Techsonic::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool refused = false;
    for (const uint32_t socket : kSockets) {
        refused |= ImageRun().ReportOverrun(socket, m_bad_blk_list[socket], m_dev_blocks);
        if (HasTable()) refused |= BuildTablePage(socket);
    }
    return refused;
}

// Answers like ReportSocket.
bool Techsonic::BuildTablePage(uint32_t socket) {
    const BadBlockList bad = m_bad_blk_list[socket];
    const uint32_t count = bad.size();
    const Le16 zeros{kCountOffset + m_variant.count_bytes};
    const Le16 entries = zeros.At(1);
    const Bytes page = m_page_buf.Erased(socket);
    if (entries.At(count).offset > m_mainarea_sz_bytes) {
        return TakesPart(socket) && ReportSocket(socket, "Skt%u: %u bad blocks do not fit the table page",
                                                 OperatorNumber(socket), count);
    }

    PutText(page, 0, m_variant.signature);
    kSignatureEnd.Put(page, 0);
    m_variant.count_bytes == 1 ? U8{kCountOffset}.Put(page, count + 1)
                               : Le16{kCountOffset}.Put(page, count + 1);
    zeros.Put(page, 0);
    for (uint32_t k = 0; k < count; ++k) entries.At(k).Put(page, bad[k].blk);
    return false;
}

}  // namespace skipping
