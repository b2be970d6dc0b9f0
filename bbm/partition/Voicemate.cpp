#include "bbm/partition/Voicemate.h"

#include <algorithm>

#include "bbm/Fields.h"
#include "bbm/HostServices.h"
#include "bbm/ecc/Hamming.h"

namespace {

constexpr uint32_t kDynamicStart = 65;
constexpr uint32_t kPair = 2;
constexpr uint32_t kAreaBlocks = 398;
constexpr uint32_t kAreaSecondPart = 68;

constexpr uint32_t kImageCopy = kNumSockets;
constexpr uint32_t kCopies = kNumSockets + 1;
constexpr uint32_t kNoAddress = 0xFFFFFFFF;

// The management page. A slot holds a block as the byte address of its main area, big-endian; an end
// is the first block behind. All other bytes are 0xFF.
//
//   0     "Voicemate2"
//   10    slots from 0: first good block from 1; 65; start and end of each run (of a single block only
//         the start); the last end again; start and first good block of two regions; start of the
//         third; if there is a tail, its start and end
//   124   parity word of bytes 0 to 127, taken while it is still 0xFF
//   128   slots from 100, six for each language area: its two pairs, the start of its second part,
//         the first two good blocks of that, its end
//   252   parity word of bytes 128 to 255, likewise
//   256   slots from 200: the bad blocks
constexpr std::string_view kTitle = "Voicemate2";
constexpr std::array<Be32, 3> kSlotGroups{{{10}, {128}, {256}}};
constexpr uint32_t kSlotsPerGroup = 100;
constexpr uint32_t kAreaSlots = 100;
constexpr uint32_t kBadBlockSlots = 200;
constexpr uint32_t kHalfBytes = 128;
constexpr Be32 kParityWords{124};

}  // namespace

// Set-up

void VoicemateScheme::InitializeLayout(const VoicemateLayout& layout, uint32_t language_areas) {
    m_layout = layout;
    m_lang_cnt = language_areas;
    CheckGeometry();
    m_mgmt_page = SocketPages(m_page_sz_bytes);
    m_left_out = {m_dev_blocks, 0};
    m_image_page = {m_page_sz_bytes, kErased};

    ListAddressTables();
    m_work_space = WorkSpace(uint64_t{BlockBytes()} * kCopies * m_rewritten.size());
    for (const uint32_t logical : m_rewritten)
        ReadImage(ImageOffset(logical), WorkBlock(logical, kImageCopy));

    SelectBlocks(kDynamicStart, kDynamicStart + 1);
    Host().BlockSelApply();
    BadBlockMgr::Initialize();
}

void VoicemateScheme::CheckGeometry() const {
    const uint32_t least = m_layout.region_starts.back() + m_lang_cnt * kAreaBlocks + m_layout.tail_blocks;
    const uint32_t most = kNoAddress / MainBytesPerBlock();
    if (m_dev_blocks < least || m_dev_blocks > most) {
        Raise(ERR_ALG_CONFIG, __LINE__,
              "The device has %u blocks; Voicemate2 needs at least %u and can address %u", m_dev_blocks,
              least, most);
    }
    const uint32_t tables_end = AreaStart(m_lang_cnt - 1) + kAreaSecondPart + kPair;
    if (m_img_blocks < tables_end) {
        Raise(ERR_ALG_CONFIG, __LINE__, "The image has %u blocks; Voicemate2 needs at least %u", m_img_blocks,
              tables_end);
    }
}

// A run longer than a pair holds addresses, their parity words, and what they point to.
void VoicemateScheme::ListAddressTables() {
    uint32_t logical = kDynamicStart;
    for (const uint32_t length : m_layout.runs) {
        if (length > kPair) m_tables.push_back({logical, logical + 1, logical + 2});
        logical += length;
    }
    for (uint32_t area = 0; area < m_lang_cnt; ++area) {
        const uint32_t start = AreaStart(area);
        m_tables.push_back({start, start + 2, kNoBlock});
        m_tables.push_back({start + 1, start + 3, kNoBlock});
        m_tables.push_back({start + kAreaSecondPart, start + kAreaSecondPart + 1, kNoBlock});
    }
    for (const AddressTable& table : m_tables) {
        m_rewritten.push_back(table.addresses);
        m_rewritten.push_back(table.parities);
    }
}

