#include "bbm/ecc/Bch.h"

#include <type_traits>

#include "bbm/ecc/BinaryGaloisField.h"
#include "bbm/ecc/Words.h"

namespace ecc {
namespace {

constexpr std::array<uint8_t, 256> kReversed = [] {
    std::array<uint8_t, 256> table{};
    for (uint32_t byte = 0; byte < table.size(); ++byte) {
        for (uint32_t bit = 0; bit < 8; ++bit) table[byte] |= (byte >> bit & 1) << (7 - bit);
    }
    return table;
}();

// Which bit of a message byte is the higher coefficient.
enum class BitOrder { kLowFirst, kHighFirst };

// The register's words are as wide as the machine's own: 32 bits on the controller's core, where
// 64-bit shifts and XORs would each take several instructions.
using MachineWord = std::conditional_t<sizeof(void*) >= 8, uint64_t, uint32_t>;

// Divides by the generator 32 bits of the message at a time. The register holds the next
// coefficient to divide by at the end that the message enters: in the lowest bit of its first word
// when the message runs low bit first, in the highest when it runs high bit first. Four tables give
// what each of the 32 bits' bytes leaves in the register after the 32 steps. `WithParityBit` adds
// the root 1.
template <const BinaryGaloisField& Field, uint32_t T, BitOrder Order, bool WithParityBit = false>
class BchEncoder {
public:
    static constexpr uint32_t kDegree = Field.Bits() * T + (WithParityBit ? 1 : 0);

    // Four message bytes in the order the message takes them: the first in the lowest byte when it
    // runs low bit first, in the highest when it runs high bit first.
    void AddWord(uint32_t word) {
        const uint32_t x = uint32_t(kLowFirst ? m_register[0] : m_register[0] >> (kBits - 32)) ^ word;
        const Register& a = kSlices[0][x & 0xFF];
        const Register& b = kSlices[1][x >> 8 & 0xFF];
        const Register& c = kSlices[2][x >> 16 & 0xFF];
        const Register& d = kSlices[3][x >> 24];
#pragma GCC unroll 8
        for (size_t i = 0; i < kWords; ++i) {
            const Word next = i + 1 < kWords ? m_register[i + 1] : 0;
            m_register[i] = Moved(m_register[i], next) ^ a[i] ^ b[i] ^ c[i] ^ d[i];
        }
    }

    // A bit at a time: for the few bytes that do not fill a word.
    void AddByte(uint8_t byte) {
        m_register[0] ^= kLowFirst ? Word{byte} : Word{byte} << (kBits - 8);
        m_register = Steps(m_register, 8);
    }

    // In their natural order.
    void Add(ConstBytes bytes) {
        const size_t words = bytes.size() / 4;
        for (size_t word = 0; word < words; ++word) {
            const uint8_t* at = &bytes[4 * word];
            AddWord(kLowFirst ? LittleEndianWord(at) : BigEndianWord(at));
        }
        for (const uint8_t byte : bytes.subspan(4 * words)) AddByte(byte);
    }

    // The parity as it would continue the message, padded with zeros.
    template <size_t Size>
    Code<Size> Stream() const {
        constexpr size_t kWordBytes = kBits / 8;
        Code<Size> code{};
        for (size_t i = 0; i < Size; ++i) {
            const size_t shift = 8 * (i % kWordBytes);
            code[i] = m_register[i / kWordBytes] >> (kLowFirst ? shift : kBits - 8 - shift);
        }
        return code;
    }

private:
    using Word = MachineWord;
    static constexpr bool kLowFirst = Order == BitOrder::kLowFirst;
    static constexpr uint32_t kBits = 8 * sizeof(Word);
    static constexpr size_t kWords = (kDegree + kBits - 1) / kBits;
    using Register = std::array<Word, kWords>;

    // A word of the register once 32 coefficients have left it, given the word after it.
    static constexpr Word Moved(Word word, Word next) {
        if constexpr (kBits == 32) {
            return next;
        } else {
            constexpr uint32_t kGone = kBits > 32 ? 32 : 0;  // so that no shift is as wide as a word
            return kLowFirst ? word >> kGone | next << (kBits - kGone)
                             : word << kGone | next >> (kBits - kGone);
        }
    }

    // Where the coefficient `distance` places below the highest lies in its word.
    static constexpr uint32_t Bit(uint32_t distance) {
        return kLowFirst ? distance % kBits : kBits - 1 - distance % kBits;
    }

    // An odd power brings its conjugates, the even powers among them, and with them every
    // coefficient comes out as 0 or 1.
    static constexpr Register Generator() {
        std::array<uint32_t, kDegree + 1> g{1};
        if (WithParityBit) Field.AddRoot(g, 1);
        for (uint32_t power = 1; power < 2 * T; power += 2) {
            uint32_t root = Field.AlphaFromIndex(power);
            for (uint32_t k = 0; k < Field.Bits(); ++k, root = Field.Multiply(root, root))
                Field.AddRoot(g, root);
        }
        Register taps{};
        for (uint32_t distance = 0; distance < kDegree; ++distance)
            taps[distance / kBits] |= Word{g[kDegree - 1 - distance]} << Bit(distance);
        return taps;
    }

