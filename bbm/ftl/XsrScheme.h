// What the XSR and GBBM schemes share. A device is divided into
//
//   0 .. UBA start            left alone
//   .. unlocked start         the user block area (UBA), which holds the image: its locked part
//   .. RBA start              and its unlocked part
//   .. the end                the reserved block area (RBA)
//
// A bad block below the RBA is replaced by a good one from it: from the top for the locked part, from
// the bottom for the unlocked one. Before that, special blocks are taken from both ends. Among them
// are the pool-control blocks (PCBs), one for each part, which list the replacements. The special
// blocks are the logical blocks right behind the user blocks.
//
// A PCB holds three records, each at least twice:
//
//                                   header          companion       map
//   one sector to a page            pages 0, 1      pages 2, 3      page 4 and up
//   two (512 words, 16 bits)        page 0          page 1          pages 2, 3
//   four (2,048 bytes)              half of page 0  its other half  page 1: two sectors, each twice
//
// XsrScheme.cpp has the areas and the replacements, XsrControlBlocks.cpp the pages.
#pragma once

#include <optional>

#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"
#include "bbm/ftl/XsrPages.h"

namespace xsr {

// The special blocks in logical order. A scheme with three has only the two UPCBs and the first LPCB.
enum Special : uint32_t {
    kFirstRba,
    kSecondRba,
    kFirstUpcb,
    kSecondUpcb,
    kFirstLpcb,
    kSecondLpcb,
    kSpecials
};

// The pages that are built for each socket, and two stand-ins for a record that is not built.
enum Kind : uint32_t {
    kUnlockedHeader,
    kPartitionTable,
    kLockedHeader,
    kUnlockedMap,
    kLockedMap,
    kSecondUnlockedHeader,
    kOwnPage,  // the scheme's to use
    kKinds,
    kLeftErased,
    kFromImage,
};

// What becomes of pages of 512 words on a 16-bit bus.
enum class WidePages {
    kTwoSectors,
    kOneSectorNoSpare,
    kOneSector,  // with the spare area of an 8-bit bus
};

struct Variant {
    uint32_t special_blocks = kSpecials;  // or 3
    uint32_t most_bad_blocks = kMapSectorEntries;
    LargePageCode code = LargePageCode::kNone;
    WidePages wide_pages = WidePages::kTwoSectors;
    bool reads_special_blocks = true;
    // The unused pages of a large-page PCB are common data, which "Skip Free Pages" leaves out.
    bool common_unused_pages = false;
};

// The records of one PCB.
struct Contents {
    Kind header;
    Kind companion;
    Kind map;
    Kind second_map_sector = map;
};

class Scheme : public BadBlockMgr {
public:
    SocketBlocks BlockNumTranslate(uint32_t logical) override;
    uint32_t NumBlocksProgGet() override { return m_UserBlkAmount + m_variant.special_blocks; }
    uint32_t NumBlocksReadGet() override;
    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override;
    bool BadBlocksReadNotify() override { return BadBlockMgr::BadBlocksReadNotify() || PCBBufferGenerate(); }

protected:
    static constexpr uint32_t kSmallPageWords = 512;
    static constexpr uint32_t kPages = kKinds * kNumSockets;

    Scheme(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset, const Variant& variant)
        : BadBlockMgr(params, bb_mark_offset), m_variant(variant) {}

    // The steps of Initialize, in their order. Every scheme has settings of its own between them.

    // The unlocked start and the RBA's size, which is what limits the bad blocks.
    void InitializePool();
    // `store` is room for kPages pages; without it the scheme allocates its own.
    void TakeBuffers(Bytes store = {});
    void ReadAreaStarts();
    void PostUnlockedStart() const;
    // Sets m_UserBlkAmount and ends with CheckGeometry.
    void CheckAreas();
    // For program and erase.
    void SelectSixSpecialBlocks();
    void SelectForProgramAndErase(uint32_t first, uint32_t end);

    // The checks that CheckAreas is made of. All raise ERR_ALG_CONFIG.

    static void Require(bool holds, const char* text, ErrorSite site = {__builtin_LINE(), __builtin_FILE()});
    void CheckImageFitsDevice() const;
    void CheckRbaFitsDevice() const;
    void CheckUnlockedStart(uint32_t uba_start) const;
    void CheckImageReachesRba(uint32_t uba_start) const;
    virtual void CheckGeometry() const;

    // A new set of devices

    // Answers like BadBlocksReadNotify.
    virtual bool PCBBufferGenerate();
    // Writes the sectors of kPartitionTable and kOwnPage, in a scheme that has them.
    virtual void PutOwnSectors(uint32_t /*socket*/) {}
    Bytes Page(uint32_t socket, Kind kind) const;

    // The pages of the special blocks

    // Nothing for a block that stays erased.
    virtual std::optional<Contents> ContentsOf(Special special) const;
    // The large page whose second half is a companion kFromImage.
    virtual ConstBytes CompanionSource(uint32_t blk, const ImagePageInfo& img) {
        return ImagePage(blk, 0, img);
    }
    // Raises ERR_ADDRESS_RANGE behind the last special block.
    Special SpecialAt(uint32_t logical) const;
    // The physical block of a user block on a socket where it is good.
    uint32_t UserBlock(uint32_t logical) const;
    uint32_t BlockMainBytes() const { return m_pages_per_blk * m_mainarea_sz_bytes; }

    uint32_t m_usRBAStartNo = 0;
    uint32_t m_usRBABlkAmount = 0;
    uint32_t m_usUBAStartNo = 0;  // the physical block of logical block 0
    uint32_t m_UserBlkAmount = 0;
    uint32_t m_UnlockedAreaStartBlk = 0;
    uint32_t m_first_replaced_blk = 0;  // bad blocks below it are in neither map

private:
    bool HasAllSpecials() const { return m_variant.special_blocks == kSpecials; }
    void CalculateReplacementBlks();
    void ReplaceBadBlocks(uint32_t socket);
    std::vector<MapEntry> MapOf(uint32_t socket, Area area) const;

    // 0 for a page size that has no layout.
    uint32_t SectorsPerPage() const;
    void CheckPageSize() const;
    bool BuildPages(uint32_t socket);
    void PutHeaders(uint32_t socket);
    void FinishPage(Bytes page, Kind kind) const;
    void SetSpareAreaValues(ConstBytes sector, Bytes spare, Kind kind) const;

    PageData OneSectorPage(const Contents& contents, uint32_t blk, uint32_t page, const ImagePageInfo& img);
    PageData TwoSectorPage(const Contents& contents, uint32_t page);
    PageData FourSectorPage(const Contents& contents, uint32_t blk, uint32_t page, const ImagePageInfo& img);
    void PutHalf(Bytes page, uint32_t half, Bytes source, uint32_t sector) const;
    PageData AsBuilt(Kind kind) const;

    Variant m_variant;
    PerSocket<std::array<uint32_t, kSpecials>> m_special_blks{};
    Bytes m_store;  // the built pages
    HostBuffer<uint8_t> m_own_store;
    HostBuffer<uint8_t> m_erased_page;
    SocketPages m_output;
};

}  // namespace xsr
