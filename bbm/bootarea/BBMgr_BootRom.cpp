// The relocation table in the last page of block 0 (RelocTableScheme.cpp), for a boot ROM that checks
// it with a BCH code. The pool may lie anywhere, and is used from its top or from its start.
#include <algorithm>

#include "bbm/Fields.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/bootarea/RelocTableScheme.h"
#include "bbm/ecc/Bch.h"

namespace {

// The spare area of the table page:
//
//   0    the image's bytes; the parity covers the main area and these, as they are stored
//   32   the 30 parity bytes, last first, and then with their pairs exchanged on a 16-bit device
//   62   the image's bytes
constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kParityOffset = ecc::kBootRomCoveredBytes - kMainBytes;

constexpr uint32_t kDefaultPoolPercent = 2;
constexpr uint32_t kDownward = 1;

class BBMgr_BootRom : public RelocTableScheme {
public:
    using RelocTableScheme::RelocTableScheme;
    ~BBMgr_BootRom() override { DebugPrint("BBMgr_BootRom: dtor\n"); }

    void Initialize() override { InitializeAs("BBMgr_BootRom", m_spec_func_RBA_size); }

private:
    void ReadSettings() override {
        if (m_mainarea_sz_bytes != kMainBytes) {
            Raise(ERR_ALG_CONFIG, __LINE__, "The main area has %u bytes; the boot ROM's code needs %u",
                  m_mainarea_sz_bytes, kMainBytes);
        }
        m_reserve_down = Setting("Reserved block direction").value_or(kDownward) == kDownward;
        if (const auto start = Setting(m_spec_func_RBA_start)) {
            m_reserved_start = *start;
            m_reserved_next = std::min<uint64_t>(uint64_t{*start} + m_reserved_blocks, m_dev_blocks);
        }
    }

    bool AssignReplacements(uint32_t socket) override {
        DebugPrint("m_usBadBlkFound[skt] %d", m_bad_blk_found[socket]);
        return RelocTableScheme::AssignReplacements(socket);
    }

    ReplacementPool Pool(BadBlockList bad) const override {
        if (m_reserve_down) return RelocTableScheme::Pool(bad);
        return {bad, m_reserved_start, m_dev_blocks, ReplacementPool::From::kBottom};
    }

    void FillSpare(Bytes page) const override {
        auto parity = ecc::CalBootRomEcc(ConstSlice(page, 0, ecc::kBootRomCoveredBytes));
        std::ranges::reverse(parity);
        PutInSpare(page, kParityOffset, parity);
    }

    // The default does not follow the pool size.
    uint32_t m_reserved_start = m_dev_blocks - m_dev_blocks * kDefaultPoolPercent / 100;
    bool m_reserve_down = true;
};

const RegisterScheme<BBMgr_BootRom, 0xE1> registration("Boot Rom");

}  // namespace
