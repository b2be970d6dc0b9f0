// Plain skipping for the EMP file system. Blocks 0 (MBBS) and 1 (IFBS) must be good. A block is bad when
// the low bytes of spare words 0, 1 and 5 are all marked.
#pragma once

#include "bbm/skip/PlainSkip.h"

class BBMgr_EMP_SDKR2A : public skipping::PlainSkip {
public:
    BBMgr_EMP_SDKR2A(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset);
    ~BBMgr_EMP_SDKR2A() override;

    void Initialize() override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return true; }
    const BBmark_code_list* GetSpecialBBmark() override { return &m_bbmark_codes; }

    // Whether the spare area holds the file system's codes for a main area of 2,048 bytes.
    bool CompareSpareValue(ConstBytes main, ConstBytes spare) const;

private:
    BBmark_code_list m_bbmark_codes;
};
