// The pages of a WCT image that name physical blocks, rebuilt for each socket. All numbers are
// little-endian; offsets are those of the 8-bit order (a 16-bit device's pages are exchanged pair by
// pair before and after). map(b) is the physical block of image block b, or in FDM 5 the code-block
// table entry that gave it.
//
// Boot page, page 0 of image block S0: eight copies of a 64-byte record, each with
//   50   six u16: the physical blocks of S0 + 1 .. S0 + 6 below partition 1, else 0 (the boot page
//        of MtkFileTransPages.h, counted from S0)
//   24   format 1: the image's u32 XOR every u32 of the socket's ex-header record
//
// List header page: the super-block header of MtkSuperBlock.h; the image's spare stays.
//
// List page, ten 16-byte entries for partitions first .. first + 9, then at 160 a u32 count:
//   8    u32 map(start), 0 from the limit on (format 1: also in the first entry)
//   12   "ENFB" with attribute bit 0, else "RESB" with bit 1
//
// Space page, the super-block space page of MtkSuperBlock.h: the count and slots for partitions
// first .. first + 13 by map(start), map(last) and their Max blocks, no partition from the limit on
// and none for a skipped U-image; the images between are the U-image and the B-image (without a
// B-image: the U-image that ends the code partitions, and none)
//
// Ex-header record, 128 bytes at "Ex-Header Addr" in the main data of both ex-header blocks:
//   32   u32 map of the first ten blocks of partition 1, as far as it goes
//   108  u32 map of its last block
//
// Block-map page, pages of a partition's first block: one u32 map(start + 1 + e) for each entry e
// (E = main bytes / 4 to a page), up to the partition's size; built by PutMapEntries of
// MtkFileTransPages.h.
//
// FDM 5 mapping-table page: for each replacement in the region, the u16 at 2 * data block index
// becomes the replacement's row, and the u16 of its group among the table's last 16 bytes row + 1.
//
// FDM 4 pattern page, page 0 of a region's pattern block: the page in front of the placement table,
// with the region's bad blocks + 12 as u32 at 64 and at 320.
//
// Spare areas: the MediaTek layouts, version 2 with "ECC Version" 2. A pattern page (the last two
// kinds) codes every sector of a 2,048-byte page; only FDM 4 puts a value into it.
#pragma once

#include "bbm/mediatek/WctPlacement.h"

namespace wct {

enum class PageKind {
    kImage,
    kBoot,
    kListHeader,
    kList,
    kSpace,
    kExHeader,
    kBlockMap,
    kMappingTable,
    kPattern,
};

struct PageRule {
    PageKind kind = PageKind::kImage;
    uint32_t index = 0;        // the partition of a block map, the region of a mapping table
    uint32_t first_entry = 0;  // of a block-map page; the page number of a mapping-table page
    uint32_t page = 0;         // of an ex-header page
};

class PageMaker {
public:
    PageMaker(const Layout& layout, const Variant& variant, const Geometry& geometry)
        : m_layout(layout), m_variant(variant), m_geometry(geometry) {}

    PageRule Classify(uint32_t blk, uint32_t page) const;
    // False: the socket gets the image's page.
    bool RebuildsFor(const PageRule& rule, const SocketMap& map) const;
    // What the page starts from: the image's page, or for a pattern page the image's pattern page.
    ConstBytes Source(const PageRule& rule, ConstBytes image_page) const;
    // The whole page, main and spare, in the 8-bit order.
    void Build(const PageRule& rule, const SocketMap& map, Bytes page) const;

    // The spare area behind the main bytes.
    void PutSpare(Bytes page, bool pattern, uint32_t value) const;

private:
    PageRule ClassifyCode(uint32_t blk, uint32_t page) const;
    PageRule ClassifyFileSystem(uint32_t blk, uint32_t page) const;
    PageRule BlockMapRule(uint32_t blk, uint32_t page, uint32_t first_index, uint32_t bits) const;
    PageRule ExHeaderRule(uint32_t page) const;

    uint32_t MapOf(const SocketMap& map, uint64_t logical) const;
    void MakeBootPage(Bytes page, const SocketMap& map) const;
    void MakeListPage(Bytes page, const SocketMap& map) const;
    void MakeSpacePage(Bytes page, const SocketMap& map) const;
    void MakeExRecord(Bytes record, const SocketMap& map) const;
    void MakeExHeaderPage(Bytes page, uint32_t page_no, const SocketMap& map) const;
    void MakeBlockMapPage(Bytes page, const PageRule& rule, const SocketMap& map) const;
    void MakeMappingTablePage(Bytes page, const PageRule& rule, const SocketMap& map) const;
    void MakePatternPage(Bytes page, uint32_t region, const SocketMap& map) const;

    const Layout& m_layout;
    const Variant& m_variant;
    const Geometry& m_geometry;
};

}  // namespace wct
