// The top of the device, as many blocks as may be bad, is a reserved block area (RBA) whose good
// blocks replace the bad ones from its start upward. The pairs are listed in page 0 of block 0.
#include <algorithm>
#include <limits>

#include "bbm/Fields.h"
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/SocketBuffers.h"
#include "bbm/bootarea/TableLimits.h"

namespace {

// The map page. A 16-bit device gets the numbers in the host's byte order for image words.
//
//   0        the image's own eight bytes
//   8 + 4k   bad block k, ascending; those of the RBA are listed and replaced like any other
//   10 + 4k  its replacement
//   then     0xFF to the end of the spare area
namespace FsMapPage {

constexpr uint32_t kImageBytes = 8;
constexpr uint32_t kEntryBytes = 4;
constexpr Le16 kBadBlock{0};
constexpr Le16 kReplacement{2};

}  // namespace FsMapPage

class BBMgrFS : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgrFS() override { DebugPrint("BBMgrFS: dtor\n"); }

    void Initialize() override {
        Post("No image page get.\n");
        BadBlockMgr::Initialize();
        m_pFSMap =
            SocketPages(m_page_sz_bytes, 1, {ERR_ALG_CONFIG, __LINE__, "Allocation of FS map Failed."});
        m_pFSMapPage0 = SocketPages(m_page_sz_bytes, 1,
                                    {ERR_ALG_CONFIG, __LINE__, "Allocation of FS map page 0 Failed."});
        // Whatever the settings say.
        m_needed_good_blk_start = 0;
        m_needed_good_blk_size = 1;

        m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;
        Post("m_usRBAStartNo=%d, m_usRBABlkAmount=%d", m_usRBAStartNo, m_usRBABlkAmount);
        Post("m_usUBAStartNo=%d", 0);
        CheckAreas();
        CheckImageSize();
    }

    SocketBlocks BlockNumTranslate(uint32_t logical) override {
        const uint32_t if_good = logical < m_usRBAStartNo ? logical : logical + m_usRBABlkAmount;
        SocketBlocks phys{};
        for (const uint32_t socket : kSockets) {
            const BadBlockList bad = m_bad_blk_list[socket];
            phys[socket] = IsListed(bad, logical) ? ReplacementOf(bad, logical) : if_good;
        }
        return phys;
    }

    uint32_t NumBlocksProgGet() override { return std::min(m_img_blocks, m_usRBAStartNo); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override { return BadBlockMgr::BadBlocksReadNotify() || BMPBufferGenerate(); }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        const ConstBytes image = ImagePage(blk, page, img);
        if (blk != 0 || page != 0) return PageData::Common(image);
        for (const uint32_t socket : kSockets) {
            const Bytes copy = m_pFSMapPage0.CopyOf(m_pFSMap.Page(socket), socket);
            PutBytes(copy, 0, image.first(FsMapPage::kImageBytes));
        }
        return m_pFSMapPage0.Data();
    }

private:
    void CheckAreas() const {
        if (m_img_blocks > m_dev_blocks) Raise(ERR_ALG_CONFIG, __LINE__, "Image blks exceed device blks");
        if (m_dev_blocks == 0) Raise(ERR_ALG_CONFIG, __LINE__, "UBA area exceeds device size.");
        if (m_usRBABlkAmount > m_dev_blocks) Raise(ERR_ALG_CONFIG, __LINE__, "RBA area exceeds device size.");
        if (m_usRBAStartNo == 0) Raise(ERR_ALG_CONFIG, __LINE__, "UBA start block is in RBA area.");
        table_limits::RequireBlocksAtMost(m_dev_blocks, table_limits::kMostBlocks, __LINE__);
    }

    void CheckImageSize() const {
        const uint32_t most =
            std::min<uint64_t>(ImageOffset(m_usRBAStartNo), std::numeric_limits<uint32_t>::max());
        Post("Max user data size = %d bytes", most);
        UserDataSizeCheck(most);
    }

    // Answers like BadBlocksReadNotify.
    bool BMPBufferGenerate() {
        bool refused = false;
        for (const uint32_t socket : kSockets) {
            if (IsListed(m_bad_blk_list[socket], 0)) {
                refused |= ReportSocket(socket, SocketFailure{.data = 0},
                                        "Block 0 for map table is bad on DUT%d.", socket + 1);
            }
            refused |= BuildMap(socket);
        }
        return refused;
    }

    // Answers like ReportSocket.
    bool BuildMap(uint32_t socket) {
        auto& bad = m_bad_blk_list[socket];
        ReplacementPool pool(bad, m_usRBAStartNo, m_dev_blocks, ReplacementPool::From::kBottom);
        for (BadBlkTable& entry : bad) entry.info = pool.Take();

        Bytes room = m_pFSMap.Erased(socket).subspan(FsMapPage::kImageBytes);
        if (bad.size() > room.size() / FsMapPage::kEntryBytes) {
            return ReportSocket(socket, "Skt%u: %u bad blocks do not fit the map page",
                                OperatorNumber(socket), static_cast<uint32_t>(bad.size()));
        }
        for (const BadBlkTable& entry : bad) {
            if (entry.info == kNoBlock) {
                return ReportSocket(socket, "Skt%u: the RBA has no replacement left for bad block %u",
                                    OperatorNumber(socket), entry.blk);
            }
            PutEntry(room.first(FsMapPage::kEntryBytes), entry);
            room = room.subspan(FsMapPage::kEntryBytes);
        }
        return false;
    }

    void PutEntry(Bytes to, const BadBlkTable& entry) const {
        FsMapPage::kBadBlock.Put(to, entry.blk);
        FsMapPage::kReplacement.Put(to, entry.info);
        if (m_dev_word_size == 2 && !m_api_p->ParamFlagGet(kParamLowByteFirst)) SwapPairs(to);
    }

    uint32_t m_usRBAStartNo = 0;
    uint32_t m_usRBABlkAmount = m_blk_bad_max;
    SocketPages m_pFSMap;
    SocketPages m_pFSMapPage0;
};

const RegisterScheme<BBMgrFS, 0x0B> registration("File System style");

}  // namespace
