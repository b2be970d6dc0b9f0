// The settings and the table area that the four Monahans schemes share. Each adds what a sector of the
// table page gets in the spare area.
#pragma once

#include "bbm/bootarea/RelocTableScheme.h"

class MonahansScheme : public RelocTableScheme {
public:
    using RelocTableScheme::RelocTableScheme;

protected:
    static constexpr const char* kPoolSizeSetting = "MON: Number of Reserved blocks";

    // Asked for every 512 bytes of the table page, unless "Spare area" is 0.
    virtual void ProtectSector(Bytes page, uint32_t sector) const = 0;

    void ReadSettings() override;

    // Six bytes for each sector, from spare byte 40.
    static constexpr uint32_t CodeOffset(uint32_t sector) { return 40 + 6 * sector; }
    void PutMonahansCode(Bytes page, uint32_t sector) const;
    // Erases the second half of the sector's 16 spare bytes, where the chip puts its own code.
    void LeaveRoomForChipCode(Bytes page, uint32_t sector) const;

private:
    void CheckGeometry() const;
    void FillSpare(Bytes page) const override;
    PageData TableBlockPage(uint32_t page, ConstBytes image) override;

    bool m_update_ecc = false;
    bool m_force_ff = false;
};
