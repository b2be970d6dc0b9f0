#include "bbm/BadBlockMgr.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "bbm/Fields.h"
#include "bbm/HostServices.h"

namespace {

const char* SpareAreaWord(uint32_t setting) {
    constexpr std::array kWords{"unused", "enabled", "ecc", "ecc linux", "update ecc field", "ecc imx31"};
    return setting < kWords.size() ? kWords[setting] : "unkonw option";
}

void RequireAtMost(uint64_t size, uint32_t limit, uint32_t line, const char* text) {
    if (size <= limit) return;
    Raise(ERR_IMAGE_SIZE, line, "%s (%d bytes provided, %d bytes max)", text, static_cast<uint32_t>(size),
          limit);
}

// What is wrong with a physical block, or null. `taken` learns of it.
const char* PlacementFault(uint32_t physical, BadBlockList bad, std::vector<bool>& taken) {
    if (physical >= taken.size()) return "is past the end of the device";
    if (IsListed(bad, physical)) return "is bad";
    if (taken[physical]) return "is in use already";
    taken[physical] = true;
    return nullptr;
}

}  // namespace

BadBlockMgr::BadBlockMgr(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
    : m_dev_blocks(params.dev_blocks),
      m_img_blocks(params.img_blocks),
      m_pages_per_blk(params.pages_per_blk),
      m_page_size(params.page_size),
      m_spare_size(params.spare_size),
      m_page_words(m_page_size + m_spare_size),
      m_data_width(params.data_width),
      m_dev_word_size(m_data_width / 8),
      m_mainarea_sz_bytes(m_page_size * m_dev_word_size),
      m_spare_sz_bytes(m_spare_size * m_dev_word_size),
      m_page_sz_bytes(m_page_words * m_dev_word_size),
      m_blk_bad_max(params.blk_bad_max),
      m_api_p(params.api_p),
      m_bb_mark_offset(bb_mark_offset),
      m_die_avail_start(params.die_avail_start),
      m_die_user_start(params.die_user_start),
      m_dev_user_max(params.dev_user_max),
      m_die_avail_end(params.die_avail_end),
      m_die_user_end(params.die_user_end) {}

BadBlockMgr::~BadBlockMgr() {
    DebugPrint("BadBlockMgr: dtor\n");
}

void BadBlockMgr::Initialize() {
    m_needed_good_blk_start = Setting(m_spec_func_needed_good_blk_start).value_or(0);
    m_needed_good_blk_size = Setting(m_spec_func_needed_good_blk_size).value_or(0);
    if (uint64_t{m_needed_good_blk_start} + m_needed_good_blk_size > m_dev_blocks) {
        Raise(ERR_ALG_CONFIG, 542, "NeededGoodBlock area exceeds device size.");
    }

    m_prog_spare = true;
    if (const auto spare_area = Setting(m_spec_func_spare_area_type)) {
        Post("Spare Area settings = %s", SpareAreaWord(*spare_area));
        DebugPrint(
            "Please note spare area will normally programmed even set as DISABLED unless BBM has other "
            "handling\n");
    }
    DebugPrint("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");
    m_init_done = true;
}

void BadBlockMgr::ApplyMarkerOffsetSetting(ErrorSite site) {
    if (Setting("Bad Block Marker Offset") != 1U) return;
    if (m_page_size != 2048) Raise(ERR_ALG_CONFIG, site, "Invalid setting for \"BB Marker Offset\"");
    m_bb_mark_offset = 48;
}

uint32_t BadBlockMgr::UserDataSizeCheck(uint32_t max_bytes) const {
    const char* text = m_api_p->ParamStrGet(kParamUserDataSize);
    const uint64_t size = text != nullptr ? std::strtoull(text, nullptr, 10) : 0;
    if (m_dev_user_max == 0) {
        RequireAtMost(size, max_bytes, 607, "User data image size exceeds maximum available size");
        return size;
    }
    const uint32_t available = m_die_avail_end - m_die_avail_start;
    RequireAtMost(size, m_dev_user_max, 617,
                  "Whole user data image size exceeds whole maximum available size on the devic");
    RequireAtMost(m_die_user_end - m_die_user_start, available, 627,
                  "User data image size for the Die exceeds maximum available size on the Die");
    RequireAtMost(available, max_bytes, 637,
                  "User data image size exceeds maximum available size on the Die for the requirement of the "
                  "BadBlockScheme");
    return size;
}

// The bad-block lists

void BadBlockMgr::NewDevicesNotify() {
    if (!m_init_done) Raise(ERR_ASSERT, 674, "not intialized");
    for (auto& list : m_bad_blk_list) list.clear();
    m_bad_blk_found = {};
}

int BadBlockMgr::ReportBadBlock(SocketMask mask, uint32_t blk) {
    if (!m_init_done) Raise(ERR_ASSERT, 1228, "not intialized");
    for (const uint32_t socket : kSockets) {
        if (!HasSocket(mask, socket)) continue;
        if (m_bad_blk_list[socket].size() <= m_blk_bad_max) m_bad_blk_list[socket].push_back({blk});
        ++m_bad_blk_found[socket];
    }
    return 0;
}

bool BadBlockMgr::BadBlocksReadNotify() {
    bool refused = false;
    for (const uint32_t socket : kSockets) {
        const std::string reason = BrokenRule(socket);
        if (!reason.empty()) refused |= ReportSocket(socket, "%s", reason.c_str());
    }
    return refused;
}

// Empty for a socket that keeps the rules.
std::string BadBlockMgr::BrokenRule(uint32_t socket) {
    auto& list = m_bad_blk_list[socket];
    const uint32_t listed = list.size();
    if (listed > m_blk_bad_max) {
        list.resize(m_blk_bad_max);
        return Format("To many bad blocks on Skt%d, need:%d blocks", OperatorNumber(socket), listed + 1);
    }
    for (const BadBlkTable& entry : list) {
        if (entry.blk == 0) return Format("Block 0 is bad on Skt%d", OperatorNumber(socket));
        if (entry.blk >= m_needed_good_blk_start &&
            entry.blk - m_needed_good_blk_start < m_needed_good_blk_size) {
            return Format("Bad block in Required good block area on Skt%d", OperatorNumber(socket));
        }
    }
    return {};
}

bool BadBlockMgr::RefuseMisplacedSockets(const std::function<uint32_t(uint32_t, uint32_t)>& place,
                                         const std::function<bool(uint32_t)>& selected) {
    const uint32_t logical_blocks = NumBlocksProgGet();
    bool refused = false;
    for (const uint32_t socket : kSockets) {
        if (!TakesPart(socket)) continue;
        std::vector<bool> taken(m_dev_blocks);
        for (uint32_t logical = 0; logical < logical_blocks; ++logical) {
            if (!(selected ? selected(logical) : IsSelected(logical))) continue;
            const uint32_t physical = place(socket, logical);
            if (physical == kNoBlock) continue;
            if (const char* fault = PlacementFault(physical, m_bad_blk_list[socket], taken)) {
                refused |= ReportSocket(socket, "Skt%u: image block %u needs block %u, which %s",
                                        OperatorNumber(socket), logical, physical, fault);
                break;
            }
        }
    }
    return refused;
}

void BadBlockMgr::PostBadBlockInfo() {
    size_t longest = 0;
    for (const uint32_t socket : kSockets) longest = std::max(longest, m_bad_blk_list[socket].size());
    // The room a line has always had: eight characters a listed block and some for the head.
    const size_t room = 8 * longest + 60;
    for (const uint32_t socket : kSockets) MgrLogMsg(BadBlockLine(socket, room));
}

std::string BadBlockMgr::BadBlockLine(uint32_t socket, size_t room) const {
    std::string line = Format("Skt%d bad blocks= ", OperatorNumber(socket));
    const auto append = [&](const std::string& piece) {
        if (line.size() + 6 >= room) Raise(ERR_ASSERT, 732, "assert failed: strlen(msg)+6 < buf_len");
        line += piece;
    };
    if (!TakesPart(socket)) {
        append("<disabled> ");
        return line;
    }
    const uint32_t listed = m_bad_blk_list[socket].size();
    append(Format("<%2d>", m_bad_blk_found[socket]));
    if (m_bad_blk_found[socket] > listed) append(Format(" found(only %2d listed)", listed));
    for (const BadBlkTable& entry : m_bad_blk_list[socket]) append(Format(" %d,", entry.blk));
    return line;
}

void BadBlockMgr::MgrLogMsg(std::string_view text) {
    do {
        std::string_view line = text.substr(0, kLogLineLength);
        const size_t comma = line.rfind(',');
        if (line.size() < text.size() && comma != std::string_view::npos && comma > 0)
            line = line.substr(0, comma + 1);
        Host().EvtLogPost(std::string(line).c_str());
        text.remove_prefix(line.size());
    } while (!text.empty());
}

// Pages

uint32_t BadBlockMgr::NumWordsProgPerPageGet(uint32_t /*blk*/, uint32_t /*page*/) {
    return m_prog_spare ? m_page_words : m_page_size;
}

uint32_t BadBlockMgr::NumWordsReadPerPageGet(uint32_t blk, uint32_t page) {
    return NumWordsProgPerPageGet(blk, page);
}

PageData BadBlockMgr::PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) {
    return PageData::Common(ImagePage(blk, page, img));
}

