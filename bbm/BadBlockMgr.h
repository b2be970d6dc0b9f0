// The base of every bad-block scheme, and the contract between a scheme and StdNand.
// docs/architecture.md tells how to add one.
//
// StdNand calls, once:              GetBadBlockMarkOffset, Initialize, NewImageDataNotify
// for every set of devices:         BB_InitialHandleBBMark and the reading operations,
//                                   GetBlocksToMarkBad, NewDevicesNotify, ReportBadBlock (ascending),
//                                   ReportBackBadBlock, PostBadBlockInfo, BadBlocksReadNotify
// for every block, then every page: BlockNumTranslate; NumWordsProgPerPageGet, PageDataGet
//
// "Logical" blocks count through the image, "physical" ones through a device.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "bbm/BadBlockList.h"
#include "bbm/MarkCodes.h"
#include "bbm/PageData.h"
#include "include/DeviceRecords.h"
#include "platform/Host.h"
#include "platform/LM_Phapi.h"
#include "platform/Text.h"

// Where the bad blocks are read from when the job sets "bad block detection".
enum BBMARK_STYLE_E : uint32_t {
    BBMARK_DEFAULT = 0,    // the factory marks
    BBMARK_PAGECHECK = 1,  // pages of every block, compared by the FPGA and judged by the scheme
    BBMARK_TABLE = 2,      // table pages, interpreted by the scheme
};

enum MARK_BAD_E : uint32_t {
    MARK_BAD_WRITE = 0,       // the listed blocks are bad from now on and get a mark
    MARK_BAD_COUNT_ONLY = 1,  // they count as bad, but stay unmarked
    MARK_BAD_NOTHING = 2,
};

class alignas(LM_Phapi::kPoolAlignment) BadBlockMgr {
public:
    using BadBlkTable = ::BadBlkTable;
    using DATA_MODE_E = ::DATA_MODE_E;

    struct BB_SCHEME_PARAMS {
        uint32_t dev_blocks;
        uint32_t img_blocks;
        uint32_t pages_per_blk;
        uint32_t blk_bad_max;
        uint32_t page_size;   // main area, in bus words
        uint32_t spare_size;  // in bus words
        FlashProgAPI* api_p;
        uint8_t data_width;
        uint32_t die_avail_start;  // these five are in bytes, for UserDataSizeCheck
        uint32_t die_user_start;
        uint32_t die_avail_end;
        uint32_t die_user_end;
        uint32_t dev_user_max;
    };

    struct PageAddress {
        uint32_t blk = 0;  // physical
        uint32_t page = 0;
    };

    // The same page as read from each socket, one element for each bus word.
    using TablePages = PerSocket<std::span<const uint16_t>>;
    using SocketBlockLists = PerSocket<std::span<const uint32_t>>;

    static constexpr const char* m_spec_func_RBA_start = "RBA area: Start block";
    static constexpr const char* m_spec_func_RBA_size = "RBA area: Number of blocks";
    static constexpr const char* m_spec_func_UBA_start = "UBA area: Start block";
    static constexpr const char* m_spec_func_BB_type = "Bad block handling type";
    static constexpr const char* m_spec_func_spare_area_type = "Spare area";
    static constexpr const char* m_spec_func_needed_good_blk_start = "Required good block area: Start block";
    static constexpr const char* m_spec_func_needed_good_blk_size =
        "Required good block area: Number of blocks";

    BadBlockMgr(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset);
    BadBlockMgr(const BadBlockMgr&) = delete;
    BadBlockMgr& operator=(const BadBlockMgr&) = delete;

    // Every override calls this one.
    virtual void Initialize();

    // Placement and data

