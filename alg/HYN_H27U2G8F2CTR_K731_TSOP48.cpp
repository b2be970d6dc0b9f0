/*
 * Describes one NAND chip as constant tables (geometry, package pins, sector ranges, limits) and
 * hands them to StdNand, which carries out the work. Sizes and sector ranges are computed at
 * compile time from the same geometry constants, so they agree with one another. Only the device
 * record exists twice: kParms stays as compiled, while its writable copy _parms goes to the
 * algorithm.
 */
#include "alg/HYN_H27U2G8F2CTR_K731_TSOP48.h"

#include "alg/Adapters.h"
#include "alg/lm_alg.h"
#include "alg/stdnand.h"

namespace device_build {
namespace {

constexpr uint32_t kBlocks = 2048;
constexpr uint32_t kPagesPerBlock = 64;
constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kSpareBytes = 64;
// Spare bytes count as part of the block: 64 * (2048 + 64) = 135168 bytes, and 2048 blocks make
// 276824064, which still fits 32 bits.
constexpr uint32_t kBlockBytes = kPagesPerBlock * (kMainBytes + kSpareBytes);

// Pin numbers are the package's, counted from 1, so pin(7) is pins[6]; a pin not assigned here
// stays unconnected.
constexpr std::array<DEVPINS, 48> PackagePins() {
    std::array<DEVPINS, 48> pins{};
    pins.fill({PIN_NC, PIN_TYPE_NC});
    const auto pin = [&](size_t number) -> DEVPINS& { return pins[number - 1]; };
    pin(7) = {PIN_RB, PIN_TYPE_CTRL};
    pin(8) = {PIN_RE, PIN_TYPE_BUS};
    pin(9) = {PIN_CE | kPinIsChipEnable, PIN_TYPE_CTRL};
    pin(12) = pin(37) = {PIN_VCC, PIN_TYPE_SUPPLY};
    pin(13) = pin(36) = {PIN_GND, PIN_TYPE_GROUND};
    pin(16) = {PIN_CLE, PIN_TYPE_CTRL};
    pin(17) = {PIN_ALE, PIN_TYPE_CTRL};
    pin(18) = {PIN_WE, PIN_TYPE_BUS};
    pin(19) = {PIN_WP, PIN_TYPE_CTRL};
    // The data lines lie in two runs of four: IO0 to IO3 on pins 29 to 32, IO4 to IO7 on pins 41
    // to 44.
    for (uint32_t line = 0; line < 4; ++line) {
        pin(29 + line) = {PIN_IO0 + line, PIN_TYPE_BUS};
        pin(41 + line) = {PIN_IO4 + line, PIN_TYPE_BUS};
    }
    return pins;
}

// Both ends are inclusive: block 0 is 0 to 135167 and block 1 starts at 135168.
constexpr std::array<DEVSECTORS, kBlocks> _sects = [] {
    std::array<DEVSECTORS, kBlocks> sectors{};
    for (uint32_t k = 0; k < kBlocks; ++k) sectors[k] = {k * kBlockBytes, (k + 1) * kBlockBytes - 1};
    return sectors;
}();

}  // namespace

constexpr DEVPARMS kParms{
    .HostParm00 = 1,
    .AdapterNum = kAdapterK731,
    .HostParm08 = 0x6400,
    .MakerID = 0xAD,
    .DeviceID = 0xDA,
    .DataWidth = 8,
    .Reserved0F = 0,
    .DevBytes = kBlocks * kBlockBytes,
    .NumSectors = kBlocks,
    .NumPins = 48,
    .Supply1Level = 300,
    .Supply2Level = 800,
    .Supply3Level = 330,
    .HostParm20 = 0,
    .EraseTimeout = 10000,
    .ProgTimeout = 800,
    .HostParm2C = 3,
    .BBMarkSpec = BBMARK_OFFSET_GIVEN | 0,
    .OptionFlags = OPT_TWO_BYTE_READ,
    .OptionFlags2 = OPT2_RESET_BEFORE_PROGRAM,
    .AlgFlags = ALGF_MARK_LAST_PAGE,
    .HostParm40 = {},
};

constexpr std::array<DEVPINS, 48> _pins = PackagePins();

constexpr StdNandParamsPins alg_params{
    .DevBlocks = kBlocks,
    .ImageBlocks = kBlocks,
    .PagesPerBlock = kPagesPerBlock,
    .BlkBadMax = 40,
    .MainWords = kMainBytes,
    .SpareWords = kSpareBytes,
    .AleStyle = 3,
    .ReadTimeout = 3000,
    .ResetTimeout = 5000,
    .pinWE = PIN_WE,
    .pinRE = PIN_RE,
    .pinALE = PIN_ALE,
    .pinCLE = PIN_CLE,
    .pinCE = PIN_CE_ALL,
    .pinSE = PIN_SE,
    .BBSettingName = nullptr,
    .BlockOffset = 0,
    .Reserved44 = 0,
    .WaitStates = 0,
    .Reserved46 = 0,
};

// The algorithm and the host share this record, and a die switch writes to it.
static constinit DEVPARMS _parms = kParms;

}  // namespace device_build

MGAlgorithm* AlgoCreate() {
    using namespace device_build;
    return StdNand::CreateObj(&_parms, _pins.data(), _sects.data(), &alg_params, DieLimits{}, false);
}
