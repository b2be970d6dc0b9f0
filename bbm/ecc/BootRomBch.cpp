#include "bbm/ecc/BootRomBch.h"

#include <algorithm>
#include <vector>

#include "bbm/ecc/BinaryGaloisField.h"

namespace ecc {

BCH::BCH() {
    uint32_t element = 1;
    for (int exponent = 0; exponent < kZero; ++exponent, element = kGf15.Multiply(element, 2))
        exp2IntConversionTable[exponent] = element;
    for (int exponent = 0; exponent <= kZero; ++exponent) m_log[exp2IntConversionTable[exponent]] = exponent;
    BuildGenerator();
}

void BCH::BuildGenerator() {
    std::vector<int> g{0};
    for (int odd = 1; odd < 32; odd += 2) {
        for (int k = 0, root = odd; k < 15; ++k, root = multiply(root, root)) {
            std::vector<int> product(g.size() + 1);
            polyMult(g, std::array{root, 0}, product);
            g = std::move(product);
        }
    }
    std::ranges::transform(g, m_generator.begin(),
                           [&](int exponent) { return exp2IntConversionTable[exponent]; });
}

void BCH::polyMult(std::span<const int> a, std::span<const int> b, std::span<int> out) const {
    std::ranges::fill(out, kZero);
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t j = 0; j < b.size(); ++j) out[i + j] = add(out[i + j], multiply(a[i], b[j]));
    }
}

void BCH::findRemainderGF2(std::span<const int> a, std::span<const int> b, std::span<int> out) {
    std::ranges::fill(out, 0);
    for (size_t next = a.size(); next-- > 0 && !out.empty();) {
        const int divide = out.back();
        for (size_t i = out.size() - 1; i > 0; --i) out[i] = out[i - 1] ^ (divide & b[i]);
        out[0] = a[next] ^ (divide & b[0]);
    }
}

void BCH::encode(std::span<int, kCodeBits> message, std::span<int, kParityBits> parity) const {
    std::ranges::fill(message.first(kParityBits), 0);
    findRemainderGF2(message, m_generator, parity);
}

}  // namespace ecc
