// What Skip_MX31 and Skip_MX51 share. The fourth block from the end of the image starts with the
// DpsStructure, through which the boot loader finds its data by physical block number. Every socket gets
// a copy with its own numbers, and gets it four times: in its four highest good blocks.
#pragma once

#include "bbm/Fields.h"
#include "bbm/bootarea/SkipWithTopBlocks.h"

class ImxDpsScheme : public SkipWithTopBlocks {
public:
    bool BadBlocksReadNotify() override;

protected:
    static constexpr uint32_t kStructureBlocks = 4;
    static constexpr uint32_t kNumEntries = 16;

    struct DpsFormat {
        uint32_t pages;       // of the structure
        uint32_t unit_bytes;  // a sector and what the controller keeps behind it
    };

    struct DpsEntry {
        uint32_t kind;
        uint32_t block;  // logical
    };

    ImxDpsScheme(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset, const DpsFormat& format)
        : SkipWithTopBlocks(params, bb_mark_offset), m_format(format) {}

    // The steps of Initialize, in their order.
    void SetUpMaps();
    // False when the image has no DpsStructure there.
    [[nodiscard]] bool ReadStructure();
    void ReadEntries();

    // The logical block behind the data area.
    uint32_t DataEnd() const { return m_dev_blocks - m_blk_bad_max - kStructureBlocks; }
    uint32_t FirstStructureBlock() const { return m_dev_blocks - kStructureBlocks; }
    bool IsStructurePage(uint32_t blk, uint32_t page) const {
        return blk >= FirstStructureBlock() && page < m_format.pages;
    }
    PageData StructurePage(uint32_t page) const;

    // Completes a socket's copy once its block numbers are in: at least with new check codes.
    virtual void Seal(Bytes structure) const = 0;

    std::array<DpsEntry, kNumEntries> m_dps_entry{};
    // The image's structure comes first in it.
    ConstBytes WorkSpaceBytes() const { return m_workspace; }

private:
    uint32_t StructureBytes() const { return m_format.pages * m_page_sz_bytes; }
    Bytes ImageStructure() const { return Slice(m_workspace, 0, StructureBytes()); }
    Bytes SocketStructure(uint32_t socket) const;
    Bytes Entry(Bytes structure, uint32_t index) const;
    void BuildStructure(uint32_t socket) const;

    DpsFormat m_format;
    Bytes m_workspace;  // the image's structure, then a copy for each socket
};
