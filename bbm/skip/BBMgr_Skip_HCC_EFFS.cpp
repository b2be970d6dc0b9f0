// Plain skipping, and in the last page of the first block a list of the socket's own bad blocks for the
// HCC EFFS file system.
#include "bbm/BBMgr_Skip.h"
#include "bbm/Fields.h"
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/SocketBuffers.h"
#include "bbm/ecc/Crc.h"

namespace {

// The list page, the same on any bus. Numbers are little-endian, and all else is 0xFF.
//
//   0        42 23 1A BB
//   4        CRC of bytes 8 to 2047
//   8        number of entries
//   10       the bad blocks, ascending, each cut to 16 bits
//   2052     check code of bytes 0 to 2047
//   2056     53 74 98 78
constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kSpareBytesUsed = 12;
constexpr Be32 kSignature{0};
constexpr Le32 kCrc{4};
constexpr Le16 kCount{8};
constexpr Le16 kEntries{10};
constexpr Le32 kSpareCode{kMainBytes + 4};
constexpr Be32 kSpareSignature{kMainBytes + 8};

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_HCC_EFFS() override { DebugPrint("BBMgr_Skip_HCC_EFFS: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes < kSpareBytesUsed) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "Pages have %u + %u bytes; the bad block list needs %u + at least %u", m_mainarea_sz_bytes,
                  m_spare_sz_bytes, kMainBytes, kSpareBytesUsed);
        }
        m_list_page = SocketPages(m_page_sz_bytes);
    }

    bool BadBlocksReadNotify() override {
        bool refused = BadBlockMgr::BadBlocksReadNotify();
        for (const uint32_t socket : kSockets) refused |= BuildListPage(socket);
        return refused;
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        const bool is_list = blk == 0 && page == m_pages_per_blk - 1;
        return is_list ? m_list_page.Data() : BadBlockMgr::PageDataGet(blk, page, img);
    }

private:
    // Answers like ReportSocket.
    bool BuildListPage(uint32_t socket) {
        const Bytes page = m_list_page.Erased(socket);
        const Bytes main = page.first(kMainBytes);
        const uint32_t count = m_bad_blk_list[socket].size();
        if (kEntries.At(count).offset > main.size()) {
            return TakesPart(socket) && ReportSocket(socket, "Skt%u: %u bad blocks do not fit the list page",
                                                     OperatorNumber(socket), count);
        }

        kSignature.Put(page, 0x42231ABB);
        kCount.Put(page, count);
        for (uint32_t k = 0; k < count; ++k) kEntries.At(k).Put(page, m_bad_blk_list[socket][k].blk);
        kCrc.Put(page, ecc::CalculateECC_Page63_CRC32(main.subspan(kCount.offset)));
        kSpareCode.Put(page, ecc::CalculateECC_SpareArea(main));
        kSpareSignature.Put(page, 0x53749878);
        return false;
    }

    SocketPages m_list_page;
};

const RegisterScheme<BBMgr_Skip_HCC_EFFS, 0xA6> registration("Skip HCC EFFS");

}  // namespace
