// The Monahans relocation table in the last page of block 0 (RelocTableScheme.cpp), with two 3-byte
// Hamming codes for each sector, one over each half.
#include "bbm/Fields.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/bootarea/MonahansScheme.h"
#include "bbm/ecc/Hamming.h"

namespace {

class BBMgr_Monahans_AtmelECC : public MonahansScheme {
public:
    using MonahansScheme::MonahansScheme;
    ~BBMgr_Monahans_AtmelECC() override { DebugPrint("BBMgr_Monahans_AtmelECC: dtor\n"); }

    void Initialize() override { InitializeAs("BBMgr_Monahans_AtmelECC", kPoolSizeSetting); }

private:
    void ReadSettings() override {
        MonahansScheme::ReadSettings();
        m_ecc_byte_swap = SettingIsOn("ECC Byte Swap Enable");
    }

    void ProtectSector(Bytes page, uint32_t sector) const override {
        auto code = ecc::ECC_Monahans_2_3BByte(Sector(page, sector));
        // On a 16-bit device the setting cancels the usual exchange.
        if (m_ecc_byte_swap) ReverseUnits(code, m_dev_word_size);
        PutInSpare(page, CodeOffset(sector), code);
    }

    bool m_ecc_byte_swap = false;
};

const RegisterScheme<BBMgr_Monahans_AtmelECC, 0xC9> registration("Monahans with AtmelECC");

}  // namespace
