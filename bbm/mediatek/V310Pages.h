// The pages that the V310 layout fills in for each socket, and the form in which every page reaches
// the device. Offsets are those of the image page's main area, in 8-bit order; numbers are u32,
// little-endian. Bytes not named keep the image's values.
//
// Boot layout page, page 1 of boot image 0's first block:
//   12              F of boot image 1 (only with two boot images or more)
//   16              E of the last boot image
//   28 + 20(k - 1)  F of boot image k, k = 1 to boot images - 1
//   32 + 20(k - 1)  E of boot image k
//
// Pages 0, 2 and 3 of code image 0's first block:
//   CBR page     64     the first block of the code area (a list position)
//   list page    20     the boot area's last block
//                24     the first block of the code area
//                28     code image 0's last block
//                36+16j and 40+16j   F and E of code image j, j = 1 on, but neither a U- nor a B-image
//   space page   8 + 12k (k < 10), 144 + 12(k - 10) (k < 20): for code image k + 1 that is neither
//                       a U- nor a B-image, F/P, U/P, and F/P + reserve - 1 (U/P without a reserve)
//                128    F/P and U/P of the U-image, else FF FF FF FF twice
//                136    F/P and U/P of a B-image, else FF FF FF FF twice
//                268    the sum of the 67 u32 words before it
//
// Mapping table of a flagged code image j >= 1, in the pages of its first block from page 0 (page 1
// with kTableFromPage1): word w of table page q is the list position of block start + 1 + 512q + w,
// for as many words as the image has blocks.
//
// On the device a page is four sectors of 512 main and 16 spare bytes, taken from the image page's
// 2,048 main and first 64 spare bytes; a built page has the BCH code in every sector.
#pragma once

#include "bbm/mediatek/V310Placement.h"

namespace v310 {

// What PageDataGet does with an image page; the same for every socket.
struct PageKind {
    bool brlyt = false;
    bool cbr = false;
    bool list = false;
    bool space = false;
    bool mapping_table = false;  // of one code image at least
    bool fs_header = false;

    bool Built() const { return brlyt || cbr || list || space || mapping_table || fs_header; }
};

PageKind KindOf(const ImFile& file, uint32_t logical, uint32_t page);

void MakeBRLYTPage(Bytes page, const ImFile& file, const SocketLayout& layout);
void MakeCBRPage(Bytes page, const SocketLayout& layout);
void MakeListPage(Bytes page, const ImFile& file, const SocketLayout& layout);
void MakeSpacePage(Bytes page, const ImFile& file, const SocketLayout& layout, uint32_t pages_per_blk);
// True when page `page` of code image j's first block holds entries, which it then writes.
bool MakeMappingTablePage(Bytes page, const ImFile& file, const SocketLayout& layout, uint32_t j,
                          uint32_t page_no);

// All of a socket's fields for that page.
void WriteFields(Bytes page, const PageKind& kind, const ImFile& file, const SocketLayout& layout,
                 uint32_t logical, uint32_t page_no, uint32_t pages_per_blk);

// From 2,048 main bytes and 64 spare bytes to four sectors with their spare bytes; the rest of `dst`
// is erased.
void ConvertFormat(Bytes dst, ConstBytes src);
// Back from four sectors to the image's order.
void RestoreFormat(Bytes dst, ConstBytes src);
// The BCH code in each of the four sectors.
void AddSectorCodes(Bytes page);

}  // namespace v310
