/*
 * Keeps a replacement map for each socket in the reserved area at the top of the device and merges
 * it into the pages programmed for MapBlock(). Initialize sizes and checks the reserve and takes
 * the buffers. For each new set of devices, BadBlocksReadNotify picks two header blocks per
 * socket, assigns replacements below them and builds the maps. BlockNumTranslate and PageDataGet
 * then work from those results, so they depend on that step having succeeded.
 */
#include "bbm/ftl/BBMgr_Datalight_v33.h"

#include <bit>

#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/ecc/Crc.h"
#include "bbm/ftl/FlashFxCommon.h"

namespace {

// The map, in 8-bit order. Header bytes that are not named are 0.
//
//   0        "dBBM5.00"
//   8        serial number
//   12       12
//   16       pages per block
//   18       log2 of the main area
//   20, 28   blocks of the reserved area
//   24       blocks below it
//   32       1
//   36       the upper header block
//   44       CRC-32 of the whole map, taken while this field is 0
//   48       an entry for each reserved block from the top down: 0xFFFFFFFF if free, else the block it
//            replaces; its own number if bad; its own number and bit 28 if it is a header block
constexpr std::string_view kSignature = "dBBM5.00";
constexpr Le32 kSerialNumber{8};
constexpr Le32 kAlways12{12};
constexpr Le16 kPagesPerBlock{16};
constexpr U8 kPageSizeExponent{18};
constexpr Le16 kTableEntries{20};
constexpr Le32 kUserBlocks{24};
constexpr Le32 kReservedBlocks{28};
constexpr Le32 kAlways1{32};
constexpr Le24 kNextHeaderBlock{36};
constexpr Le32 kCrc{44};
constexpr Le32 kTable{48};
constexpr uint32_t kHeaderBlockFlag = 1U << 28;

constexpr uint32_t kHeaderBlocks = 2;
constexpr uint32_t kMostMapBytes = 0xFFFF;

}  // namespace

BBMgrDatalight_v33::~BBMgrDatalight_v33() {
    DebugPrint("BBMgrDatalight_v33: dtor\n");
}

