// GBBM 2.2: the layout of XsrScheme.h with six special blocks, a partition table beside the locked
// header, and maps of two sectors. Pages of 2,048 words also get an EPIA sector beside the unlocked
// header, and a second unlocked PCB.
#pragma once

#include "bbm/ftl/XsrPartitions.h"
#include "bbm/ftl/XsrScheme.h"

namespace xsr {

class Gbbm22 : public Scheme {
public:
    void Initialize() override;

protected:
    Gbbm22(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset);

    // These two have no work: the check code is computed over bytes, as a page is composed.
    static void ECC_GenM(ConstBytes /*data*/, std::span<uint32_t> /*code*/) {}
    static void TransferByteToDWord(ConstBytes /*bytes*/, std::span<uint32_t> /*words*/) {}

private:
    void InitializePartInfo() { m_partitions = ReadCountedPartitions(); }
    void ReadEpia();
    void PutOwnSectors(uint32_t socket) override;
    std::optional<Contents> ContentsOf(Special special) const override;

    PartitionList m_partitions;
    uint32_t m_EpiaId = 0;
    uint32_t m_EpiaSize = 0;
    std::array<uint8_t, kEpiaInfoBytes> m_EpiaInfo{};
};

}  // namespace xsr
