#include "bbm/bootarea/ReservedPoolScheme.h"

#include <algorithm>

#include "bbm/HostServices.h"

uint32_t ReservedPoolScheme::NeededSetting(const char* name) {
    const auto value = Setting(name);
    if (!value) Raise(ERR_ALG_CONFIG, __LINE__, "Missed Special Feature '%s'", name);
    return *value;
}

void ReservedPoolScheme::ReadPoolSize(const char* name) {
    m_reserved_blocks = NeededSetting(name);
    if (m_reserved_blocks > m_dev_blocks)
        Raise(ERR_ALG_CONFIG, __LINE__, "the value of '%s' is over range!", name);
}

void ReservedPoolScheme::ReadNextBlock(const char* name) {
    m_reserved_next = Setting(name).value_or(m_dev_blocks);
    if (m_reserved_next > m_dev_blocks || m_reserved_next < m_reserved_blocks) {
        Raise(ERR_ALG_CONFIG, __LINE__,
              "'%s' is %u: with %u reserved blocks below it, it must be from %u to the device's %u blocks",
              name, m_reserved_next, m_reserved_blocks, m_reserved_blocks, m_dev_blocks);
    }
}

void ReservedPoolScheme::DeselectTopAndTakePages() {
    DeselectBlocks(m_dev_blocks - m_reserved_blocks, m_dev_blocks);
    m_api_p->BlockSelApply();
    m_table_page =
        SocketPages(m_page_sz_bytes, 1, {ERR_ALG_CONFIG, __LINE__, "No Enough memory allocated\n"});
}

uint32_t ReservedPoolScheme::NumBlocksProgGet() {
    return std::min(m_img_blocks, m_dev_blocks - m_reserved_blocks);
}

BadBlockList ReservedPoolScheme::Entries(uint32_t socket) const {
    const BadBlockList bad = m_bad_blk_list[socket];
    return bad.size() <= m_reserved_blocks ? bad : BadBlockList();
}

// A new set of devices

bool ReservedPoolScheme::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool refused = false;
    for (const uint32_t socket : kSockets) refused |= ServeSocket(socket);
    return refused;
}

bool ReservedPoolScheme::ServeSocket(uint32_t socket) {
    const bool refused = AssignReplacements(socket);
    const uint32_t listed = m_bad_blk_list[socket].size();
    if (listed <= m_reserved_blocks) return refused || RefuseUnusableReplacement(socket);
    return ReportSocket(socket, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", listed,
                        OperatorNumber(socket), m_reserved_blocks) ||
           refused;
}

// Block 0 holds the table. A replacement past the device is an error once its bad block is translated;
// for a block that is not programmed it would go into the table unnoticed.
bool ReservedPoolScheme::RefuseUnusableReplacement(uint32_t socket) {
    const BadBlockList entries = Entries(socket);
    const auto unusable = std::ranges::find_if(entries, [&](const BadBlkTable& entry) {
        const bool programmed = entry.blk < NumBlocksProgGet() && IsSelected(entry.blk);
        return IsReplaced(entry) && (entry.info == 0 || (entry.info >= m_dev_blocks && !programmed));
    });
    if (unusable == entries.end() || !TakesPart(socket)) return false;
    return ReportSocket(socket, "Skt%u: the reserved area has no replacement for bad block %u",
                        OperatorNumber(socket), unusable->blk);
}

// Blocks and pages

// The block stands in for another on this socket, or is bad and the loader knows of no replacement.
bool ReservedPoolScheme::HasNoPlace(uint32_t socket, uint32_t logical) const {
    return std::ranges::any_of(Entries(socket), [&](const BadBlkTable& entry) {
        return (IsReplaced(entry) ? entry.info : entry.blk) == logical;
    });
}

SocketBlocks ReservedPoolScheme::BlockNumTranslate(uint32_t logical, uint32_t /*start*/) {
    SocketBlocks phys{};
    for (const uint32_t socket : kSockets) {
        // Not kNoBlock, so that PageDataGet still gets to look at what the socket would lose.
        phys[socket] = std::min(Relocate(Entries(socket), logical), m_dev_blocks);
        if (phys[socket] == m_dev_blocks && TakesPart(socket) && !HasNoPlace(socket, logical)) {
            Raise(ERR_ADDRESS_RANGE, __LINE__,
                  "Image block %u is bad on Skt%u, and its replacement lies past the device's %u blocks: "
                  "the image's \"Next Block of Reserved Area\" must stay inside the reserved area",
                  logical, OperatorNumber(socket), m_dev_blocks);
        }
    }
    return phys;
}

PageData ReservedPoolScheme::PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
        RaiseOutsideLayout(__LINE__, blk, page, NumBlocksProgGet(), m_pages_per_blk);
    const ConstBytes image = ImagePage(blk, page, img);
    if (blk == 0) return TableBlockPage(page, image);

    PageData data = PageData::Common(image);
    for (const uint32_t socket : kSockets) {
        if (!HasNoPlace(socket, blk)) continue;
        data.LeaveOut(socket);
        if (IsBlank(image) || !TakesPart(socket)) continue;
        ReportSocket(socket, "Skt%u: image block %u holds data, but the relocation table leaves it no place",
                     OperatorNumber(socket), blk);
    }
    return data;
}
