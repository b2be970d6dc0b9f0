// GF(2^m). An element is a bit vector, bit i being the coefficient of x^i; alpha is x. It serves to
// build the encoders' tables at compile time, so it keeps none of its own.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace ecc {

class BinaryGaloisField {
public:
    constexpr explicit BinaryGaloisField(uint32_t primitive_polynomial)
        : m_polynomial(primitive_polynomial) {}

    // The index of the highest set bit; 0 for 0.
    static constexpr uint32_t Order(uint32_t x) { return std::bit_width(x | 1) - 1; }

    constexpr uint32_t Bits() const { return Order(m_polynomial); }
    constexpr uint32_t Size() const { return 1U << Bits(); }

    constexpr uint32_t Multiply(uint32_t a, uint32_t b) const {
        uint32_t product = 0;
        for (const uint32_t overflow = Size(); b != 0; b >>= 1) {
            if ((b & 1) != 0) product ^= a;
            a <<= 1;
            if ((a & overflow) != 0) a ^= m_polynomial;
        }
        return product;
    }

    // alpha to the power of `index`.
    constexpr uint32_t AlphaFromIndex(uint32_t index) const {
        uint32_t power = 1;
        for (uint32_t square = 2; index != 0; index >>= 1, square = Multiply(square, square)) {
            if ((index & 1) != 0) power = Multiply(power, square);
        }
        return power;
    }

    // Multiplies a polynomial, lowest coefficient first, by (x + root).
    template <size_t Length>
    constexpr void AddRoot(std::array<uint32_t, Length>& polynomial, uint32_t root) const {
        for (size_t i = Length - 1; i > 0; --i)
            polynomial[i] = polynomial[i - 1] ^ Multiply(polynomial[i], root);
        polynomial[0] = Multiply(polynomial[0], root);
    }

private:
    uint32_t m_polynomial;
};

constexpr BinaryGaloisField kGf9(0x211);    // x^9 + x^4 + 1
constexpr BinaryGaloisField kGf10(0x409);   // x^10 + x^3 + 1
constexpr BinaryGaloisField kGf13(0x201B);  // x^13 + x^4 + x^3 + x + 1
constexpr BinaryGaloisField kGf15(0x8003);  // x^15 + x + 1

}  // namespace ecc