// Empty for a block that is not rewritten.
Bytes VoicemateScheme::WorkBlock(uint32_t logical, uint32_t copy) const {
    const auto found = std::ranges::find(m_rewritten, logical);
    if (found == m_rewritten.end()) return {};
    const uint64_t index = found - m_rewritten.begin();
    return Slice(m_work_space, (index * kCopies + copy) * BlockBytes(), BlockBytes());
}

// Placement

// Behind the last area comes the tail.
uint32_t VoicemateScheme::AreaStart(uint32_t area) const {
    return m_dev_blocks - m_layout.tail_blocks - (m_lang_cnt - area) * kAreaBlocks;
}

uint32_t VoicemateScheme::DynamicEnd(uint32_t socket) const {
    return m_found[socket].runs[m_layout.runs.size() - 1] + m_layout.runs.back();
}

SocketBlocks VoicemateScheme::BlockNumTranslate(uint32_t logical) {
    return {Place(0, logical), Place(1, logical), Place(2, logical), Place(3, logical)};
}

uint32_t VoicemateScheme::Place(uint32_t socket, uint32_t logical) const {
    const auto skip = [&](uint32_t start, uint32_t end) {
        return std::min(SkipUp(m_bad_blk_list[socket], logical, start), end - 1);
    };
    const auto [first, second, third] = m_layout.region_starts;
    const uint32_t areas = AreaStart(0);
    const uint32_t tail = AreaStart(m_lang_cnt);

    if (logical == 0) return skip(0, m_dev_blocks);
    if (logical < kDynamicStart) return skip(1, kDynamicStart);
    if (logical < first) return PlaceInDynamicRegion(socket, logical - kDynamicStart);
    if (logical < second) return skip(first, second);
    if (logical < third) return skip(second, third);
    if (logical < areas) return skip(third, areas);
    if (logical < tail) return PlaceInArea(socket, (logical - areas) / kAreaBlocks, logical);
    return skip(tail, m_dev_blocks);
}

// Behind the runs the image has only filler, which all lands on the region's last block.
uint32_t VoicemateScheme::PlaceInDynamicRegion(uint32_t socket, uint32_t offset) const {
    for (uint32_t run = 0; run < m_layout.runs.size(); ++run) {
        if (offset < m_layout.runs[run]) return m_found[socket].runs[run] + offset;
        offset -= m_layout.runs[run];
    }
    return m_layout.region_starts.front() - 1;
}

uint32_t VoicemateScheme::PlaceInArea(uint32_t socket, uint32_t area, uint32_t logical) const {
    const BadBlockList bad = m_bad_blk_list[socket];
    const auto& pairs = m_found[socket].area_pairs[area];
    const uint32_t offset = logical - AreaStart(area);
    const uint32_t second_part = AreaStart(area) + kAreaSecondPart;

    if (offset < 2 * kPair) return pairs[offset / kPair] + offset % kPair;
    if (logical >= second_part) return std::min(SkipUp(bad, logical, second_part), AreaStart(area + 1) - 1);
    const uint32_t behind_pairs = pairs[1] + kPair;
    return std::min(SkipUp(bad, behind_pairs + offset - 2 * kPair, behind_pairs), second_part - 1);
}

uint32_t VoicemateScheme::Search_Valid_Block(uint32_t socket, uint32_t block) const {
    return NextGoodBlock(m_bad_blk_list[socket], block);
}

// The first of `count` adjacent good blocks, from `block` up.
uint32_t VoicemateScheme::Assign_Dynamic_Region(uint32_t socket, uint32_t block, uint32_t count) const {
    while (CountListed(m_bad_blk_list[socket], block, block + count - 1) > 0) ++block;
    return block;
}

void VoicemateScheme::FindRuns(uint32_t socket) {
    Found& found = m_found[socket];
    uint32_t next = kDynamicStart;
    for (uint32_t run = 0; run < m_layout.runs.size(); ++run) {
        found.runs[run] = Assign_Dynamic_Region(socket, next, m_layout.runs[run]);
        next = found.runs[run] + m_layout.runs[run];
    }
    for (uint32_t area = 0; area < m_lang_cnt; ++area) {
        const uint32_t first = Assign_Dynamic_Region(socket, AreaStart(area), kPair);
        found.area_pairs[area] = {first, Assign_Dynamic_Region(socket, first + kPair, kPair)};
    }
}