// A scheme may read more blocks than the image holds; those have no place in it to go to.
Bytes BadBlockMgr::PageDataGetRead(uint32_t blk, uint32_t page, ImagePageInfo& img) {
    if (blk >= m_img_blocks) return {};
    return WindowPage(blk, page, img);
}

uint64_t BadBlockMgr::ImageOffset(uint32_t blk, uint32_t page) const {
    return (uint64_t{blk} * m_pages_per_blk + page) * m_page_sz_bytes;
}

Bytes BadBlockMgr::LookUpWindowPage(uint32_t blk, uint32_t page, const ImagePageInfo& img) {
    if (!IsInLayout(blk) || page >= m_pages_per_blk) RaiseOutsideLayoutAt(blk, page);
    if (m_block_in_window.IsOf(blk, img) || !FindBlockInWindow(blk, img).empty())
        return m_block_in_window.bytes.subspan(page * m_page_sz_bytes, m_page_sz_bytes);
    const Bytes bytes = WindowBytes(img, ImageOffset(blk, page), m_page_sz_bytes);
    if (bytes.empty()) RaiseOutsideWindow(988, blk, page);
    return bytes;
}

void BadBlockMgr::RaiseOutsideLayoutAt(uint32_t blk, uint32_t page) {
    RaiseOutsideLayout(978, blk, page,
                       std::min(m_img_blocks, std::max(NumBlocksProgGet(), NumBlocksReadGet())),
                       m_pages_per_blk);
}

