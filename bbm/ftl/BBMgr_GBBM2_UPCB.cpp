// GBBM 2 (Gbbm2.h) with, on large pages, two unlocked PCBs that name each other. All three PCBs then
// take the second half of their first page from the image.
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/ftl/Gbbm2.h"

namespace {

using namespace xsr;

constexpr Variant kVariant{
    .special_blocks = 3, .wide_pages = WidePages::kOneSector, .common_unused_pages = true};

// Where the image keeps the locked PCB.
enum Location : uint32_t {
    kBehindUpcbs,
    kLastBlock,
    kLastBlockToProgram,  // but it is read back to the place behind the UPCBs
};
constexpr std::array kLocationTexts{"Next block after UPCB#2", "Last block of device image",
                                    "Last block of device image (DLL handle)"};

class BBMgr_GBBM2_UPCB : public Gbbm2 {
public:
    BBMgr_GBBM2_UPCB(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : Gbbm2(params, bb_mark_offset, kVariant) {}
    ~BBMgr_GBBM2_UPCB() override { DebugPrint("BBMgr_GBBM2_UPCB: dtor\n"); }

    void Initialize() override {
        Gbbm2::Initialize();
        m_extra_page = {m_page_sz_bytes, kErased};
        CheckImageHoldsLockPages();
    }

    // There is no way to store a page outside the window, so such a page is left out.
    Bytes PageDataGetRead(uint32_t blk, uint32_t page, ImagePageInfo& img) override {
        if (m_LPCB_Location != kLastBlock || !IsLpcb(blk)) return Gbbm2::PageDataGetRead(blk, page, img);
        return WindowBytes(img, CheckedOffset(m_dev_blocks - 1, page), m_page_sz_bytes);
    }

private:
    // Found here, a short image stops the job before anything is erased.
    void CheckImageHoldsLockPages() const {
        if (m_LPCB_Location == kBehindUpcbs || m_dev_blocks <= m_img_blocks) return;
        Raise(ERR_ALG_CONFIG, __LINE__,
              "LPCB location in image file is %u, but the image has %u blocks and its lock pages are in "
              "block %u: the image must hold the device's last block, or the setting must be 0",
              m_LPCB_Location, m_img_blocks, m_dev_blocks - 1);
    }

    void ReadOwnSettings() override {
        const uint32_t location = SFValueGetPrivate("LPCB location in image file", __LINE__);
        if (location >= kLocationTexts.size())
            return Post("Error: m_LPCB_Location = %d is larger than 2", location);
        Post("m_LPCB_Location=%d, %s", location, kLocationTexts[location]);
        m_LPCB_Location = Location{location};
    }

    std::optional<Contents> ContentsOf(Special special) const override {
        if (m_page_size != kSmallPageWords) {
            if (special == kFirstUpcb) return Contents{kUnlockedHeader, kFromImage, kUnlockedMap};
            if (special == kSecondUpcb) return Contents{kSecondUnlockedHeader, kFromImage, kUnlockedMap};
        }
        return Gbbm2::ContentsOf(special);
    }

    ConstBytes CompanionSource(uint32_t blk, const ImagePageInfo& img) override {
        if (m_LPCB_Location == kBehindUpcbs || !IsLpcb(blk)) return Gbbm2::CompanionSource(blk, img);
        return PageDataGetExtra(m_dev_blocks - 1, 0, img);
    }

    // Any page of the image, inside the window or not.
    ConstBytes PageDataGetExtra(uint32_t blk, uint32_t page, const ImagePageInfo& img) {
        const uint64_t offset = CheckedOffset(blk, page);
        if (const Bytes in_window = WindowBytes(img, offset, m_page_sz_bytes); !in_window.empty())
            return in_window;
        if (!TryReadImage(offset, m_extra_page)) {
            Raise(ERR_ADDRESS_RANGE, __LINE__,
                  "The image ends before block %u, page %u, which the lock pages need", blk, page);
        }
        return m_extra_page;
    }

    uint64_t CheckedOffset(uint32_t blk, uint32_t page) const {
        if (blk >= m_img_blocks || page >= m_pages_per_blk)
            RaiseOutsideLayout(__LINE__, blk, page, m_img_blocks, m_pages_per_blk);
        return ImageOffset(blk, page);
    }

    bool IsLpcb(uint32_t blk) const { return blk >= m_UserBlkAmount && SpecialAt(blk) == kFirstLpcb; }

    Location m_LPCB_Location = kBehindUpcbs;
    HostBuffer<uint8_t> m_extra_page;
};

const RegisterScheme<BBMgr_GBBM2_UPCB, 0x1C> registration("Samsung GBBM2_UPCB");

}  // namespace
