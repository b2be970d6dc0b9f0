// The two blocks that are read from outside: the OS loader's configuration and the signature for
// the host's tools. Only the deliverable has them, so the numbers are big-endian as they stand.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "alg/BuildStamp.h"

namespace {

// Text longer than the field would be written past its end, which stops the build because both
// blocks are built as constants. A text of exactly Size characters would leave no closing zero.
template <size_t Size>
constexpr std::array<char, Size> ZeroPadded(std::string_view text) {
    std::array<char, Size> field{};
    std::ranges::copy(text, field.begin());
    return field;
}

constexpr std::string_view kConfigurationText =
    "OSE_LM_IDENTITY=7F3D2E18\n"
    "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
    "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
    "OSE_LM_POOL_SIZE=0x8000\n"
    "OSE_LM_SUPERVISOR_MODE=YES\n"
    "OSE_LM_MAIN_NAME=7F3D2E18\n"
    "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
    "OSE_LM_MAIN_PRIORITY=20\n";

// The build stamp supplies GANGNAND_BUILD_DATE and GANGNAND_SIGNATURE.
constexpr std::string_view kSignatureText =
    "OS=OSE 4.3.1\n"
    "Compiler=GCC " __VERSION__
    "\n"
    "Builddate=" GANGNAND_BUILD_DATE
    "\n"
    "Encryption=1\n"
    "Signature=" GANGNAND_SIGNATURE;

}  // namespace

// The layout is fixed: with 4-byte pointers self falls at 4 + 4 + 4 + 8 = 0x14, and the whole
// takes 24 + 12 + 32 + 4096 = 4164 bytes. Reordering or resizing a field breaks the assertions
// below.
struct LoadModuleConfiguration {
    static constexpr uint32_t kTextArea = 0x1000;

    uint32_t magic = 0x2BAD4ADA;
    uint32_t text_area = kTextArea;
    uint32_t text_length = kConfigurationText.size();
    std::array<uint32_t, 2> reserved0{};
    const LoadModuleConfiguration* self;
    std::array<uint32_t, 3> reserved1{};
    std::array<char, 32> kind = ZeroPadded<32>("OSE load module");
    std::array<char, kTextArea> text = ZeroPadded<kTextArea>(kConfigurationText);
};

struct AlgorithmSignature {
    std::array<char, 40> header = ZeroPadded<40>("Tavorine Corporation Algorithm");
    std::array<char, 1012> text = ZeroPadded<1012>(kSignatureText);
};

// A change in the length of the text has to change this number too.
static_assert(kConfigurationText.size() == 270);
static_assert(sizeof(LoadModuleConfiguration) == 4164 && offsetof(LoadModuleConfiguration, self) == 0x14);
static_assert(sizeof(AlgorithmSignature) == 1052);

extern "C" {
// constinit makes the bytes part of the image rather than the work of start-up code, and extern
// gives the constants external linkage, which const alone would deny them.
[[gnu::section(".lmcon")]] extern constinit const LoadModuleConfiguration lm_configuration{
    .self = &lm_configuration};
[[gnu::section(".algo_sig")]] extern constinit const AlgorithmSignature algo_signature{};
}