void BBMgrDatalight_v33::Initialize() {
    // A setting that is absent or not below the device size gives way to the default reserve. The
    // two header blocks come on top of the bad blocks allowed for.
    const auto allowed = Setting("BB: max allowed");
    m_blk_bad_max = allowed && *allowed < m_dev_blocks ? *allowed : flashfx::ReserveFor(m_dev_blocks);
    m_ReservedAreaBlocks = m_blk_bad_max + kHeaderBlocks;
    DebugPrint("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", m_blk_bad_max, m_ReservedAreaBlocks);
    m_serial_number = Setting("Serial Number").value_or(0);
    DebugPrint("Serial Number = 0x%X\n", m_serial_number);
    BadBlockMgr::Initialize();
    CheckGeometry();

    // The offset just past the last entry is the map's length: 22 reserved blocks give 48 + 22 * 4
    // = 136 bytes.
    m_map_extra_bytes = kTable.At(m_ReservedAreaBlocks).offset;
    const OutOfMemory failure{ERR_ALG_CONFIG, __LINE__, "NO enough memory gotten\n"};
    m_map_buf = SocketPages(m_mainarea_sz_bytes, NumMapPages(), failure);
    m_page_buf = SocketPages(m_page_sz_bytes, 1, failure);
    LeaveOutReserve();
    Post("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
}

void BBMgrDatalight_v33::CheckGeometry() const {
    if (m_img_blocks < kHeaderBlocks || m_img_blocks > m_dev_blocks) {
        Raise(ERR_ALG_CONFIG, __LINE__,
              "The image has %u blocks; it needs at least %u and at most the device's %u", m_img_blocks,
              kHeaderBlocks, m_dev_blocks);
    }
    // The product is taken in 64 bits so that it cannot wrap before the limit applies. At the
    // limit of 65535 bytes, (65535 - 48) / 4 leaves room for 16371 entries.
    const uint32_t map_bytes =
        std::min<uint64_t>(uint64_t{m_mainarea_sz_bytes} * m_pages_per_blk, kMostMapBytes);
    const uint32_t most = std::min<uint32_t>((map_bytes - kTable.offset) / sizeof(uint32_t), m_dev_blocks);
    // This also keeps m_dev_blocks - m_ReservedAreaBlocks, used later as a block number and a
    // count, from going below zero.
    if (m_ReservedAreaBlocks > most) {
        Raise(ERR_ALG_CONFIG, __LINE__, "The reserve is %u blocks; the device and its map hold %u at most",
              m_blk_bad_max, most - kHeaderBlocks);
    }
}

void BBMgrDatalight_v33::LeaveOutReserve() const {
    if (m_img_blocks < m_dev_blocks) {
        Post(
            "WARNNING!!!!Only #%d blocks had been supported by the algo while this chips has #%d blocks, "
            "Please "
            "note the block#%dth within your data file have to be empty, otherwise this BBM CANNOT work "
            "properly!\n",
            m_img_blocks, m_dev_blocks, MapBlock());
    }
    Post(
        "Please note the blocks from #%d to #%d of data file will be truncated as this is bad block reserved "
        "area!\n",
        ReserveStart(), m_dev_blocks - 1);
    DeselectBlocks(ReserveStart(), m_img_blocks);
    // Comes after the deselection, so that the map block stays selected even where it lies in the
    // range just left out.
    SelectBlocks(MapBlock(), MapBlock() + 1);
    m_api_p->BlockSelApply();
}

// Blocks and pages

SocketBlocks BBMgrDatalight_v33::BlockNumTranslate(uint32_t logical) {
    SocketBlocks phys{};
    for (const uint32_t socket : kSockets) phys[socket] = PhysicalBlock(socket, logical);
    if (logical == MapBlock()) {
        DebugPrint("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n", phys[0], phys[1],
                   phys[2], phys[3]);
    }
    return phys;
}

uint32_t BBMgrDatalight_v33::PhysicalBlock(uint32_t socket, uint32_t logical) const {
    // The map block bypasses the replacement list, because its physical place is the lower header
    // block found for that socket.
    return logical == MapBlock() ? m_HeaderPhyBlock[socket] : ReplacementOf(m_bad_blk_list[socket], logical);
}

PageData BBMgrDatalight_v33::PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) {
    const ConstBytes image_page = ImagePage(blk, page, img);
    // Only the pages that hold the map differ between sockets; the others, even in the map block,
    // come straight from the image.
    if (blk != MapBlock() || page >= NumMapPages()) return PageData::Common(image_page);
    for (const uint32_t socket : kSockets) {
        // The image page is copied first and the map laid over its start, so bytes the map does
        // not cover keep the image's content. The buffer holds one page per socket and is
        // overwritten by the next map page.
        const Bytes map_page = m_page_buf.CopyOf(image_page, socket);
        PutBytes(map_page, 0, m_map_buf.Page(socket, page));
        FinishMapPage(map_page);
    }
    return m_page_buf.Data();
}

// A new set of devices

bool BBMgrDatalight_v33::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    for (const uint32_t socket : kSockets) {
        // The header blocks must be known first, since they bound the pool that replacements are
        // taken from. The maps need both results for every socket.
        if (FindHeaderBlocks(socket) || AssignReplacements(socket)) return true;
    }
    BMPBufferGenerate();
    // The two lowest blocks of the reserved area are programmed from the image, and then cannot be
    // replacements as well.
    return RefuseMisplacedSockets(
        [&](uint32_t socket, uint32_t logical) { return PhysicalBlock(socket, logical); });
}

// Answers like ReportSocket.
bool BBMgrDatalight_v33::FindHeaderBlocks(uint32_t socket) {
    const BadBlockList bad = m_bad_blk_list[socket];
    // Takes the two highest good blocks. With 1024 blocks and 1023 and 1021 bad, next is 1022 and
    // header is 1020.
    const uint32_t next = m_HeaderPhyBlockNext[socket] = PreviousGoodBlock(bad, m_dev_blocks - 1);
    const uint32_t header = m_HeaderPhyBlock[socket] = PreviousGoodBlock(bad, next - 1);
    // The upper block may not be ReserveStart() itself, as the lower one still has to fit beneath
    // it; the lower one may. A block found at the first place tried is accepted without this test.
    if (next != m_dev_blocks - 1 && next <= ReserveStart() &&
        ReportSocket(socket, "FAILED to found m_HeaderPhyBlockNext at dut%d", socket)) {
        return true;
    }
    return header != next - 1 && header < ReserveStart() &&
           ReportSocket(socket, "FAILED to found m_HeaderPhyBlock at dut%d", socket);
}

