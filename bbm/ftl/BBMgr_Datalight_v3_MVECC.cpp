// FlashFX Pro 3.0 behind a Monahans NAND controller. Replacements are taken only below the map blocks,
// and the map pages carry the controller's six code bytes for sector m from spare byte 40 + 6m.
#include "bbm/Fields.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/ecc/Hamming.h"
#include "bbm/ftl/FlashFxScheme.h"

namespace {

constexpr uint32_t CodeOffset(uint32_t sector) {
    return 40 + 6 * sector;
}

class BBMgrDatalight_v3MVECC : public FlashFxScheme {
public:
    BBMgrDatalight_v3MVECC(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : FlashFxScheme(params, bb_mark_offset, {.file = __FILE__}) {}
    ~BBMgrDatalight_v3MVECC() override { DebugPrint("BBMgrDatalight_v3MVECC: dtor\n"); }

    void Initialize() override {
        FlashFxScheme::Initialize();
        if (m_spare_sz_bytes < CodeOffset(NumSectors())) {
            Raise(ERR_ALG_CONFIG, __LINE__, "The spare area has %u bytes; the check codes need %u",
                  m_spare_sz_bytes, CodeOffset(NumSectors()));
        }
    }

private:
    uint32_t NumSectors() const { return m_mainarea_sz_bytes / kSectorBytes; }

    uint32_t PlaceInReserve(uint32_t socket, Map map) override { return PlaceInOneWalk(socket, map, 0); }

    void FillMapSpare(Bytes main, Bytes spare) const override {
        for (uint32_t m = 0; m < NumSectors(); ++m)
            PutBytes(spare, CodeOffset(m), ecc::ECC_Monahans_6BYTE(Sector(main, m), 1));
    }
};

const RegisterScheme<BBMgrDatalight_v3MVECC, 0x8E> registration("FlashFX Pro 3.0 with MarvelECC");

}  // namespace
