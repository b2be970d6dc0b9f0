// FlashFX Pro 3.0: the map goes to the highest pair of good blocks, and every other good block of the
// reserved area can be a replacement, from the top down. FlashFxScheme.h describes the layout.
#pragma once

#include "bbm/ftl/FlashFxScheme.h"

class BBMgrDatalight_v3 : public FlashFxScheme {
public:
    BBMgrDatalight_v3(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset);
    ~BBMgrDatalight_v3() override;

    // Fills the map and assigns the replacements, from the top of the device or from below the map
    // blocks. Answers the upper map block; without a good pair kNoBlock, and nothing is assigned.
    virtual uint32_t BlockMapGenerate(uint32_t socket, Map map, bool fromTop);

protected:
    uint32_t PlaceInReserve(uint32_t socket, Map map) override { return BlockMapGenerate(socket, map, true); }

private:
    void EnterBadReservedBlocks(uint32_t socket, Map map) const;
    void AssignReplacements(uint32_t socket, Map map, uint32_t first_entry);
};
