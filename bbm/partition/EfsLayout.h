// A boot/code area and a file system (EFS) that must begin at a fixed device block. Bad blocks are
// skipped in both.
//
//   image blocks                   device blocks
//   0 to boot size - 1             from 0; the padding up to the device start absorbs their bad blocks
//   boot size to image start - 1   the gap, which is not programmed
//   from the image start           from the device start
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/SocketBuffers.h"

class EfsLayout : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BlockNumTranslate;

    void Initialize() override;
    SocketBlocks BlockNumTranslate(uint32_t logical) override { return m_blk_map.Translate(logical); }
    bool BadBlocksReadNotify() override;

protected:
    EfsLayout(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset, ErrorSite starts_site)
        : BBMgr_Qualcomm(params, bb_mark_offset), m_starts_site(starts_site) {}

    // Reports a socket whose padding is too small. Answers like ReportSocket.
    virtual bool JudgeSocket(uint32_t socket);
    virtual uint32_t PlaceInGap(BadBlockList /*bad*/, uint32_t /*logical*/) const { return kNoBlock; }

    uint32_t m_efs_img_start = 1023;
    uint32_t m_efs_dev_start = 1023;
    uint32_t m_efs_dev_delta = 0;  // the padding
    uint32_t m_boot_part_size = 900;

private:
    void CheckSettings() const;
    void MapBlocks();
    uint32_t Place(BadBlockList bad, uint32_t logical) const;

    ErrorSite m_starts_site;
    BlockMaps m_blk_map;
};