    static constexpr Register kTaps = Generator();

    // `count` steps of the division with no message.
    static constexpr Register Steps(Register r, uint32_t count) {
        for (; count > 0; --count) {
            const bool divide = (r[0] >> Bit(0) & 1) != 0;
            for (size_t i = 0; i < kWords; ++i) {
                const Word next = i + 1 < kWords ? r[i + 1] : 0;
                const Word shifted =
                    kLowFirst ? r[i] >> 1 | next << (kBits - 1) : r[i] << 1 | next >> (kBits - 1);
                r[i] = shifted ^ (divide ? kTaps[i] : 0);
            }
        }
        return r;
    }

    // The division is linear, so an entry is the sum of those of its bits.
    static constexpr std::array<std::array<Register, 256>, 4> kSlices = [] {
        std::array<std::array<Register, 256>, 4> slices{};
        for (uint32_t slice = 0; slice < slices.size(); ++slice) {
            std::array<Register, 256>& table = slices[slice];
            for (uint32_t bit = 0; bit < 8; ++bit) {
                const Word fed = Word{1} << (8 * slice + bit);
                table[1U << bit] = Steps(Register{kLowFirst ? fed : fed << (kBits - 32)}, 32);
            }
            for (uint32_t byte = 3; byte < table.size(); ++byte) {
                const uint32_t lowest = byte & -byte;
                for (size_t i = 0; i < kWords && lowest != byte; ++i)
                    table[byte][i] = table[lowest][i] ^ table[byte ^ lowest][i];
            }
        }
        return slices;
    }();

    Register m_register{};
};

template <uint32_t T, size_t Size>
Code<Size> Mx51Code(ConstBytes data) {
    BchEncoder<kGf13, T, BitOrder::kHighFirst> encoder;
    const size_t words = data.size() / 4;
    for (size_t word = 0; word < words; ++word)
        encoder.AddWord(~std::rotl(LittleEndianWord(&data[4 * word]), 16));
    for (size_t at = 4 * words; at + 1 < data.size(); at += 2) {
        encoder.AddByte(~data[at + 1]);
        encoder.AddByte(~data[at]);
    }
    const Code<Size> stream = encoder.template Stream<Size>();
    Code<Size> code{};
    for (size_t i = 0; i < Size; ++i) code[i ^ 1] = ~stream[i];
    return code;
}

}  // namespace

Code<13> Ecc_13B_BCH(ConstBytes data) {
    BchEncoder<kGf13, 8, BitOrder::kLowFirst> encoder;
    const ConstBytes sector = data.first(std::min<size_t>(data.size(), 512));
    const size_t words = sector.size() / 4;
    for (size_t word = 0; word < words; ++word)
        encoder.AddWord(std::rotl(BigEndianWord(&sector[4 * word]), 16));
    for (size_t at = 4 * words; at + 1 < sector.size(); at += 2) {
        encoder.AddByte(sector[at + 1]);
        encoder.AddByte(sector[at]);
    }
    for (size_t at = data.size(); at > sector.size(); --at) encoder.AddByte(data[at - 1]);

    Code<13> code = encoder.Stream<13>();
    std::ranges::reverse(code);
    for (uint8_t& byte : code) byte = kReversed[byte];
    return code;
}

Code<14> ECC_Skip_MX51_14BYTE(ConstBytes data) {
    return Mx51Code<8, 14>(data);
}

Code<8> ECC_Skip_iMX51_8BYTE(ConstBytes data) {
    return Mx51Code<4, 8>(data);
}

Code<7> enc_reg(ConstBytes data) {
    BchEncoder<kGf13, 4, BitOrder::kHighFirst, true> encoder;
    encoder.Add(data);
    return encoder.Stream<7>();
}

void make_ecc_512_4bit_v31(Bytes sector) {
    constexpr size_t kCovered = 520;
    BchEncoder<kGf13, 4, BitOrder::kLowFirst> encoder;
    encoder.Add(sector.first(kCovered));
    Code<7> code = encoder.Stream<7>();
    const Bytes place = sector.subspan(kCovered, code.size());
    code.back() |= place.back() & 0xF0;
    std::ranges::copy(code, place.begin());
}

Code<30> CalBootRomEcc(ConstBytes data) {
    BchEncoder<kGf15, 16, BitOrder::kLowFirst> encoder;
    encoder.Add(data);
    Code<30> code = encoder.Stream<30>();
    std::ranges::reverse(code);
    return code;
}

}  // namespace ecc
