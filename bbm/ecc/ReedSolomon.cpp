/*
 * Computes two Reed-Solomon codes by polynomial division in a table-driven shift register. Rs10Ecc
 * and NfcRs9Ecc cut their input into symbols, feed these to an encoder through Add, and read the
 * remainder out with Packed once the last symbol is in. The encoder starts at zero and is local to
 * each call, so calls share nothing but the constant product tables. calc_ecc only puts the
 * finished code in its place.
 */
#include "bbm/ecc/ReedSolomon.h"

#include "bbm/ecc/BinaryGaloisField.h"
#include "bbm/ecc/Words.h"

namespace ecc {
namespace {

constexpr uint32_t kParitySymbols = 8;

// The remainder in eight lanes of 16 bits, two to a 32-bit word, the highest coefficient in the lowest
// lane, so that a step of the division is a shift by one lane and one lookup.
using Lanes = std::array<uint32_t, kParitySymbols / 2>;

template <const BinaryGaloisField& Field>
class ReedSolomonEncoder {
public:
    // The highest coefficient first.
    void Add(uint32_t symbol) {
        // The mask picks lane 0, the highest coefficient, and also drops anything above the
        // symbol, so callers may pass words with stray high bits. The row found is the generator
        // times this quotient digit.
        const Lanes& product = kProducts[(symbol ^ m_remainder[0]) & (Field.Size() - 1)];
#pragma GCC unroll 4
        // Ascending order matters: word i takes the low lane of word i + 1 before that word is
        // itself shifted.
        for (size_t i = 0; i + 1 < m_remainder.size(); ++i)
            m_remainder[i] = (m_remainder[i] >> 16 | m_remainder[i + 1] << 16) ^ product[i];
        m_remainder.back() = m_remainder.back() >> 16 ^ product.back();
    }

    // As one bit stream, low bit first.
    Code<Field.Bits()> Packed(bool highest_first) const {
        // Eight symbols of Field.Bits() bits fill exactly Field.Bits() bytes, so no bits are left
        // pending at the end.
        Code<Field.Bits()> code{};
        uint32_t pending = 0;
        uint32_t pending_bits = 0;
        uint8_t* out = code.data();
        for (uint32_t k = 0; k < kParitySymbols; ++k) {
            const uint32_t lane = highest_first ? k : kParitySymbols - 1 - k;
            pending |= (m_remainder[lane / 2] >> 16 * (lane % 2) & (Field.Size() - 1)) << pending_bits;
            for (pending_bits += Field.Bits(); pending_bits >= 8; pending_bits -= 8, pending >>= 8)
                *out++ = pending;
        }
        return code;
    }

private:
    // The generator times every element of the field.
    static constexpr std::array<Lanes, Field.Size()> kProducts = [] {
        std::array<uint32_t, kParitySymbols + 1> generator{1};
        for (uint32_t i = 1; i <= kParitySymbols; ++i) Field.AddRoot(generator, Field.AlphaFromIndex(i));
        std::array<Lanes, Field.Size()> table{};
        for (uint32_t element = 0; element < table.size(); ++element) {
            for (uint32_t lane = 0; lane < kParitySymbols; ++lane) {
                // The generator's leading coefficient, index 8, is left out because it only
                // cancels the symbol shifted out. Lane 0 takes coefficient 7, lane 7 coefficient
                // 0.
                const uint32_t product = Field.Multiply(generator[kParitySymbols - 1 - lane], element);
                table[element][lane / 2] |= product << 16 * (lane % 2);
            }
        }
        return table;
    }();

    Lanes m_remainder{};
};

}  // namespace

Code<10> Rs10Ecc(ConstBytes data) {
    ReedSolomonEncoder<kGf10> encoder;
    for (const uint8_t byte : data) encoder.Add(byte);
    return encoder.Packed(false);
}

Code<9> NfcRs9Ecc(ConstBytes chunk) {
    constexpr uint32_t kSymbolBits = 9;
    const ConstBytes covered = chunk.first(std::min<size_t>(chunk.size(), kNfcCoveredBytes));
    ReedSolomonEncoder<kGf9> encoder;
    // Nine bytes hold eight symbols; the encoder ignores the bits above a symbol.
    size_t at = 0;
    for (; at + kSymbolBits <= covered.size(); at += kSymbolBits) {
        const uint32_t low = ~LittleEndianWord(&covered[at]);
        const uint32_t high = ~LittleEndianWord(&covered[at + 4]);
        const uint32_t last = covered[at + 8] ^ 0xFFU;
        encoder.Add(low);
        encoder.Add(low >> 9);
        encoder.Add(low >> 18);
        // This symbol starts at bit 27, so five bits come from low and four from high.
        encoder.Add(low >> 27 | high << 5);
        encoder.Add(high >> 4);
        encoder.Add(high >> 13);
        encoder.Add(high >> 22);
        encoder.Add(high >> 31 | last << 1);
    }
    uint32_t pending = 0;
    uint32_t pending_bits = 0;
    // Of 519 bytes, 57 groups of nine leave 6. Their 48 bits make five symbols, and the last 3
    // bits go in as a symbol with zeros above them.
    for (const uint8_t byte : covered.subspan(at)) {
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
    // Needs at least 16 spare bytes. The first seven are covered by the code, so they must be
    // final before the call.
    std::ranges::copy(NfcRs9Ecc(chunk), spare.subspan(7, 9).begin());
}

}  // namespace ecc