    // A socket that is given kNoBlock sits the block out. So does one given any other number past
    // the end of the device, but it fails if the block holds data.
    virtual SocketBlocks BlockNumTranslate(uint32_t logical) = 0;
    virtual uint32_t NumBlocksProgGet() = 0;
    virtual uint32_t NumBlocksReadGet() = 0;
    virtual uint32_t NumWordsProgPerPageGet(uint32_t blk, uint32_t page);
    virtual uint32_t NumWordsReadPerPageGet(uint32_t blk, uint32_t page);
    // Program, verify, blank check and the free-page scan all ask, and must get the same answer.
    virtual PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img);
    // Where a page that is read back goes; empty to leave it out.
    virtual Bytes PageDataGetRead(uint32_t blk, uint32_t page, ImagePageInfo& img);

    // A new set of devices. A per-block table has one byte for each device block, a SocketMask.

    virtual int ReportBadBlock(SocketMask mask, uint32_t blk);
    virtual void ReportBackBadBlock(ConstBytes /*table*/) {}
    virtual void NewDevicesNotify();
    // All bad blocks are known: build maps and tables here. True stops the power-up, and is the
    // answer when the host met a report with "no socket left".
    virtual bool BadBlocksReadNotify();
    virtual void NewImageDataNotify() {}
    // Nonzero replaces the offset of the factory mark. Asked before Initialize.
    virtual uint32_t GetBadBlockMarkOffset() { return m_bb_mark_offset; }
    virtual void PostBadBlockInfo();

    // What is written into bad blocks, and before the image

    // The first program writes `page` into pages 0 to mark_pages - 1 of the listed blocks.
    virtual MARK_BAD_E GetBlocksToMarkBad(SocketBlockLists& /*lists*/, Bytes /*page*/,
                                          uint32_t& /*mark_pages*/) {
        return MARK_BAD_NOTHING;
    }
    virtual void CleanUpGetBlocksToMarkBad(SocketBlockLists& /*lists*/) {}
    virtual bool FillBadBlocksWithZeros() { return false; }
    virtual bool EraseBadBlockBeforeFillWithZeros() { return false; }
    virtual bool HasSpecialBBmark() { return false; }
    virtual const BBmark_code_list* GetSpecialBBmark() { return nullptr; }
    virtual uint32_t GetNumBlocksPreProg() { return 0; }
    // Answers the logical block to program and verify before all others, and fills in its places.
    virtual uint32_t GetPreProgBlock(uint32_t /*index*/, SocketBlocks& /*phys*/) { return kNoBlock; }

    // Offered to schemes

    // The skip rule on every socket; past the end on one that takes part it raises ERR_ADDRESS_RANGE.
    virtual SocketBlocks BlockNumTranslate_Skip(uint32_t logical, uint32_t start);
    // Copies `bytes` (0: a page) and reverses every unit of `bits` (0: the bus width). Without a
    // destination it works in place, so BBMgr_SwapEndian(page) exchanges pairs on 16-bit devices only.
    virtual void BBMgr_SwapEndian(Bytes src, uint32_t bytes = 0, Bytes dst = {}, uint8_t bits = 0);
    // True limits the blank check of a block to the sockets that get data for its first page.
    virtual bool BBMDisturbBlankCheck() { return false; }
    // Turns `words` (0: a page) bus words of `bits` (0: the bus width) into the bytes of a page.
    virtual void BBTable_Flexmemcpy(Bytes dst, std::span<const uint16_t> src, uint32_t words = 0,
                                    uint8_t bits = 0);

    // Reading the bad blocks of devices that were programmed before

    virtual BBMARK_STYLE_E BB_QueryStyle() { return BBMARK_DEFAULT; }
    virtual void BB_InitialHandleBBMark() {}
    // Answers the i-th mark page of a block and fills in, for each of its words, what to expect and
    // which bits to ignore.
    virtual uint32_t BB_MarkQueryPage(uint32_t /*i*/, uint32_t /*blk*/, std::span<uint16_t> /*expected*/,
                                      std::span<uint16_t> /*ignored*/) {
        return 0;
    }
    // Gets the differing sockets for each word. Low byte nonzero: a mark was seen. Bit 8 + n: socket
    // n's page is unusable, which ends the reading.
    virtual uint32_t BB_MarkAnalyzePageResult(uint32_t /*i*/, uint32_t /*blk*/,
                                              std::span<const uint16_t> /*differing*/) {
        return 0xFF00;
    }
    virtual uint32_t BB_MarkGetNumPages(uint32_t /*blk*/) { return 0; }
    virtual PageAddress BB_TableQueryPage(uint32_t /*i*/) { return {}; }
    // False ends the reading.
    virtual bool BB_TableAnalyzeResult(uint32_t /*i*/, const TablePages& /*data*/) { return false; }
    virtual uint32_t BB_TableGetNumPages() { return 0; }
    // Fills the per-block table, or answers false when what was read is of no use.
    virtual bool BB_GetBadBlockInfo(Bytes /*table*/) { return false; }

    virtual bool GetPIValue(uint32_t& /*value*/, uint32_t /*index*/) { return false; }
    // Nonzero: the chip writes this block's spare areas itself, so they are not verified.
    virtual uint8_t QueryExpOnChipECCState(uint32_t /*blk*/) { return 0; }

    virtual ~BadBlockMgr();

    // The registry; see SchemeRegistry.h

    enum BB_SUPPORT_QUERY_E { BB_QUERY_NAME, BB_QUERY_ID, BB_QUERY_FILENAME, BB_QUERY_CONSTRUCT };
    using QueryFn = bool (*)(BB_SUPPORT_QUERY_E query, void** out);
    using ConstructFn = BadBlockMgr* (*)(const BB_SCHEME_PARAMS* params);

    // Answers the new number of schemes, or -1 when the registry is full.
    static int AddBBScheme(QueryFn query);
    // Lists the schemes on the debug console and answers their number.
    static int GetAllBBSchemes();
    // Builds the scheme whose id the named setting holds (null: "Bad block handling type").
    static BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params, const char* setting_name);
    static bool GetBBSchemeCallBack(uint32_t id, QueryFn* out);
    static bool BBSchemeGetName(QueryFn query, const char** name);
    static bool BBSchemeContruct(QueryFn query, const BB_SCHEME_PARAMS* params, BadBlockMgr** out);

    // Schemes live in the aligned pool. The second form frees the entry when a constructor raises.
    enum ALIGNED_BUF_E { ALIGNED_BUF_POOL = 1 };
    static void* operator new(size_t size, ALIGNED_BUF_E) { return LM_Phapi::AlignedBufGet(size); }
    static void operator delete(void* scheme, ALIGNED_BUF_E) { LM_Phapi::AlignedBufFree(scheme); }
    static void operator delete(void* scheme) { LM_Phapi::AlignedBufFree(scheme); }
    void DeleteObj() { LM_Phapi::PoolDelete(this); }

    // From the socket index plus 1 to the operator's number.
    static constexpr uint32_t SocketNumChange(uint32_t n) { return OperatorNumber(n - 1); }

