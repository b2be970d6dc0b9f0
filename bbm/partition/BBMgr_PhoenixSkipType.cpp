// Two fixed partitions, bad blocks skipped inside each. The image has no room for the first one's reserve.
//
//   image blocks        device blocks
//   0 to 3              0 to 7           boot part
//   4 to length + 3     8 to the end     file system
#include <algorithm>

#include "bbm/BBMgr_Skip.h"
#include "bbm/HostServices.h"
#include "bbm/Partitions.h"
#include "bbm/SchemeRegistry.h"

namespace {

constexpr Partition kBoot{.start = 0, .end = 7, .length = 4};
constexpr uint32_t kFileSystemStart = kBoot.end + 1;
// With a reserve of this size or more, the device's own limit of bad blocks applies.
constexpr uint32_t kAmpleReserve = 20;

class BBMgr_PhoenixSkipType : public BBMgr_Skip {
public:
    using BBMgr_Skip::BlockNumTranslate;

    BBMgr_PhoenixSkipType(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : BBMgr_Skip(params, bb_mark_offset) {
        DebugPrint("BBMgr_PhoenixSkipType: construct\n");
    }
    ~BBMgr_PhoenixSkipType() override { DebugPrint("BBMgr_PhoenixSkipType: dtor\n"); }

    void Initialize() override {
        DebugPrint("*******StdNand was built at %s*******************\n", BuildTime());
        BadBlockMgr::Initialize();
        m_file_system = {.start = kFileSystemStart, .end = m_dev_blocks - 1, .length = FileSystemLength()};

        const uint32_t data_blocks = kBoot.length + m_file_system.length;
        SelectBlocks(0, data_blocks);
        DeselectBlocks(data_blocks, m_dev_blocks);
        Host().BlockSelApply();
        if (m_data_width == 16) {
            Post(
                "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping "
                "function under 16bit mode.\n");
        }
    }

    SocketBlocks BlockNumTranslate(uint32_t logical) override {
        const uint32_t start = logical < kBoot.length ? kBoot.start : kFileSystemStart;
        const uint32_t block = logical < kBoot.length ? logical : logical + kBoot.Reserve();
        SocketBlocks phys{};
        for (const uint32_t socket : kSockets) phys[socket] = SkipUp(m_bad_blk_list[socket], block, start);
        return phys;
    }

    uint32_t NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks); }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        const uint32_t reserve = m_file_system.Reserve();
        bool refused = false;
        for (const uint32_t socket : kSockets) {
            // The host's answer counts only where the device's limit let too many bad blocks through.
            ReportIfReserveTooSmall(socket, m_bad_blk_list[socket], kBoot, 0, "skt ");
            const bool none_left =
                ReportIfReserveTooSmall(socket, m_bad_blk_list[socket], m_file_system, 1, "skt ");
            refused |= none_left && reserve >= kAmpleReserve;
        }
        return refused;
    }

private:
    uint32_t FileSystemLength() const {
        const auto setting = Setting("Phoenix FileSystem Partition Length");
        const uint32_t behind_boot = setting.value_or(m_blk_bad_max);
        if (uint64_t{kFileSystemStart} + behind_boot > m_dev_blocks) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "The %u boot blocks and %u %s do not fit the %u blocks of the device", kFileSystemStart,
                  behind_boot,
                  setting ? "blocks of Phoenix FileSystem Partition Length" : "allowed bad blocks",
                  m_dev_blocks);
        }
        return setting.value_or(m_dev_blocks - m_blk_bad_max - kFileSystemStart);
    }

    Partition m_file_system;
};

const RegisterScheme<BBMgr_PhoenixSkipType, 0xCB> registration("Mixed style Multiple Partition");

}  // namespace
