#include "bbm/mediatek/MtkSpare.h"

#include "bbm/Fields.h"
#include "bbm/ecc/Hamming.h"

namespace mtk {
namespace {

constexpr uint32_t kHalfSector = kSectorBytes / 2;
constexpr uint32_t kChunk = 16;

uint32_t SectorsCoded(const PageView& page, bool pattern) {
    if (!page.large) return 1;
    return pattern ? 2 : 4;
}

ConstBytes SectorOf(const PageView& page, uint32_t index) {
    return ConstSlice(page.main, uint64_t{index} * kSectorBytes, kSectorBytes);
}

uint32_t Version1CodeAt(const PageView& page, bool pattern, uint32_t index) {
    if (page.large) return pattern ? 8 + kChunk * index : 44 + 4 * index;
    return pattern ? 0 : 8;
}

// Every little-endian word but the last, added up into the last.
void PutSpareSum(Bytes spare) {
    const uint32_t words = static_cast<uint32_t>(spare.size()) / 2;
    if (words == 0) return;
    uint32_t sum = 0;
    for (uint32_t word = 0; word + 1 < words; ++word) sum += Le16{2 * word}.Get(spare);
    Le16{2 * (words - 1)}.Put(spare, sum & 0xFFFF);
}

}  // namespace

void SetSpareAreaValues(PageView page, bool pattern, uint32_t value) {
    for (uint32_t i = 0; i < SectorsCoded(page, pattern); ++i) {
        PutBytes(page.spare, Version1CodeAt(page, pattern, i), ecc::GetECCVal(SectorOf(page, i)));
    }
    if (pattern) {
        Le32{page.large ? 4U : 12U}.Put(page.spare, value);
    } else {
        PutSpareSum(page.spare);
    }
}

void SetSpareAreaValues_Ver2(PageView page, bool pattern, uint32_t /*value*/) {
    for (uint32_t i = 0; i < SectorsCoded(page, pattern); ++i) {
        const uint32_t chunk = page.large ? kChunk * i : 0;
        const ConstBytes sector = SectorOf(page, i);
        PutBytes(page.spare, chunk + 8, ecc::make_ecc_256_ECC2(sector.first(kHalfSector)));
        PutBytes(page.spare, chunk + 11, ecc::make_ecc_256_ECC2(sector.last(kHalfSector)));
        if (pattern) {
            PutBytes(page.spare, chunk + 14, ecc::make_ecc_8_ECC2(ConstSlice(page.spare, chunk, 8)));
        }
    }
}

}  // namespace mtk