// Block ReserveStart() is replaced too, although it is never programmed. Answers like ReportSocket.
bool BBMgrDatalight_v33::AssignReplacements(uint32_t socket) {
    auto& bad = m_bad_blk_list[socket];
    ReplacementPool pool(bad, m_dev_blocks - m_ReservedAreaBlocks, m_HeaderPhyBlock[socket],
                         ReplacementPool::From::kTop);
    // A bad block above ReserveStart() is recorded as its own replacement, which uses up no good
    // block and later gives the entry that marks it bad.
    for (BadBlkTable& entry : bad) entry.info = entry.blk > ReserveStart() ? entry.blk : pool.Take();

    // An empty pool leaves kNoBlock in info. This is reported only for a socket that takes part;
    // elsewhere the list keeps the mark, and WriteTable passes over it.
    const auto left_over = std::ranges::find(bad, kNoBlock, &BadBlkTable::info);
    return left_over != bad.end() && TakesPart(socket) &&
           ReportSocket(socket, "Skt%u: no reserved block is left to replace block %u",
                        OperatorNumber(socket), left_over->blk);
}

void BBMgrDatalight_v33::BMPBufferGenerate() {
    for (const uint32_t socket : kSockets) {
        const Bytes map = Slice(m_map_buf.All(socket), 0, m_map_extra_bytes);
        // Erasing first makes every table entry read as free, and clears what an earlier set of
        // devices left behind.
        FillBytes(map, kErased);
        WriteHeader(map, socket);
        WriteTable(map, socket);
        // The order is fixed: the CRC needs the complete header and table with its own field still
        // 0, and it is taken over the 8-bit order, before the bytes are exchanged.
        kCrc.Put(map, ecc::Crc32(map));
        BBMgr_SwapEndian(map, m_map_extra_bytes);
    }
}

void BBMgrDatalight_v33::WriteHeader(Bytes map, uint32_t socket) const {
    // Also zeroes the CRC field, which the checksum in BMPBufferGenerate counts on.
    FillBytes(map.first(kTable.offset), 0);
    PutText(map, 0, kSignature);
    kSerialNumber.Put(map, m_serial_number);
    kAlways12.Put(map, 12);
    kPagesPerBlock.Put(map, m_pages_per_blk);
    // For a power of two this is the exact logarithm: 2048 - 1 = 2047 is 11 bits wide, so 11 is
    // stored.
    kPageSizeExponent.Put(map, std::bit_width(m_mainarea_sz_bytes - 1));
    kTableEntries.Put(map, m_ReservedAreaBlocks);
    kUserBlocks.Put(map, m_dev_blocks - m_ReservedAreaBlocks);
    kReservedBlocks.Put(map, m_ReservedAreaBlocks);
    kAlways1.Put(map, 1);
    kNextHeaderBlock.Put(map, m_HeaderPhyBlockNext[socket]);
}

void BBMgrDatalight_v33::WriteTable(Bytes map, uint32_t socket) const {
    // Entry 0 is the top block of the device. With 1024 blocks, bad block 5 replaced by 1020 puts
    // a 5 into entry 3, at byte 48 + 3 * 4 = 60.
    const auto entry_of = [&](uint32_t block) { return kTable.At(m_dev_blocks - 1 - block); };
    for (const BadBlkTable& bad : m_bad_blk_list[socket]) {
        if (bad.info != kNoBlock) entry_of(bad.info).Put(map, bad.blk);
    }
    // Header blocks are good and so have no entry from the loop above. Block 1023 is written as
    // 0x100003FF.
    for (const uint32_t block : {m_HeaderPhyBlock[socket], m_HeaderPhyBlockNext[socket]})
        entry_of(block).Put(map, block | kHeaderBlockFlag);
}

static const RegisterScheme<BBMgrDatalight_v33, 0xCE> registration("Datalight FlashFX Pro 3.3");
