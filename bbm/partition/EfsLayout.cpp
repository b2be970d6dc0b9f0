#include "bbm/partition/EfsLayout.h"

#include "bbm/HostServices.h"

namespace {

constexpr const char* kDeviceStart = "EFS: Device Start block";
constexpr const char* kImageStart = "EFS: Image Start block";
constexpr const char* kBootSize = "EFS: Boot/Code Partition Size";

void RequireAtMost(const char* name, uint32_t value, uint32_t limit, const char* limit_name) {
    if (value > limit)
        Raise(ERR_ALG_CONFIG, __LINE__, "%s is %u; it must be at most %u (%s)", name, value, limit,
              limit_name);
}

}  // namespace

void EfsLayout::Initialize() {
    BadBlockMgr::Initialize();
    m_efs_dev_start = Setting(kDeviceStart).value_or(m_efs_dev_start);
    m_efs_img_start = Setting(kImageStart).value_or(m_efs_img_start);
    m_boot_part_size = Setting(kBootSize).value_or(m_boot_part_size);
    CheckSettings();
    m_efs_dev_delta = m_efs_dev_start - m_boot_part_size;
    m_blk_map = BlockMaps(NumBlocksProgGet());
    DeselectBlocks(m_boot_part_size, m_efs_img_start);
}

void EfsLayout::CheckSettings() const {
    if (m_efs_img_start > m_efs_dev_start)
        Raise(ERR_ALG_CONFIG, m_starts_site, "Device FS start is less than the Image FS start.");
    RequireAtMost(kBootSize, m_boot_part_size, m_efs_dev_start, kDeviceStart);
    RequireAtMost(kBootSize, m_boot_part_size, m_dev_blocks, "the size of the device");
    RequireAtMost(kImageStart, m_efs_img_start, m_dev_blocks, "the size of the device");
}

bool EfsLayout::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool refused = false;
    for (const uint32_t socket : kSockets) refused |= JudgeSocket(socket);
    if (!refused) MapBlocks();
    return refused;
}

// A bad device start block counts against the padding too.
bool EfsLayout::JudgeSocket(uint32_t socket) {
    return CountListed(m_bad_blk_list[socket], 0, m_efs_dev_start) > m_efs_dev_delta &&
           ReportSocket(socket,
                        "There are too many bad blocks before the FS start on the device need:%d blocks of "
                        "padding on DUT%d \n",
                        m_efs_dev_delta, OperatorNumber(socket));
}

void EfsLayout::MapBlocks() {
    for (const uint32_t socket : kSockets) {
        for (uint32_t logical = 0; logical < NumBlocksProgGet(); ++logical)
            m_blk_map.Set(socket, logical, Place(m_bad_blk_list[socket], logical));
    }
}

// The end of the file system may land past the end of the device. It is usually blank; where it is not,
// StdNand fails the socket.
uint32_t EfsLayout::Place(BadBlockList bad, uint32_t logical) const {
    if (logical < m_boot_part_size) return SkipUp(bad, logical);
    if (logical < m_efs_img_start) return PlaceInGap(bad, logical);
    const uint32_t start = std::min(m_efs_dev_start, m_dev_blocks);  // so that the sum cannot wrap
    return SkipUp(bad, start + (logical - std::max(m_boot_part_size, m_efs_img_start)), start);
}
