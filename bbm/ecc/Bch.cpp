#include "bbm/ecc/Bch.h"

#include "bbm/ecc/BinaryGaloisField.h"

namespace ecc {
namespace {

constexpr std::array<uint8_t, 256> ReversedBytes(uint8_t flipped) {
    std::array<uint8_t, 256> table{};
    for (uint32_t byte = 0; byte < table.size(); ++byte) {
        for (uint32_t bit = 0; bit < 8; ++bit) table[byte] |= ((byte ^ flipped) >> bit & 1) << (7 - bit);
    }
    return table;
}

constexpr auto kReversed = ReversedBytes(0x00);
constexpr auto kReversedComplement = ReversedBytes(0xFF);

// Divides by the generator a byte at a time. The register holds the highest coefficient in its lowest
// bit, so message and parity both run low bit first. `WithParityBit` adds the root 1.
template <const BinaryGaloisField& Field, uint32_t T, bool WithParityBit = false>
class BchEncoder {
public:
    static constexpr uint32_t kDegree = Field.Bits() * T + (WithParityBit ? 1 : 0);

    void Add(uint8_t byte) {
        const Register& feedback = kFeedback[uint8_t(byte ^ m_register[0])];
#pragma GCC unroll 4
        for (size_t i = 0; i < kWords; ++i) {
            m_register[i] =
                (m_register[i] >> 8 | (i + 1 < kWords ? m_register[i + 1] << 56 : 0)) ^ feedback[i];
        }
    }

    void Add(ConstBytes bytes) {
#pragma GCC unroll 4
        for (const uint8_t byte : bytes) Add(byte);
    }

    // The parity as it would continue the message, padded with zeros.
    template <size_t Size>
    Code<Size> Stream() const {
        Code<Size> code{};
        const Register parity = m_register;
        for (size_t i = 0; i < Size; ++i) code[i] = parity[i / 8] >> 8 * (i % 8);
        return code;
    }

private:
    static constexpr size_t kWords = (kDegree + 63) / 64;
    using Register = std::array<uint64_t, kWords>;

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
        for (uint32_t bit = 0; bit < kDegree; ++bit)
            taps[bit / 64] |= uint64_t{g[kDegree - 1 - bit]} << bit % 64;
        return taps;
    }

    static constexpr std::array<Register, 256> kFeedback = [] {
        const Register taps = Generator();
        std::array<Register, 256> table{};
        for (uint32_t byte = 0; byte < table.size(); ++byte) {
            Register& r = table[byte] = {byte};
            for (uint32_t bit = 0; bit < 8; ++bit) {
                const bool divide = (r[0] & 1) != 0;
                for (size_t i = 0; i < kWords; ++i)
                    r[i] = (r[i] >> 1 | (i + 1 < kWords ? r[i + 1] << 63 : 0)) ^ (divide ? taps[i] : 0);
            }
        }
        return table;
    }();

    Register m_register{};
};

template <uint32_t T, size_t Size>
Code<Size> Mx51Code(ConstBytes data) {
    BchEncoder<kGf13, T> encoder;
    const size_t words = data.size() / 2;
#pragma GCC unroll 2
    for (size_t word = 0; word < words; ++word) {
        encoder.Add(kReversedComplement[data[2 * word + 1]]);
        encoder.Add(kReversedComplement[data[2 * word]]);
    }
    const Code<Size> stream = encoder.template Stream<Size>();
    Code<Size> code{};
    for (size_t i = 0; i < Size; ++i) code[i ^ 1] = kReversedComplement[stream[i]];
    return code;
}

}  // namespace

Code<13> Ecc_13B_BCH(ConstBytes data) {
    BchEncoder<kGf13, 8> encoder;
    const ConstBytes sector = data.first(std::min<size_t>(data.size(), 512));
    for (size_t at = 0; at + 1 < sector.size(); at += 2) {
        encoder.Add(sector[at + 1]);
        encoder.Add(sector[at]);
    }
    for (size_t at = data.size(); at > sector.size(); --at) encoder.Add(data[at - 1]);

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
    BchEncoder<kGf13, 4, true> encoder;
    for (const uint8_t byte : data) encoder.Add(kReversed[byte]);
    Code<7> code = encoder.Stream<7>();
    for (uint8_t& byte : code) byte = kReversed[byte];
    return code;
}

void make_ecc_512_4bit_v31(Bytes sector) {
    constexpr size_t kCovered = 520;
    BchEncoder<kGf13, 4> encoder;
    encoder.Add(sector.first(kCovered));
    Code<7> code = encoder.Stream<7>();
    const Bytes place = sector.subspan(kCovered, code.size());
    code.back() |= place.back() & 0xF0;
    std::ranges::copy(code, place.begin());
}

Code<30> CalBootRomEcc(ConstBytes data) {
    BchEncoder<kGf15, 16> encoder;
    encoder.Add(data);
    Code<30> code = encoder.Stream<30>();
    std::ranges::reverse(code);
    return code;
}

}  // namespace ecc