// Where the block lies in the window, once for all its pages; empty when not all of it is there.
Bytes BadBlockMgr::FindBlockInWindow(uint32_t blk, const ImagePageInfo& img) {
    const Bytes bytes = WindowBytes(img, ImageOffset(blk), m_pages_per_blk * m_page_sz_bytes);
    if (bytes.empty()) return {};
    m_block_in_window = {.blk = blk,
                         .buf_p = img.buf_p,
                         .buf_last_p = img.buf_last_p,
                         .buf_img_offset = img.buf_img_offset,
                         .bytes = bytes};
    return bytes;
}

// Offered to schemes

SocketBlocks BadBlockMgr::BlockNumTranslate_Skip(uint32_t logical, uint32_t start) {
    SocketBlocks phys{};
    for (const uint32_t socket : kSockets) {
        phys[socket] = SkipUp(m_bad_blk_list[socket], logical, start);
        if (phys[socket] >= m_dev_blocks && TakesPart(socket))
            RaisePastDevice(1149, socket, logical, phys[socket], m_dev_blocks);
    }
    return phys;
}

SocketBlocks BadBlockMgr::SkipOnAllSockets(uint32_t logical, uint32_t start, ErrorSite site) const {
    SocketBlocks phys{};
    for (const uint32_t socket : kSockets) {
        phys[socket] = SkipUp(m_bad_blk_list[socket], logical, start);
        if (phys[socket] >= m_dev_blocks) RaisePastDevice(site, socket, logical, phys[socket], m_dev_blocks);
    }
    return phys;
}

void BadBlockMgr::BBMgr_SwapEndian(Bytes src, uint32_t bytes, Bytes dst, uint8_t bits) {
    if (dst.empty()) dst = src;
    if (dst.empty()) Raise(ERR_ALG_CONFIG, 1040, "wrong parameters 1\n");
    if (bits == 0) bits = m_data_width;
    if (bytes == 0) bytes = m_page_sz_bytes;
    if (bits != 8 && bits != 16 && bits != 32) Raise(ERR_ALG_CONFIG, 1089, "wrong parameters 2\n");
    if (bytes % (bits / 8) != 0) Raise(ERR_ALG_CONFIG, bits == 16 ? 1061 : 1074, "wrong parameters A\n");

    PutBytes(dst, 0, Slice(src, 0, bytes));
    ReverseUnits(dst.first(bytes), bits / 8);
}

void BadBlockMgr::BBTable_Flexmemcpy(Bytes dst, std::span<const uint16_t> src, uint32_t words, uint8_t bits) {
    if (bits == 0) bits = m_data_width;
    if (words == 0) words = m_page_words;
    if ((bits != 8 && bits != 16) || words > src.size())
        Raise(ERR_ALG_CONFIG, 1202, "BBTable_Flexmemcpy Error\n");
    for (uint32_t k = 0; k < words; ++k) {
        bits == 8 ? U8{k}.Put(dst, src[k]) : Be16{2 * k}.Put(dst, src[k]);
    }
}