protected:
    // The image's own page, whatever PageDataGet makes of it. Raises ERR_ADDRESS_RANGE when it lies
    // outside the image or the window.
    ConstBytes ImagePage(uint32_t blk, uint32_t page, const ImagePageInfo& img) {
        return WindowPage(blk, page, img);
    }
    uint64_t ImageOffset(uint32_t blk, uint32_t page = 0) const;

    // The skip rule from `start`. Past the end on any socket, even an idle one, it raises
    // ERR_ADDRESS_RANGE at `site`.
    SocketBlocks SkipOnAllSockets(uint32_t logical, uint32_t start, ErrorSite site) const;

    // Reports every socket taking part on which a selected logical block lands on a listed bad block,
    // past the end of the device, or on the same block as another. `place` answers kNoBlock for what
    // is not to be checked; `selected` defaults to the host's program list. Answers like
    // BadBlocksReadNotify, which can end with it.
    bool RefuseMisplacedSockets(const std::function<uint32_t(uint32_t socket, uint32_t logical)>& place,
                                const std::function<bool(uint32_t logical)>& selected = {});

    // "Bad Block Marker Offset" = 1 moves the factory mark to spare word 48. For constructors.
    void ApplyMarkerOffsetSetting(ErrorSite site);
    // A setting without a default.
    static uint32_t SFValueGetPrivate(const char* name, ErrorSite site) {
        return RequiredSetting(name, site);
    }
    // Posts a long list in lines of the event log's width, cut after commas.
    static void MgrLogMsg(std::string_view text);
    // Answers the size of the user's image; raises ERR_IMAGE_SIZE when it breaks a limit.
    uint32_t UserDataSizeCheck(uint32_t max_bytes) const;

    uint32_t m_dev_blocks;
    // The image's geometry never changes: a block found in a window stays inside the image.
    const uint32_t m_img_blocks;
    const uint32_t m_pages_per_blk;
    uint32_t m_page_size;   // main area, in bus words
    uint32_t m_spare_size;  // in bus words
    uint32_t m_page_words;
    uint32_t m_data_width;     // in bits
    uint32_t m_dev_word_size;  // in bytes
    uint32_t m_mainarea_sz_bytes;
    uint32_t m_spare_sz_bytes;
    const uint32_t m_page_sz_bytes;
    bool m_prog_spare = false;
    uint32_t m_blk_bad_max;
    uint32_t m_needed_good_blk_start = 0;
    uint32_t m_needed_good_blk_size = 0;
    FlashProgAPI* m_api_p;
    // Ascending, and at most one longer than m_blk_bad_max. BadBlocksReadNotify cuts that one off.
    PerSocket<std::vector<BadBlkTable>> m_bad_blk_list;
    PerSocket<uint32_t> m_bad_blk_found{};  // listed or not
    uint32_t m_bb_mark_offset;

