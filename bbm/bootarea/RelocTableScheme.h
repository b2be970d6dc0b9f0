// The 'N','R' relocation table in the last page of block 0, for the Monahans schemes and Boot Rom.
// They differ in their settings and in what they put into that page's spare area.
#pragma once

#include "bbm/bootarea/ReservedPoolScheme.h"

class RelocTableScheme : public ReservedPoolScheme {
public:
    using ReservedPoolScheme::ReservedPoolScheme;

protected:
    // Initialize in full, around ReadSettings.
    void InitializeAs(const char* class_name, const char* pool_size_setting);
    // Whatever else the scheme reads and checks; the pool size is known by then.
    virtual void ReadSettings() = 0;
    // The blocks to hand out, the first of them to the lowest bad block.
    virtual ReplacementPool Pool(BadBlockList bad) const {
        return {bad, 0, m_reserved_next, ReplacementPool::From::kTop};
    }
    // Gets the table page complete but for its check code.
    virtual void FillSpare(Bytes page) const = 0;

    bool AssignReplacements(uint32_t socket) override;
    PageData TableBlockPage(uint32_t page, ConstBytes image) override;

    // Stores bytes that are given in 8-bit order, and so exchanges their pairs on a 16-bit device.
    void PutInSpare(Bytes page, uint32_t spare_offset, ConstBytes bytes) const;

private:
    bool IsReplaced(const BadBlkTable& entry) const override;
    void CheckTableFits() const;
    void BuildRelocTablePage(uint32_t socket);
};
