#include "bbm/ftl/PocketMoryPages.h"

#include "bbm/Fields.h"
#include "bbm/ecc/Bch.h"

namespace pocketmory {
namespace {

// The context record.
//
//   0      bank
//   4      the first ten blocks of partition 7, counted in context steps; 0xFF up to 133
//   134    0
//   136    0xFFFFFFFF
//   140    the index of the context block, less one, modulo 4
//   144    bad blocks in partitions 4 to 7 and above
//   146    0, 0
//   150    the same count in context steps, rounded up
//   152    for each reserved block: the block it replaces, 0 if free, 0xFFFF if bad
//   1752   a bit for each eight blocks, the highest first: 0 if one of them is in that list
//   2008   a byte for each two context blocks: 0 good, 1 bad, 0xFF where there are none
constexpr Le32 kBank{0};
constexpr Le16 kFirstBlocks{4};
constexpr uint32_t kNumFirstBlocks = 10;
constexpr std::array kZeroFields{Le16{134}, Le16{146}, Le16{148}};
constexpr Le32 kContextIndex{140};
constexpr Le16 kBadCount{144};
constexpr Le16 kBadSteps{150};
constexpr Le16 kRemap{152};
constexpr uint32_t kBadReservedBlock = 0xFFFF;
constexpr U8 kGroups{1752};
constexpr uint32_t kGroupedBlocks = 16384;
constexpr U8 kStatus{2008};
constexpr uint32_t kStatusBytes = 4;

// The spare area of both pages. A code is seven bytes and a 00. Other page sizes get only the tag.
//
//   2,048   4,096
//   0       0       FF 00 FF FF
//   8       8       00 in a context page, FF in a status page
//   16      24      the code of each sector
//   48      88      the code of the bytes from 4 up to here, filled up to a sector with 0xFF; twice
struct SpareLayout {
    uint32_t main_bytes;
    uint32_t sector_codes;
    uint32_t own_code;
};

constexpr std::array kSpareLayouts{SpareLayout{2048, 16, 48}, SpareLayout{4096, 24, 88}};
constexpr std::array<uint8_t, 4> kTag{0xFF, 0x00, 0xFF, 0xFF};
constexpr U8 kPageKind{8};
constexpr uint32_t kCodeBytes = 8;

const SpareLayout* SpareLayoutFor(uint32_t main_bytes) {
    const auto* layout = std::ranges::find(kSpareLayouts, main_bytes, &SpareLayout::main_bytes);
    return layout != kSpareLayouts.end() ? layout : nullptr;
}

void PutCode(Bytes spare, uint32_t offset, ConstBytes sector) {
    FillBytes(Slice(spare, offset, kCodeBytes), 0);
    PutBytes(spare, offset, ecc::enc_reg(sector));
}

void MakeSpareData(Bytes main, Bytes spare, bool is_context) {
    PutBytes(spare, 0, kTag);
    const SpareLayout* layout = SpareLayoutFor(main.size());
    if (layout == nullptr) return;
    kPageKind.Put(spare, is_context ? 0x00 : 0xFF);
    for (uint32_t k = 0; k < main.size() / kSectorBytes; ++k)
        PutCode(spare, layout->sector_codes + kCodeBytes * k, Sector(main, k));

    std::array<uint8_t, kSectorBytes> covered{};
    covered.fill(kErased);
    PutBytes(covered, 0, Slice(spare, kTag.size(), layout->own_code - kTag.size()));
    for (const uint32_t offset : {layout->own_code, layout->own_code + kCodeBytes})
        PutCode(spare, offset, covered);
}

}  // namespace

void CheckPageSize(uint32_t main_bytes, uint32_t spare_bytes) {
    if (main_bytes < VFLCxt::kBytes) {
        Raise(ERR_ALG_CONFIG, __LINE__, "The main area has %u bytes; the context needs %u", main_bytes,
              VFLCxt::kBytes);
    }
    const SpareLayout* layout = SpareLayoutFor(main_bytes);
    const uint32_t needed = layout != nullptr ? layout->own_code + 2 * kCodeBytes : kTag.size();
    if (spare_bytes < needed) {
        Raise(ERR_ALG_CONFIG, __LINE__, "The spare area has %u bytes; the context page needs %u", spare_bytes,
              needed);
    }
}

std::optional<uint32_t> VFLCxt::Build(const Layout& layout, uint32_t bank, BadBlockList bad) {
    Reset(layout, bank);
    NoteReservedBlocks(layout, bank, bad);
    NoteContextBlocks(layout, bank, bad);
    const auto left_over = ListDataBlocks(layout, bank, bad);
    kBadSteps.Put(m_record, (kBadCount.Get(m_record) + layout.context_step - 1) / layout.context_step);
    return left_over;
}

void VFLCxt::Reset(const Layout& layout, uint32_t bank) {
    FillBytes(m_record, kErased);
    kBank.Put(m_record, bank);
    for (uint32_t k = 0; k < kNumFirstBlocks; ++k)
        kFirstBlocks.At(k).Put(m_record, layout[kSecondData].start / layout.context_step + k);
    for (const Le16 field : kZeroFields) field.Put(m_record, 0);
    kContextIndex.Put(m_record, kStatusBytes - 1);
    kBadCount.Put(m_record, 0);
    for (uint32_t k = 0; k < kRemapEntries; ++k) kRemap.At(k).Put(m_record, 0);
}

void VFLCxt::CountBadBlock() {
    kBadCount.Put(m_record, kBadCount.Get(m_record) + 1);
}

void VFLCxt::NoteReservedBlocks(const Layout& layout, uint32_t bank, BadBlockList bad) {
    const uint32_t first = layout.PhysicalStart(bank) + layout[kReserved].start;
    for (uint32_t k = 0; k < layout.Extent(kReserved); ++k) {
        if (!IsListed(bad, first + k)) continue;
        kRemap.At(k).Put(m_record, kBadReservedBlock);
        CountBadBlock();
    }
}

// With a step of 1 two blocks share a status byte, and the second decides.
void VFLCxt::NoteContextBlocks(const Layout& layout, uint32_t bank, BadBlockList bad) {
    const uint32_t first = layout.PhysicalStart(bank) + layout[kContexts].start;
    for (uint32_t k = 0; k < layout.Extent(kContexts); k += layout.context_step) {
        const bool is_bad = IsListed(bad, first + k);
        kStatus.At(k / 2).Put(m_record, is_bad ? 1 : 0);
        if (is_bad) CountBadBlock();
    }
}

// The list does not stop at the end of the bank: it takes in the bad blocks of the later ones.
std::optional<uint32_t> VFLCxt::ListDataBlocks(const Layout& layout, uint32_t bank, BadBlockList bad) {
    uint32_t next = 0;
    for (const BadBlkTable& entry : bad) {
        if (entry.blk < layout.PhysicalStart(bank) + layout[kFirstData].start) continue;
        const uint32_t block = entry.blk - layout.PhysicalStart(bank);
        if (block >= layout[kContexts].start && block < layout[kSecondData].start) continue;

        while (next < kRemapEntries && kRemap.At(next).Get(m_record) == kBadReservedBlock) ++next;
        if (next == kRemapEntries || block >= kGroupedBlocks) return entry.blk;
        kRemap.At(next++).Put(m_record, block);
        const U8 groups = kGroups.At(block / 64);
        groups.Put(m_record, groups.Get(m_record) & ~(0x80 >> block / 8 % 8));
        CountBadBlock();
    }
    return std::nullopt;
}

std::optional<uint32_t> VFLCxt::RemapIndex(uint32_t block) const {
    for (uint32_t k = 0; k < kRemapEntries; ++k) {
        if (kRemap.At(k).Get(m_record) == block) return k;
    }
    return std::nullopt;
}

// The index of the status byte serves as the block's, although each byte stands for two.
std::optional<uint32_t> VFLCxt::ChooseContextBlock() {
    for (uint32_t index = 0; index < kStatusBytes; ++index) {
        if (kStatus.At(index).Get(m_record) != 0) continue;
        kContextIndex.Put(m_record, (index + kStatusBytes - 1) % kStatusBytes);
        return index;
    }
    return std::nullopt;
}

void VFLCxt::WriteContextPage(Bytes page, uint32_t main_bytes) const {
    FillBytes(page.first(main_bytes), 0);
    PutBytes(page, 0, m_record);
    MakeSpareData(page.first(main_bytes), page.subspan(main_bytes), true);
}

void VFLCxt::WriteStatusPage(Bytes page, uint32_t main_bytes) const {
    PutBytes(page, 0, Slice(m_record, kStatus.offset, kStatusBytes));
    MakeSpareData(page.first(main_bytes), page.subspan(main_bytes), false);
}

}  // namespace pocketmory