private:
    // A block that lies whole in a window, as its pages were last looked up there.
    struct BlockInWindow {
        uint32_t blk = kNoBlock;
        const uint8_t* buf_p = nullptr;
        const uint8_t* buf_last_p = nullptr;
        uint64_t buf_img_offset = 0;
        Bytes bytes;

        bool IsOf(uint32_t block, const ImagePageInfo& img) const {
            return block == blk && img.buf_p == buf_p && img.buf_last_p == buf_last_p &&
                   img.buf_img_offset == buf_img_offset;
        }
    };

    // A page of the block last found whole in this window is cut from it at once, every page; the
    // scheme's counts are asked each time, as they may change between pages. The block lies in the
    // image, or it would not have been found. Anything else takes the long way, which raises where
    // the page lies outside the layout or the window.
    Bytes WindowPage(uint32_t blk, uint32_t page, const ImagePageInfo& img) {
        if (page < m_pages_per_blk && m_block_in_window.IsOf(blk, img) && IsInSchemeCounts(blk))
            return {m_block_in_window.bytes.data() + page * m_page_sz_bytes, m_page_sz_bytes};
        return LookUpWindowPage(blk, page, img);
    }
    bool IsInLayout(uint32_t blk) { return blk < m_img_blocks && IsInSchemeCounts(blk); }
    bool IsInSchemeCounts(uint32_t blk) { return blk <= NumBlocksProgGet() || blk <= NumBlocksReadGet(); }
    Bytes LookUpWindowPage(uint32_t blk, uint32_t page, const ImagePageInfo& img);
    Bytes FindBlockInWindow(uint32_t blk, const ImagePageInfo& img);
    [[noreturn]] void RaiseOutsideLayoutAt(uint32_t blk, uint32_t page);
    std::string BrokenRule(uint32_t socket);
    std::string BadBlockLine(uint32_t socket, size_t room) const;

    uint32_t m_die_avail_start;
    uint32_t m_die_user_start;
    uint32_t m_dev_user_max;
    uint32_t m_die_avail_end;
    uint32_t m_die_user_end;
    bool m_init_done = false;
    BlockInWindow m_block_in_window;
};
