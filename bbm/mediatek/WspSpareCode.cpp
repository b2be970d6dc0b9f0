#include "bbm/mediatek/WspSpareCode.h"

#include <bit>

#include "bbm/Fields.h"
#include "bbm/ecc/Hamming.h"

namespace {

constexpr uint32_t kCodedBytes = 256;
constexpr uint32_t kSpareChunkBytes = 16;
constexpr uint32_t kFirstCode = 8;
constexpr uint32_t kCodeBytes = 4;

// Bit j of Odd() stands for the bits whose index has bit j set, and likewise for Even().
bool ParityBit(uint32_t parities, uint32_t m) {
    return std::has_single_bit(m) && (parities >> std::countr_zero(m) & 1) != 0;
}

}  // namespace

bool calculate_ecc1(ConstBytes data, uint32_t m) {
    return ParityBit(ecc::HammingParities(ConstSlice(data, 0, kCodedBytes)).Odd(), m);
}

bool calculate_ecc2(ConstBytes data, uint32_t m) {
    return ParityBit(ecc::HammingParities(ConstSlice(data, 0, kCodedBytes)).Even(), m);
}

void UpdateECCLargeBlk(ConstBytes data, Bytes spare) {
    for (uint32_t k = 0; k < kWspCodedMainBytes / kCodedBytes; ++k) {
        const auto code = ecc::WspEcc256(ConstSlice(data, uint64_t{k} * kCodedBytes, kCodedBytes));
        PutBytes(spare, kSpareChunkBytes * (k / 2) + kFirstCode + kCodeBytes * (k % 2), code);
    }
}
