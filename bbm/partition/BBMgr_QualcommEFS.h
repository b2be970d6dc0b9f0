// A boot area and a file system at a fixed block (see EfsLayout.h), which must itself be good.
#pragma once

#include "bbm/partition/EfsLayout.h"

class BBMgr_QualcommEFS : public EfsLayout {
public:
    BBMgr_QualcommEFS(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset);
    ~BBMgr_QualcommEFS() override;

private:
    bool JudgeSocket(uint32_t socket) override;
};
