// FlashFX Pro 4.1: the layout of 3.0, and in the spare area of the map pages, unless the chip makes
// its own codes:
//
//   status position    0x0F
//   ECC1 offset + 3m   the Hamming code of sector m
//   ECC2 offset + 3m   the same again
//
// With the default offsets the two copies overlap on large pages, and the later store wins.
#include "bbm/SchemeRegistry.h"
#include "bbm/ecc/Hamming.h"
#include "bbm/ftl/BBMgr_Datalight_v3.h"
#include "bbm/ftl/FlashFxCommon.h"

namespace {

using flashfx::kCodeBytes;

constexpr uint8_t kBlockStatus = 0x0F;

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
public:
    BBMgrDatalight_v41(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : BBMgrDatalight_v3(params, bb_mark_offset) {
        DebugPrint("BBMgrDatalight_v41 construct\n");
    }
    ~BBMgrDatalight_v41() override { DebugPrint("BBMgrDatalight_v41 Destruct()\n"); }

    void Initialize() override {
        DebugPrint("BBMgrDatalight_v41 Initialize()\n");
        BBMgrDatalight_v3::Initialize();
        m_ecc1_from = CodeOffset("ECC1 store from", 12);
        m_ecc2_from = CodeOffset("ECC2 store from", 8);
        m_status_pos = Setting("Block Status Position").value_or(m_ecc2_from - 1);
        Post("Two copies of ECC result stored from #%d and #%d of spare area, 0 based.\n", m_ecc1_from,
             m_ecc2_from);
        if (HasStatus())
            Post("Block Status is stored at #%dth byte of spare area, 0 based. will be updated\n",
                 m_status_pos);
        m_hw_ecc = Setting("Hardware ECC") == 1U;
    }

private:
    uint16_t CodeOffset(const char* name, uint16_t standard) const {
        const uint32_t offset = Setting(name).value_or(standard);
        return uint64_t{offset} + kCodeBytes <= m_spare_sz_bytes ? offset : standard;
    }

    bool HasStatus() const { return m_status_pos < m_spare_sz_bytes; }

    void FillMapSpare(Bytes main, Bytes spare) const override {
        if (m_hw_ecc) return;
        // Unlike the codes' offsets, this position counts in the order in which the device gets the bytes.
        if (HasStatus()) U8{m_status_pos ^ (m_dev_word_size - 1)}.Put(spare, kBlockStatus);
        for (uint32_t m = 0; m < main.size() / kSectorBytes; ++m) {
            const auto code = ecc::Compute256(Sector(main, m));
            for (const uint32_t from : {m_ecc1_from, m_ecc2_from}) {
                const uint32_t offset = from + kCodeBytes * m;
                if (offset + kCodeBytes <= spare.size()) PutBytes(spare, offset, code);
            }
        }
    }

    uint16_t m_ecc1_from = 0;
    uint16_t m_ecc2_from = 0;
    uint16_t m_status_pos = 0;
    bool m_hw_ecc = false;
};

const RegisterScheme<BBMgrDatalight_v41, 0xD2> registration("Datalight FlashFX Pro 4.1");

}  // namespace