// A set of devices

void VoicemateScheme::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    m_left_out.Fill(0);
    for (const uint32_t socket : kSockets) {
        PutText(m_mgmt_page.Erased(socket), 0, kTitle);
        for (const uint32_t logical : m_rewritten)
            PutBytes(WorkBlock(logical, socket), 0, WorkBlock(logical, kImageCopy));
    }
}

bool VoicemateScheme::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool refused = false;
    for (const uint32_t socket : kSockets) {
        FindRuns(socket);
        BuildManagementPage(socket);
        if (TakesPart(socket)) refused |= CheckRoom(socket);
        LeaveOutDisplacedBlocks(socket);
    }
    for (const AddressTable& table : m_tables) RewriteAddresses(table);
    return refused;
}

// Answers like ReportSocket.
bool VoicemateScheme::CheckRoom(uint32_t socket) const {
    const auto report = [&](uint32_t last, uint32_t limit) {
        return ReportSocket(socket, "Skt%u: a run of good blocks ends at block %u, above block %u",
                            OperatorNumber(socket), last, limit);
    };
    const uint32_t dynamic_limit = m_layout.region_starts.front() - 1;
    if (DynamicEnd(socket) - 1 > dynamic_limit) return report(DynamicEnd(socket) - 1, dynamic_limit);
    for (uint32_t area = 0; area < m_lang_cnt; ++area) {
        const uint32_t last = m_found[socket].area_pairs[area][1] + 1;
        const uint32_t limit = AreaStart(area) + kAreaSecondPart - 1;
        if (last > limit) return report(last, limit);
    }
    return m_bad_blk_list[socket].size() > MostListedBlocks() &&
           ReportSocket(socket, "Skt%u: bad block %u no longer fits the management page",
                        OperatorNumber(socket), m_bad_blk_list[socket][MostListedBlocks()].blk);
}

// The last block of a region may be bad, or wanted by several blocks, of which the lowest gets it.
// Losing a blank block does no harm. The host's answer does not stop the power-up.
void VoicemateScheme::LeaveOutDisplacedBlocks(uint32_t socket) {
    std::vector<bool> unusable(m_dev_blocks);
    for (const BadBlkTable& bad : m_bad_blk_list[socket]) unusable[bad.blk] = true;
    bool sound = TakesPart(socket);
    for (uint32_t logical = 0; logical < m_dev_blocks; ++logical) {
        if (!IsSelected(logical)) continue;
        const uint32_t physical = Place(socket, logical);
        if (physical < m_dev_blocks && !unusable[physical]) {
            unusable[physical] = true;
            continue;
        }
        m_left_out[logical] |= SocketBit(socket);
        if (!sound || IsImageBlank(logical)) continue;
        sound = false;
        ReportSocket(socket, "Skt%u: image block %u holds data, but block %u is bad or in use",
                     OperatorNumber(socket), logical, physical);
    }
}

bool VoicemateScheme::IsImageBlank(uint32_t logical) {
    for (uint32_t page = 0; page < m_pages_per_blk && logical < m_img_blocks; ++page) {
        ReadImage(ImageOffset(logical, page), m_image_page);
        if (!IsBlank(m_image_page)) return false;
    }
    return true;
}

// The management page

uint32_t VoicemateScheme::MostListedBlocks() const {
    return (m_mainarea_sz_bytes - kSlotGroups.back().offset) / sizeof(uint32_t);
}

void VoicemateScheme::Store_Address_Into_Managment_Block(uint32_t socket, uint32_t slot, uint32_t block) {
    const uint32_t group = std::min(slot, kBadBlockSlots) / kSlotsPerGroup;
    kSlotGroups[group]
        .At(slot - group * kSlotsPerGroup)
        .Put(m_mgmt_page.Page(socket), block * MainBytesPerBlock());
}

void VoicemateScheme::Store_ECC_Into_Managment_Block(uint32_t socket, uint32_t half, uint32_t word) {
    kParityWords.At(half, kHalfBytes).Put(m_mgmt_page.Page(socket), word);
}

