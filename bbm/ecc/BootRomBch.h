// The boot ROM's code as its definition states it, a coefficient at a time. CalBootRomEcc gives the
// same parity far quicker; this is for checking it, and for work on single polynomials.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace ecc {

// Polynomials are indexed by power. In log form an element is its exponent, and kZero is zero.
// The object takes 129 KB: not for the stack.
class BCH {
public:
    static constexpr int kZero = 0x7FFF;
    static constexpr int kParityBits = 240;
    static constexpr int kCodeBits = 16880;

    BCH();

    // In log form.
    static int multiply(int a, int b) { return a == kZero || b == kZero ? kZero : (a + b) % kZero; }
    int add(int a, int b) const { return m_log[exp2IntConversionTable[a] ^ exp2IntConversionTable[b]]; }
    void polyMult(std::span<const int> a, std::span<const int> b, std::span<int> out) const;

    // With coefficients 0 and 1. `out` has one coefficient fewer than `b`, whose highest is 1.
    static void findRemainderGF2(std::span<const int> a, std::span<const int> b, std::span<int> out);
    // Clears the message's lowest kParityBits coefficients, then divides it by the generator.
    void encode(std::span<int, kCodeBits> message, std::span<int, kParityBits> parity) const;

    std::span<const int> Generator() const { return m_generator; }

private:
    void BuildGenerator();

    std::array<uint16_t, kZero + 1> exp2IntConversionTable{};
    std::array<uint16_t, kZero + 1> m_log{};
    std::array<int, kParityBits + 1> m_generator{};
};

}  // namespace ecc
