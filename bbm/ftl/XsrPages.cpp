#include "bbm/ftl/XsrPages.h"

#include "bbm/ecc/Hamming.h"

namespace xsr {
namespace {

// In the spare area of a built sector.
constexpr uint8_t kSectorMark = 0xFE;
constexpr U8 kChunkMark{5};
constexpr uint32_t kChunkCodeOffset = 8;

}  // namespace

//   0    "ULOCKPCH" or "LOCKPCHD"
//   8    always 1
//   10   the partner block, cut to 16 bits
//   12   eight zeros
void PcbHeaderPage(Bytes sector, Area area, uint32_t partner_block) {
    constexpr Le16 kAlwaysOne{8};
    constexpr Le16 kPartner{10};
    PutText(sector, 0, area == Area::kUnlocked ? "ULOCKPCH" : "LOCKPCHD");
    kAlwaysOne.Put(sector, 1);
    kPartner.Put(sector, partner_block);
    FillBytes(Slice(sector, 12, 8), 0);
}

//   0    "XSRPARTI"
//   8    version
//   12   number of entries
//   16   the entries: ID, attribute, start, length
void PartInfoPage(Bytes sector, PartitionVersion version, std::span<const PartitionEntry> entries) {
    constexpr Le32 kVersion{8};
    constexpr Le32 kCount{12};
    constexpr Le32 kId{16};
    constexpr Le32 kAttribute{20};
    constexpr Le32 kStart{24};
    constexpr Le32 kLength{28};
    constexpr uint32_t kEntryBytes = 16;

    PutText(sector, 0, "XSRPARTI");
    kVersion.Put(sector, static_cast<uint32_t>(version));
    kCount.Put(sector, entries.size());
    for (uint32_t i = 0; i < entries.size(); ++i) {
        kId.At(i, kEntryBytes).Put(sector, entries[i].id);
        kAttribute.At(i, kEntryBytes).Put(sector, entries[i].attribute);
        kStart.At(i, kEntryBytes).Put(sector, entries[i].start);
        kLength.At(i, kEntryBytes).Put(sector, entries[i].length);
    }
}

//   0    FE FC 01 00
//   4    the entries: the bad block, then its replacement counted from the RBA start, 16 bits each
void PcbMapPage(Bytes sectors, std::span<const MapEntry> entries) {
    constexpr Be32 kHead{0};
    constexpr Le16 kBadBlock{4};
    constexpr Le16 kReplacement{6};
    constexpr uint32_t kHeadMagic = 0xFEFC0100;
    constexpr uint32_t kEntryBytes = 4;

    for (uint32_t n = 0; n < sectors.size() / kSectorBytes; ++n) kHead.Put(Sector(sectors, n), kHeadMagic);
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const Bytes sector = Sector(sectors, i / kMapSectorEntries);
        kBadBlock.At(i % kMapSectorEntries, kEntryBytes).Put(sector, entries[i].bad_block);
        kReplacement.At(i % kMapSectorEntries, kEntryBytes).Put(sector, entries[i].rba_index);
    }
}

//   0    ID
//   4    size
//   8    504 bytes of information
void EpiaPage(Bytes sector, uint32_t id, uint32_t size, ConstBytes info) {
    constexpr Le32 kId{0};
    constexpr Le32 kSize{4};
    constexpr uint32_t kInfoOffset = 8;
    kId.Put(sector, id);
    kSize.Put(sector, size);
    PutBytes(sector, kInfoOffset, info);
}

//   0    FE FF FF
//   3    the sector's Hamming code, not complemented
//   6    00 00
void PutSmallSpare(Bytes spare, ConstBytes sector) {
    constexpr U8 kMark{0};
    constexpr uint32_t kCodeOffset = 3;
    constexpr Le16 kZeros{6};
    kMark.Put(spare, kSectorMark);
    PutBytes(spare, kCodeOffset, ecc::EccGen3(sector, false));
    kZeros.Put(spare, 0);
}

//   0    the page address, 24 bits
//   3    as above
void PutSmallSpare(Bytes spare, ConstBytes sector, uint32_t page_address) {
    constexpr Le24 kAddress{0};
    kAddress.Put(spare, page_address);
    PutSmallSpare(spare.subspan(kAddress.At(1).offset), sector);
}

void PutWideSpare(Bytes spare) {
    for (const uint32_t chunk : {0, 1}) kChunkMark.At(chunk, kChunkSpareBytes).Put(spare, kSectorMark);
}

//   5    FE
//   8    the check code, if any: four bytes for PIA, else three
void SetSpareAreaValuesLargeDW(Bytes chunk, ConstBytes sector, LargePageCode code) {
    kChunkMark.Put(chunk, kSectorMark);
    if (code == LargePageCode::kPia) PutBytes(chunk, kChunkCodeOffset, ecc::GetECC_PIA(sector));
    if (code == LargePageCode::kAdi) PutBytes(chunk, kChunkCodeOffset, ecc::GetECC_ADI(sector));
}

void PutComposedCode(Bytes chunk, ConstBytes sector) {
    PutBytes(chunk, kChunkCodeOffset, ecc::EccGen3(sector, true));
}

}  // namespace xsr
