#include "bbm/ecc/ReedSolomon.h"

#include "bbm/ecc/BinaryGaloisField.h"

namespace ecc {
namespace {

constexpr uint32_t kParitySymbols = 8;

// The remainder in eight lanes of 16 bits, the highest coefficient in the lowest lane, so that a step
// of the division is one shift and one XOR.
struct Lanes {
    uint64_t low = 0;
    uint64_t high = 0;
};

template <const BinaryGaloisField& Field>
class ReedSolomonEncoder {
public:
    // The highest coefficient first.
    void Add(uint32_t symbol) {
        const uint32_t feedback = (symbol ^ m_remainder.low) & 0xFFFF;
        const Lanes& a = kLowProducts[feedback & 31];
        const Lanes& b = kHighProducts[feedback >> 5];
        m_remainder = {(m_remainder.low >> 16 | m_remainder.high << 48) ^ a.low ^ b.low,
                       m_remainder.high >> 16 ^ a.high ^ b.high};
    }

    // As one bit stream, low bit first.
    Code<Field.Bits()> Packed(bool highest_first) const {
        Code<Field.Bits()> code{};
        for (uint32_t bit = 0; bit < 8 * code.size(); ++bit) {
            const uint32_t lane =
                highest_first ? bit / Field.Bits() : kParitySymbols - 1 - bit / Field.Bits();
            const uint64_t lanes = lane < 4 ? m_remainder.low : m_remainder.high;
            code[bit / 8] |= (lanes >> (16 * (lane % 4) + bit % Field.Bits()) & 1) << bit % 8;
        }
        return code;
    }

private:
    // The generator times five bits of the feedback. Two such tables replace one of 16 KB.
    static constexpr std::array<Lanes, 32> Products(uint32_t shift) {
        std::array<uint32_t, kParitySymbols + 1> generator{1};
        for (uint32_t i = 1; i <= kParitySymbols; ++i) Field.AddRoot(generator, Field.AlphaFromIndex(i));
        std::array<Lanes, 32> table{};
        for (uint32_t bits = 0; bits < table.size(); ++bits) {
            for (uint32_t lane = 0; lane < kParitySymbols; ++lane) {
                const uint64_t product = Field.Multiply(generator[kParitySymbols - 1 - lane], bits << shift);
                (lane < 4 ? table[bits].low : table[bits].high) |= product << 16 * (lane % 4);
            }
        }
        return table;
    }

    static constexpr std::array<Lanes, 32> kLowProducts = Products(0);
    static constexpr std::array<Lanes, 32> kHighProducts = Products(5);

    Lanes m_remainder;
};

}  // namespace

Code<10> Rs10Ecc(ConstBytes data) {
    ReedSolomonEncoder<kGf10> encoder;
    for (const uint8_t byte : data) encoder.Add(byte);
    return encoder.Packed(false);
}

Code<9> NfcRs9Ecc(ConstBytes chunk) {
    constexpr uint32_t kSymbolBits = 9;
    ReedSolomonEncoder<kGf9> encoder;
    uint32_t pending = 0;
    uint32_t pending_bits = 0;
    for (const uint8_t byte : chunk.first(std::min<size_t>(chunk.size(), kNfcCoveredBytes))) {
        pending |= (byte ^ 0xFFU) << pending_bits;
        pending_bits += 8;
        if (pending_bits < kSymbolBits) continue;
        encoder.Add(pending & ((1U << kSymbolBits) - 1));
        pending >>= kSymbolBits;
        pending_bits -= kSymbolBits;
    }
    if (pending_bits > 0) encoder.Add(pending);

    Code<9> code = encoder.Packed(true);
    for (uint8_t& byte : code) byte = ~byte;
    return code;
}

void calc_ecc(ConstBytes chunk, Bytes spare) {
    std::ranges::copy(NfcRs9Ecc(chunk), spare.subspan(7, 9).begin());
}

}  // namespace ecc
