// Plain skipping, and in page 15 of the first block a list of the socket's own bad blocks for the
// boot loader. The loader also needs two good blocks among the first four.
#include <algorithm>

#include "bbm/Fields.h"
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/SocketBuffers.h"
#include "bbm/ecc/Crc.h"

namespace {

constexpr uint32_t kListPage = 15;
constexpr uint32_t kEarlyBlocks = 4;
constexpr uint32_t kMostEarlyBadBlocks = 2;

// The list page. N is the main area in bus words, which the loader takes for bytes on any bus.
//
//   0        CE FA AD BA
//   4        number of entries
//   8        the bad blocks, ascending, each cut to 16 bits
//   then     AF DE FE CA, and 0xFF to the end
//   N        CRC of bytes 0 to N - 1; with N = 2048 one byte later, behind the factory mark
constexpr Be32 kHead{0};
constexpr Le32 kCount{4};
constexpr Le32 kEntries{8};
constexpr uint32_t kHeadMagic = 0xCEFAADBA;
constexpr uint32_t kTailMagic = 0xAFDEFECA;

constexpr Be32 TailBehind(uint32_t entries) {
    return {kEntries.At(entries).offset};
}

class BBMgr_Skip_PalmOne : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_Skip_PalmOne() override { DebugPrint("BBMgr_Skip_PalmOne: dtor\n"); }

    void Initialize() override {
        if (m_pages_per_blk <= kListPage) {
            Raise(ERR_ALG_CONFIG, __LINE__, "Blocks have %u pages; the bad block list needs at least %u",
                  m_pages_per_blk, kListPage + 1);
        }
        m_list_page = SocketPages(m_page_sz_bytes);
        BadBlockMgr::Initialize();
    }

    SocketBlocks BlockNumTranslate(uint32_t logical) override { return SkipOnAllSockets(logical, 0, 342); }
    uint32_t NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    bool BadBlocksReadNotify() override {
        bool refused = BadBlockMgr::BadBlocksReadNotify();
        for (const uint32_t socket : kSockets) {
            CheckEarlyBlocks(socket);
            refused |= BuildListPage(socket);
        }
        return refused;
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        return blk == 0 && page == kListPage ? m_list_page.Data() : BadBlockMgr::PageDataGet(blk, page, img);
    }

private:
    // One report for each block too many; the host's answer does not stop the power-up.
    void CheckEarlyBlocks(uint32_t socket) const {
        for (uint32_t early = CountListed(m_bad_blk_list[socket], 0, kEarlyBlocks - 1);
             early > kMostEarlyBadBlocks; --early) {
            ReportSocket(socket, "Too many early bad blocks on Skt%d", OperatorNumber(socket));
        }
    }

    // Answers like ReportSocket.
    bool BuildListPage(uint32_t socket) {
        const BadBlockList bad = m_bad_blk_list[socket];
        const uint32_t entries = bad.size();
        const Bytes page = m_list_page.Erased(socket);
        if (TailBehind(entries).offset + sizeof(kTailMagic) > m_page_size) {
            return ReportSocket(socket, "Skt%u: %u bad blocks do not fit the list page",
                                OperatorNumber(socket), entries);
        }

        kHead.Put(page, kHeadMagic);
        kCount.Put(page, entries);
        for (uint32_t k = 0; k < entries; ++k) kEntries.At(k).Put(page, bad[k].blk & 0xFFFF);
        TailBehind(entries).Put(page, kTailMagic);
        const Le32 crc{m_page_size == 2048 ? m_page_size + 1 : m_page_size / 4 * 4};
        crc.Put(page, ecc::calc_crc(page.first(m_page_size)));
        return false;
    }

    SocketPages m_list_page;
};

const RegisterScheme<BBMgr_Skip_PalmOne, 0x27> registration("Skip PalmOne");

}  // namespace
