// For reading devices into an image. Nothing is skipped and no socket is refused: a window of device
// blocks goes to the same image blocks, or is moved down to image block 0. Blocks outside the window,
// and blocks that are bad on any socket, are left out, and the image keeps what it held there.
#include <string>

#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"

namespace {

void PostBanner() {
    const std::string rule(58, '!');
    Post("BBMgr_ReadBack::Initialize()\n");
    Post("\n%s\n", rule.c_str());
    Post("This BBM can only be used for 'Load Master' or 'Read Job'\n");
    Post("If you machine get dead while read or verify, Please ask Tavorine Algo Engineer\n");
    Post(
        "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() "
        "properly\n");
    Post("\nAnd, it's prefered to close the 'partial download' feature\n");
    Post("%s\n\n", rule.c_str());
}

class BBMgr_ReadBack : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_ReadBack() override { DebugPrint("BBMgr_ReadBack: dtor\n"); }

    void Initialize() override {
        PostBanner();
        m_blk_bad_max = m_dev_blocks;  // so that every bad block is listed
        BadBlockMgr::Initialize();
        m_rb_read_bad = SettingIsOn("BBM RB: Read Bad Blocks");
        m_rb_move = SettingIsOn("BBM RB: Move Read Blocks");
        ReadWindowSettings();
        ReadMarkSettings();
        PostSummary();
    }

    SocketBlocks BlockNumTranslate(uint32_t logical) override {
        SocketBlocks phys = OnAllSockets(DeviceBlock(logical));
        for (const uint32_t socket : kSockets) {
            if (!IsWithheldAsBad(socket, logical)) continue;
            DebugPrint("BlockNumTranslate Bad block at dut #%d, block #%d\n", socket, logical);
            phys[socket] = kNoBlock;
        }
        return phys;
    }

    uint32_t NumBlocksProgGet() override { return m_rb_move ? m_rb_count : CommonBlocks(); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        return PageData::Common(PageIfWanted(blk, page, img));
    }
    Bytes PageDataGetRead(uint32_t blk, uint32_t page, ImagePageInfo& img) override {
        return PageIfWanted(blk, page, img);
    }

    bool BadBlocksReadNotify() override { return false; }
    bool HasSpecialBBmark() override { return !m_bbmark_codes.empty(); }
    const BBmark_code_list* GetSpecialBBmark() override {
        return HasSpecialBBmark() ? &m_bbmark_codes : nullptr;
    }

private:
    uint32_t CommonBlocks() const { return std::min(m_dev_blocks, m_img_blocks); }
    uint32_t DeviceBlock(uint32_t logical) const { return m_rb_move ? logical + m_rb_start : logical; }

    bool IsWithheldAsBad(uint32_t socket, uint32_t logical) const {
        return !m_rb_read_bad && IsListed(m_bad_blk_list[socket], DeviceBlock(logical));
    }

    // Values out of range are adjusted, and the summary shows what came of them.
    void ReadWindowSettings() {
        const uint32_t bound = m_rb_move ? m_dev_blocks : CommonBlocks();
        const uint32_t from = Setting("BBM RB: Read Chip Blocks From").value_or(0);
        m_rb_start = from < bound ? from : 0;

        const uint32_t room = std::min(bound - m_rb_start, m_img_blocks);
        if (const auto total = Setting("BBM RB: Total Read Blocks")) {
            m_rb_count = *total != 0 && *total <= room ? *total : room;
        } else {
            // In place, the block counts end the window anyway.
            m_rb_count = m_rb_move ? room : CommonBlocks();
        }
    }

    void ReadMarkSettings() {
        const uint32_t style = Setting("BBM RB: BB Mark Style").value_or(0);
        if (style == 0) return;
        const auto location = Setting("BBM RB: BB Mark Location");
        if (!location) Raise(ERR_ALG_CONFIG, 251, "'BBM RB: BB Mark Location' missed");
        if (*location >= m_spare_size) Raise(ERR_ALG_CONFIG, 246, "'BBM RB: BB Mark Location' has bad value");
        const auto code = static_cast<BBMARK_CODE_E>(style & 0xFFFF);
        if (!IsCompareCode(code))
            Raise(ERR_ALG_CONFIG, __LINE__, "'BBM RB: BB Mark Style' is %u; it must be 0 to 6", style);

        m_bbmark_codes = MarkCodesAt(code, {*location});
        Post("BB mark located at #%dth of spare area, style is 0x%X\n", *location, style);
    }

    void PostSummary() const {
        Post("\nAccording the default settings and/or the special feature settings, \n");
        Post("This BBM will work as below information: \n");
        if (m_rb_read_bad) {
            Post("As enabled to read the bad block, Please pay attention to the below settings:\n");
            Post("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
            Post("___2nd, Verify may have errors because of the error-bits;\n\n");
        }
        const uint32_t last = m_rb_start + m_rb_count - 1;
        Post(
            "Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is "
            "meaningless\n",
            m_rb_start, last);
        if (m_rb_move) {
            Post("#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n",
                 m_rb_start, last, m_rb_count - 1);
        } else {
            Post("#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n",
                 m_rb_start, last);
        }
        Post(
            "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been "
            "over range!\n");
    }

    Bytes PageIfWanted(uint32_t blk, uint32_t page, const ImagePageInfo& img) const {
        const Bytes bytes = WindowBytes(img, ImageOffset(blk, page), m_page_sz_bytes);
        if (bytes.empty()) RaiseOutsideWindow(381, blk, page);

        const uint32_t block = DeviceBlock(blk);
        if (block < m_rb_start || block - m_rb_start >= m_rb_count) {
            if (page == 0)
                DebugPrint("PageDataGetRead Block #%d over range %c\n", blk, m_rb_move ? 'B' : 'A');
            return {};
        }
        for (const uint32_t socket : kSockets) {
            if (!IsWithheldAsBad(socket, blk)) continue;
            if (page == 0) DebugPrint("PageDataGetRead Bad block at dut #%d, block #%d\n", socket, blk);
            return {};
        }
        return bytes;
    }

    bool m_rb_read_bad = false;
    bool m_rb_move = false;
    uint32_t m_rb_start = 0;
    uint32_t m_rb_count = 0;
    BBmark_code_list m_bbmark_codes;  // empty: the factory marks count
};

const RegisterScheme<BBMgr_ReadBack, 0x8C> registration("BBM_ReadBack");

}  // namespace
