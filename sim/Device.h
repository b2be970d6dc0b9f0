// A NAND part other than the compiled-in one: the records for the algorithm and the matching chip.
#pragma once

#include <optional>
#include <vector>

#include "alg/stdnand.h"
#include "sim/Fpga.h"
#include "sim/NandChip.h"

namespace sim {

// The defaults are the compiled-in part.
struct Geometry {
    uint32_t blocks = 2048;
    uint32_t pages_per_block = 64;
    uint32_t main_bytes = 2048;  // 512 means the small-page command set and mark position
    uint32_t spare_bytes = 64;
    uint32_t bus_width = 8;
    uint32_t max_bad_blocks = 40;
    std::optional<uint32_t> image_blocks{};  // as many as `blocks` unless given

    uint32_t PageBytes() const { return main_bytes + spare_bytes; }
    uint64_t BlockBytes() const { return uint64_t{PageBytes()} * pages_per_block; }
    uint32_t ImageBlocks() const { return image_blocks.value_or(blocks); }
};

// Tests change the records freely before the module is loaded; the chip follows them.
class Device {
public:
    // Not explicit: a job names its device by the geometry alone.
    Device(const Geometry& geometry = {});

    // Equal dies, each on a chip enable of its own and with a device ID one higher than the last. The
    // count must divide the blocks, and be at most 6; a device is split once.
    void SplitIntoDies(uint32_t count);
    // The adapter's model number and the control pins it puts the chip on.
    void UsePins(const PinSet& pins);
    // Adds a sector of `words` to the image, behind the blocks and earlier OTP sectors.
    void AddOtpPage(uint32_t block, uint32_t page, uint32_t column, uint32_t words);

    Geometry Shape() const;
    // `mark_position` is the setting that moves the mark, in bus words into the spare area; a
    // one-byte mark on a 16-bit bus sits in the byte that the image's byte order puts first.
    ChipModel Chip(std::optional<uint32_t> mark_position = {}, bool low_byte_first = false) const;
    // The image's blocks, then the OTP sectors.
    uint32_t Sectors() const;
    uint64_t SectorOffset(uint32_t sector) const;
    // The sectors that the host's requests cover.
    uint32_t RequestedSectors() const { return m_otp_entries.empty() ? params.DevBlocks : Sectors(); }

    // In place of AlgoCreate. The algorithm keeps pointers into this object.
    MGAlgorithm* CreateAlgorithm();

    DEVPARMS parms;
    StdNandParamsPins params;
    std::vector<NandDieInfo> dies;
    DieLimits limits;
    bool use_8bit_marking = false;
    // Describe the sectors as groups, for the 64-bit constructor. A large device needs it.
    bool use_sector_groups = false;

private:
    uint32_t BlockSectors() const { return std::max(params.DevBlocks, params.ImageBlocks); }
    uint32_t WordBytes() const { return parms.DataWidth / 8; }
    // The status bit that the record names as its ready bit; 6 unless it names one.
    uint32_t ReadyBitNamed() const {
        return (parms.OptionFlags & OPT_READY_BIT_GIVEN) != 0 ? parms.OptionFlags >> kReadyBitShift & 7 : 6;
    }
    FactoryMark Mark(std::optional<uint32_t> position, bool low_byte_first) const;
    void DescribeSectors();

    std::vector<NAND_OTP_Info::Entry> m_otp_entries;
    std::vector<uint32_t> m_otp_words;
    NAND_OTP_Info m_otp{};
    std::vector<DEVSECTORS> m_sectors;
    std::vector<DEVSECTORGROUPS> m_groups;
    DEVPARMS_64 m_parms64{};
};

}  // namespace sim
