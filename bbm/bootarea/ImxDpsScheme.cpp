#include "bbm/bootarea/ImxDpsScheme.h"

#include "bbm/HostServices.h"
#include "bbm/bootarea/LayoutLimits.h"

using namespace layout_limits;

namespace {

// The DpsStructure. Offsets count data bytes only, so from the second sector on everything lies behind
// the first one's spare bytes. What is not listed stays as in the image.
//
//   0             B1 B1 0D 40
//   52            the physical block behind the data area
//   68            the number of bad blocks
//   96 + 48 * j   entry j of 16:   4  its kind, 0x000000FF when unused
//                                  8  its block: logical in the image, physical on the device
constexpr Be32 kSignature{0};
constexpr Le32 kDataEnd{52};
constexpr Le32 kBadCount{68};
constexpr uint32_t kFirstEntry = 96;
constexpr uint32_t kEntryBytes = 48;
constexpr Le32 kEntryKind{4};
constexpr Le32 kEntryBlock{8};
constexpr uint32_t kSignatureMagic = 0xB1B10D40;
constexpr uint32_t kUnusedKind = 0xFF;

}  // namespace

void ImxDpsScheme::SetUpMaps() {
    RequireAtLeast("The number of blocks", m_dev_blocks, kStructureBlocks);
    RequireAtMost("The number of bad blocks allowed", m_blk_bad_max, FirstStructureBlock());
    RequireAtLeast("The number of pages in a block", m_pages_per_blk, m_format.pages);
    RequireAtLeast("The number of image blocks", m_img_blocks, m_dev_blocks);
    m_blk_map = BlockMaps(m_dev_blocks);
}

bool ImxDpsScheme::ReadStructure() {
    m_workspace = WorkSpace((1 + kNumSockets) * StructureBytes());
    ReadImage(ImageOffset(FirstStructureBlock()), ImageStructure());
    return kSignature.Get(ImageStructure()) == kSignatureMagic;
}

void ImxDpsScheme::ReadEntries() {
    for (uint32_t j = 0; j < kNumEntries; ++j) {
        const Bytes bytes = Entry(ImageStructure(), j);
        const DpsEntry entry{.kind = kEntryKind.Get(bytes), .block = kEntryBlock.Get(bytes)};
        if (entry.kind != kUnusedKind && entry.block >= m_dev_blocks) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "Entry %u of the image's DPS structure names block %u; the last block is %u", j,
                  entry.block, m_dev_blocks - 1);
        }
        m_dps_entry[j] = entry;
    }
}

bool ImxDpsScheme::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    MapBlocks(kStructureBlocks);
    for (const uint32_t socket : kSockets) BuildStructure(socket);
    return RefuseCrowdedSockets();
}

void ImxDpsScheme::BuildStructure(uint32_t socket) const {
    const Bytes structure = SocketStructure(socket);
    PutBytes(structure, 0, ImageStructure());
    kDataEnd.Put(structure, m_blk_map.Get(socket, DataEnd()));
    kBadCount.Put(structure, m_bad_blk_list[socket].size());
    for (uint32_t j = 0; j < kNumEntries; ++j) {
        if (m_dps_entry[j].kind != kUnusedKind)
            kEntryBlock.Put(Entry(structure, j), m_blk_map.Get(socket, m_dps_entry[j].block));
    }
    Seal(structure);
}

PageData ImxDpsScheme::StructurePage(uint32_t page) const {
    PageData data;
    for (const uint32_t socket : kSockets)
        data.Set(socket, Slice(SocketStructure(socket), page * m_page_sz_bytes, m_page_sz_bytes));
    return data;
}

Bytes ImxDpsScheme::SocketStructure(uint32_t socket) const {
    return Slice(m_workspace, (1 + socket) * StructureBytes(), StructureBytes());
}

Bytes ImxDpsScheme::Entry(Bytes structure, uint32_t index) const {
    const uint32_t start = kFirstEntry + index * kEntryBytes;
    return Slice(structure, start <= kSectorBytes ? start : start - kSectorBytes + m_format.unit_bytes,
                 kEntryBytes);
}
