#include "bbm/skip/BBMgr_EMP_SDKR2A.h"

#include <array>

#include "bbm/Fields.h"
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/ecc/Hamming.h"

namespace {

// By block number.
constexpr std::array kSystemBlocks{"MBBS", "IFBS"};

// The spare area in 8-bit order: the three code bytes of sector s are at 11 + 3s.
constexpr uint32_t kSectors = 4;
constexpr uint32_t kFirstCode = 11;
constexpr uint32_t kCodeBytes = 3;
constexpr uint32_t kSpareBytesUsed = 24;  // in whole words

template <size_t Size>
std::array<uint8_t, Size> In8BitOrder(ConstBytes bytes, uint32_t offset, uint32_t word_bytes) {
    std::array<uint8_t, Size> copy{};
    PutBytes(copy, 0, ConstSlice(bytes, offset, Size));
    ReverseUnits(copy, word_bytes);
    return copy;
}

}  // namespace

BBMgr_EMP_SDKR2A::BBMgr_EMP_SDKR2A(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
    : PlainSkip(params, bb_mark_offset, 367) {}

BBMgr_EMP_SDKR2A::~BBMgr_EMP_SDKR2A() {
    DebugPrint("BBMgr_EMP_SDKR2A:\tdtor\n");
}

void BBMgr_EMP_SDKR2A::Initialize() {
    BadBlockMgr::Initialize();
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        Raise(ERR_ALG_CONFIG, 216, "device\tdata width specified niether 16\tnor\t8!?");
    m_bbmark_codes = MarkCodesAt(MARK_LOW_AND, {0, 1, 5});
}

bool BBMgr_EMP_SDKR2A::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool refused = false;
    for (const uint32_t socket : kSockets) {
        for (uint32_t block = 0; block < kSystemBlocks.size(); ++block) {
            if (!IsListed(m_bad_blk_list[socket], block)) continue;
            refused |= ReportSocket(socket, SocketFailure{.data = 0}, "\t%s block of DUT%d\tis bad\n",
                                    kSystemBlocks[block], socket + 1);
        }
    }
    return refused;
}

bool BBMgr_EMP_SDKR2A::CompareSpareValue(ConstBytes main, ConstBytes spare) const {
    const auto codes = In8BitOrder<kSpareBytesUsed>(spare, 0, m_dev_word_size);
    for (uint32_t sector = 0; sector < kSectors; ++sector) {
        const auto data = In8BitOrder<kSectorBytes>(main, sector * kSectorBytes, m_dev_word_size);
        const ConstBytes stored = ConstSlice(codes, kFirstCode + sector * kCodeBytes, kCodeBytes);
        if (!std::ranges::equal(ecc::LLCalculateECC512(data), stored)) return false;
    }
    return true;
}

static const RegisterScheme<BBMgr_EMP_SDKR2A, 0x92> registration("EMP File System for SDKR2A");
