#include "bbm/mediatek/V310Pages.h"

#include "bbm/Fields.h"
#include "bbm/ecc/Bch.h"

namespace v310 {
namespace {

constexpr uint32_t kCbrPage = 0;
constexpr uint32_t kBrlytPage = 1;
constexpr uint32_t kListPage = 2;
constexpr uint32_t kSpacePage = 3;

constexpr Le32 kBrlytFirst{12};
constexpr Le32 kBootEnd{16};
constexpr Le32 kBootFirstK{28};  // of boot image k, 20 bytes apart from k = 1
constexpr Le32 kBootEndK{32};
constexpr uint32_t kBootEntryBytes = 20;

constexpr Le32 kCbrBlock{64};

constexpr Le32 kBootLastBlock{20};
constexpr Le32 kCodeFirstBlock{24};
constexpr Le32 kCode0LastBlock{28};
constexpr Le32 kCodeFirstJ{36};  // of code image j, 16 bytes apart from j = 0
constexpr Le32 kCodeEndJ{40};
constexpr uint32_t kCodeEntryBytes = 16;

constexpr uint32_t kSpaceSlots = 20;
constexpr uint32_t kSlotBytes = 12;
constexpr Le32 kUImagePair{128};
constexpr Le32 kBImagePair{136};
constexpr uint32_t kSummedWords = 67;
constexpr Le32 kSpaceSum{268};

constexpr uint32_t kTableEntries = kMainBytes / 4;

constexpr uint32_t kSectors = 4;
constexpr uint32_t kSectorSpare = 16;

Le32 SlotField(uint32_t slot, uint32_t word) {
    const uint32_t at = slot < 10 ? 8 + kSlotBytes * slot : 144 + kSlotBytes * (slot - 10);
    return {at + 4 * word};
}

bool IsUOrB(const tImage& image) {
    return image.Has(kUImage) || image.Has(kBImage);
}

void PutPair(Bytes page, Le32 field, uint32_t first, uint32_t second) {
    field.Put(page, first);
    field.At(1).Put(page, second);
}

bool HoldsMappingTable(const tImage& image, uint32_t page) {
    if (!image.Has(kMappingTable) && !image.Has(kRotated)) return false;
    if (image.Has(kTableFromPage1) && page == 0) return false;
    const uint32_t table_page = image.Has(kTableFromPage1) ? page - 1 : page;
    return uint64_t{table_page} * kTableEntries < image.count;
}

}  // namespace

PageKind KindOf(const ImFile& file, uint32_t logical, uint32_t page) {
    PageKind kind;
    const bool boot0 = !file.boot.empty() && file.boot[0].count != 0 && file.boot[0].start == logical;
    const bool code0 = !file.code.empty() && file.code[0].count != 0 && file.code[0].start == logical;
    if (boot0 && page == kBrlytPage) {
        kind.brlyt = true;
    } else if (code0) {
        kind.cbr = page == kCbrPage;
        kind.list = page == kListPage;
        kind.space = page == kSpacePage;
    }
    for (size_t j = 1; j < file.code.size(); ++j) {
        if (file.code[j].start == logical && HoldsMappingTable(file.code[j], page)) kind.mapping_table = true;
    }
    kind.fs_header = file.IsFsHeaderBlock(logical);
    return kind;
}

void MakeBRLYTPage(Bytes page, const ImFile& file, const SocketLayout& layout) {
    if (layout.boot.size() > 1) kBrlytFirst.Put(page, layout.brlyt_first);
    kBootEnd.Put(page, layout.boot_end);
    for (uint32_t k = 1; k < layout.boot.size() && k < file.boot.size(); ++k) {
        kBootFirstK.At(k - 1, kBootEntryBytes).Put(page, layout.boot[k].first);
        kBootEndK.At(k - 1, kBootEntryBytes).Put(page, layout.boot[k].end);
    }
}

void MakeCBRPage(Bytes page, const SocketLayout& layout) {
    kCbrBlock.Put(page, layout.cbr_blk);
}

void MakeListPage(Bytes page, const ImFile& file, const SocketLayout& layout) {
    kBootLastBlock.Put(page, layout.boot_last_blk);
    kCodeFirstBlock.Put(page, layout.cbr_blk);
    kCode0LastBlock.Put(page, layout.code0_last_blk);
    const size_t listed = file.code.size() - (file.code.back().Has(kBImage) ? 1 : 0);
    for (uint32_t j = 1; j < listed && j < layout.code.size(); ++j) {
        if (file.code[j].Has(kUImage)) continue;
        kCodeFirstJ.At(j, kCodeEntryBytes).Put(page, layout.code[j].first);
        kCodeEndJ.At(j, kCodeEntryBytes).Put(page, layout.code[j].end);
    }
}

void MakeSpacePage(Bytes page, const ImFile& file, const SocketLayout& layout, uint32_t pages_per_blk) {
    for (uint32_t slot = 0; slot < kSpaceSlots; ++slot) {
        const uint32_t j = slot + 1;
        if (j >= file.code.size() || j >= layout.code.size() || IsUOrB(file.code[j])) continue;
        const ImageRecord& record = layout.code[j];
        const uint32_t reserve = file.code[j].reserve;
        SlotField(slot, 0).Put(page, record.first / pages_per_blk);
        SlotField(slot, 1).Put(page, record.last_used / pages_per_blk);
        SlotField(slot, 2).Put(page, reserve != 0 ? record.first / pages_per_blk + reserve - 1
                                                  : record.last_used / pages_per_blk);
    }
    PutPair(page, kUImagePair, kNoBlock, kNoBlock);
    if (file.u_image >= 0 && static_cast<size_t>(file.u_image) < layout.code.size()) {
        const ImageRecord& record = layout.code[file.u_image];
        PutPair(page, kUImagePair, record.first / pages_per_blk, record.last_used / pages_per_blk);
    }
    PutPair(page, kBImagePair, kNoBlock, kNoBlock);
    if (file.code.back().Has(kBImage) && layout.code.size() == file.code.size()) {
        const ImageRecord& record = layout.code.back();
        PutPair(page, kBImagePair, record.first / pages_per_blk, record.last_used / pages_per_blk);
    }
    uint32_t sum = 0;
    for (uint32_t w = 0; w < kSummedWords; ++w) sum += Le32{4 * w}.Get(page);
    kSpaceSum.Put(page, sum);
}

bool MakeMappingTablePage(Bytes page, const ImFile& file, const SocketLayout& layout, uint32_t j,
                          uint32_t page_no) {
    const tImage& image = file.code.at(j);
    if (!HoldsMappingTable(image, page_no)) return false;
    const uint32_t table_page = image.Has(kTableFromPage1) ? page_no - 1 : page_no;
    for (uint32_t w = 0; w < kTableEntries; ++w) {
        const uint64_t entry = uint64_t{table_page} * kTableEntries + w;
        if (entry >= image.count) break;
        Le32{4 * w}.Put(page, layout.IdxOf(static_cast<uint32_t>(image.start + 1 + entry)));
    }
    return true;
}

void WriteFields(Bytes page, const PageKind& kind, const ImFile& file, const SocketLayout& layout,
                 uint32_t logical, uint32_t page_no, uint32_t pages_per_blk) {
    if (kind.brlyt) MakeBRLYTPage(page, file, layout);
    if (kind.cbr) MakeCBRPage(page, layout);
    if (kind.list) MakeListPage(page, file, layout);
    if (kind.space) MakeSpacePage(page, file, layout, pages_per_blk);
    for (uint32_t j = 1; kind.mapping_table && j < file.code.size(); ++j) {
        if (file.code[j].start == logical) MakeMappingTablePage(page, file, layout, j, page_no);
    }
}

void ConvertFormat(Bytes dst, ConstBytes src) {
    FillBytes(dst, kErased);
    for (uint32_t k = 0; k < kSectors; ++k) {
        const Chunk chunk(dst, k);
        PutBytes(chunk.data, 0, ConstSlice(src, uint64_t{k} * kSectorBytes, kSectorBytes));
        PutBytes(chunk.spare, 0, ConstSlice(src, kMainBytes + uint64_t{k} * kSectorSpare, kSectorSpare));
    }
}

void RestoreFormat(Bytes dst, ConstBytes src) {
    FillBytes(dst, kErased);
    for (uint32_t k = 0; k < kSectors; ++k) {
        const ConstBytes chunk = ConstSlice(src, uint64_t{k} * kChunkBytes, kChunkBytes);
        PutBytes(dst, uint64_t{k} * kSectorBytes, chunk.first(kSectorBytes));
        PutBytes(dst, kMainBytes + uint64_t{k} * kSectorSpare, chunk.subspan(kSectorBytes, kSectorSpare));
    }
}

void AddSectorCodes(Bytes page) {
    for (uint32_t k = 0; k < kSectors; ++k) ecc::make_ecc_512_4bit_v31(Chunk(page, k).whole);
}

}  // namespace v310