void VoicemateScheme::StoreRegions(uint32_t socket) {
    uint32_t slot = 0;
    const auto store = [&](std::initializer_list<uint32_t> blocks) {
        for (const uint32_t block : blocks) Store_Address_Into_Managment_Block(socket, slot++, block);
    };
    store({Search_Valid_Block(socket, 1), kDynamicStart});
    for (uint32_t run = 0; run < m_layout.runs.size(); ++run) {
        store({m_found[socket].runs[run]});
        if (m_layout.runs[run] > 1) store({m_found[socket].runs[run] + m_layout.runs[run]});
    }
    store({DynamicEnd(socket)});
    const auto [first, second, third] = m_layout.region_starts;
    store({first, Search_Valid_Block(socket, first), second, Search_Valid_Block(socket, second), third});
    if (m_layout.tail_blocks > 0) store({AreaStart(m_lang_cnt), m_dev_blocks});
}

void VoicemateScheme::StoreAreas(uint32_t socket) {
    uint32_t slot = kAreaSlots;
    for (uint32_t area = 0; area < m_lang_cnt; ++area) {
        const auto& pairs = m_found[socket].area_pairs[area];
        const uint32_t second_part = AreaStart(area) + kAreaSecondPart;
        const uint32_t good = Search_Valid_Block(socket, second_part);
        for (const uint32_t block : {pairs[0], pairs[1], second_part, good,
                                     Search_Valid_Block(socket, good + 1), AreaStart(area + 1)})
            Store_Address_Into_Managment_Block(socket, slot++, block);
    }
}

void VoicemateScheme::BuildManagementPage(uint32_t socket) {
    StoreRegions(socket);
    StoreAreas(socket);
    for (const uint32_t half : {0, 1}) {
        const ConstBytes covered = Slice(m_mgmt_page.Page(socket), half * kHalfBytes, kHalfBytes);
        Store_ECC_Into_Managment_Block(socket, half, ecc::tools_calculate_ecc(covered));
    }
    const BadBlockList bad = m_bad_blk_list[socket];
    for (uint32_t i = 0; i < bad.size() && i < MostListedBlocks(); ++i)
        Store_Address_Into_Managment_Block(socket, kBadBlockSlots + i, bad[i].blk);
}

// Address tables

// Every word of the block counts, those of the spare areas too. An address that stays as it is keeps
// the image's parity word.
void VoicemateScheme::RewriteAddresses(const AddressTable& table) {
    const ConstBytes image = WorkBlock(table.addresses, kImageCopy);
    for (Be32 word{0}; word.offset + sizeof(uint32_t) <= image.size(); word = word.At(1)) {
        const uint32_t address = word.Get(image);
        const uint32_t named = address / MainBytesPerBlock();
        const uint32_t logical = table.target != kNoBlock ? table.target : named;
        if (address == kNoAddress || logical >= m_dev_blocks) continue;
        for (const uint32_t socket : kSockets) {
            const uint32_t physical = Place(socket, logical);
            if (physical == named) continue;
            const Bytes copy = WorkBlock(table.addresses, socket);
            word.Put(copy, address + (physical - named) * MainBytesPerBlock());
            word.Put(WorkBlock(table.parities, socket),
                     ecc::tools_calculate_ecc(Slice(copy, word.offset, sizeof(uint32_t))));
        }
    }
}

// Pages

PageData VoicemateScheme::PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) {
    PageData data;
    if (page == 0 && (blk == 0 || blk == kDynamicStart)) {
        data = m_mgmt_page.Data();
    } else if (WorkBlock(blk, kImageCopy).empty()) {
        data = BadBlockMgr::PageDataGet(blk, page, img);
    } else {
        for (const uint32_t socket : kSockets)
            data.Set(socket, Slice(WorkBlock(blk, socket), page * m_page_sz_bytes, m_page_sz_bytes));
    }
    for (const uint32_t socket : kSockets) {
        if (blk < m_left_out.size() && HasSocket(m_left_out[blk], socket)) data.LeaveOut(socket);
    }
    return data;
}

uint8_t VoicemateScheme::SwapByte(uint8_t byte) {
    uint8_t reversed = 0;
    for (uint32_t bit = 0; bit < 8; ++bit) reversed = reversed << 1 | (byte >> bit & 1);
    return reversed;
}
