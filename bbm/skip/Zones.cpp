/*
 * Splits the logical blocks into one SkipRun per zone. Translation, block count and power-up check
 * all rest on RunOf, which cuts the last run at the number of blocks to be programmed.
 */
#include "bbm/skip/Zones.h"

namespace skipping {
namespace {

constexpr uint32_t kLogicalBlocks = 1000;
constexpr uint32_t kReserveBlocks = 24;

}  // namespace

void Zones::Initialize() {
    if (m_zones == 0) {
        Raise(ERR_ALG_CONFIG, m_variant.too_small_site,
              "Device does not contain the correct number of blocks for this method");
    }
    BadBlockMgr::Initialize();
}

uint32_t Zones::NumBlocksProgGet() {
    // With 2,500 device blocks and no extra ones, 2,500 - 2 * 24 = 2,452 remain; the last 452 fill
    // the partial zone, 2,048 to 2,499.
    return std::min(m_img_blocks, m_dev_blocks - kReserveBlocks * m_zones + m_variant.extra_blocks);
}

SkipRun Zones::RunOf(uint32_t zone) {
    const uint32_t first = zone == 0 ? 0 : zone * kLogicalBlocks + m_variant.extra_blocks;
    const uint32_t end = (zone + 1) * kLogicalBlocks + m_variant.extra_blocks;
    const uint32_t start = zone * kZoneBlocks;
    // The shift may wrap below zero when extra blocks push `first` above `start`; adding it to a
    // logical block wraps back.
    return {.first = first, .end = std::min(end, NumBlocksProgGet()), .shift = start - first, .start = start};
}

SocketBlocks Zones::BlockNumTranslate(uint32_t logical) {
    // The min keeps the subtraction from wrapping. With 2 extra blocks, 1,001 is still in zone 0
    // and 1,002 opens zone 1.
    const uint32_t zone = (logical - std::min(logical, m_variant.extra_blocks)) / kLogicalBlocks;
    return RunOf(zone).Translate(m_bad_blk_list, logical, m_dev_blocks, m_variant.overrun_site);
}

bool Zones::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool refused = false;
    for (const uint32_t socket : kSockets) refused |= JudgeSocket(socket);
    return refused;
}

bool Zones::JudgeSocket(uint32_t socket) {
    bool refused = false;
    for (uint32_t zone = 0; RunOf(zone).first < NumBlocksProgGet(); ++zone) {
        const uint32_t limit = std::min((zone + 1) * kZoneBlocks, m_dev_blocks);
        refused |= RunOf(zone).ReportOverrun(socket, m_bad_blk_list[socket], limit);
    }
    return refused;
}

}  // namespace skipping
