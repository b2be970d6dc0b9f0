/*
 * Keeps one set of NAND parameter records and derives two things from it: the algorithm object
 * that StdNand builds, and the ChipModel that describes the matching chip. The constructor
 * overlays a geometry on the compiled-in records. Splitting into dies, choosing pins and adding
 * OTP pages then edit them, and Chip and CreateAlgorithm read them afresh at each call. Geometry
 * counts in bytes but the records count in bus words, so most sums pass through WordBytes.
 */
#include "sim/Device.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "alg/HYN_H27U2G8F2CTR_K731_TSOP48.h"

namespace sim {
namespace {

constexpr uint32_t kSmallPageBytes = 512;
// The dies' chip enables: lines of their own, below those that carry an adapter's strobes.
constexpr uint32_t kFirstDiePin = 0xB4;
constexpr uint32_t kMostDies = PIN_WE_BA - kFirstDiePin;
// Four bits that hold the number of dies less one.
constexpr uint32_t kDieCountField = 0xFU << kDieCountShift;
constexpr std::array<uint8_t, 4> kOtpCommands{0x29, 0x17, 0x04, 0x19};

}  // namespace

Device::Device(const Geometry& geometry) : parms(device_build::kParms), params(device_build::alg_params) {
    // Must come before the word counts below, because WordBytes divides by this width: 2048 main
    // bytes are 2048 words on an 8-bit bus and 1024 on a 16-bit one.
    parms.DataWidth = geometry.bus_width;
    params.DevBlocks = geometry.blocks;
    params.ImageBlocks = geometry.ImageBlocks();
    params.PagesPerBlock = geometry.pages_per_block;
    params.BlkBadMax = geometry.max_bad_blocks;
    params.MainWords = geometry.main_bytes / WordBytes();
    params.SpareWords = geometry.spare_bytes / WordBytes();
    // Needs the sizes set above. The default 2048 blocks of 64 pages of 2112 bytes end at
    // 276,824,064, which fits 32 bits; 32768 such blocks end at 4,429,185,024 and need groups. The
    // choice is made here once, so records enlarged later do not switch it.
    use_sector_groups = SectorOffset(Sectors()) > std::numeric_limits<uint32_t>::max();
    if (geometry.main_bytes == kSmallPageBytes) {
        // One-byte reads, one column cycle, and the mark in spare byte 5 (word 0) of pages 0 and 1.
        parms.OptionFlags &= ~OPT_TWO_BYTE_READ;
        parms.AlgFlags &= ~ALGF_MARK_LAST_PAGE;
        // Also clears BBMARK_OFFSET_GIVEN, so Mark falls back to its own default offset.
        parms.BBMarkSpec = 0;
        params.AleStyle = 1;
    }
}

// The dies share the device's blocks exactly, so that none reaches past its end and no block is
// left without a die.
void Device::SplitIntoDies(uint32_t count) {
    if (!dies.empty()) throw std::logic_error("the device is split into dies already");
    // Zero is tested first, which keeps the modulo from dividing by it.
    if (count == 0 || count > kMostDies || params.DevBlocks % count != 0) {
        throw std::invalid_argument(std::to_string(params.DevBlocks) + " blocks do not split into " +
                                    std::to_string(count) + " equal dies (at most " +
                                    std::to_string(kMostDies) + ")");
    }
    const uint32_t blocks = params.DevBlocks / count;
    for (uint32_t die = 0; die < count; ++die) {
        // Block ranges include their last block: 2048 blocks in two dies give 0 to 1023 and 1024
        // to 2047.
        dies.push_back({parms.DeviceID + die, static_cast<PIN_NAME_E>(kFirstDiePin + die), die * blocks,
                        (die + 1) * blocks - 1});
    }
    parms.AlgFlags = (parms.AlgFlags & ~kDieCountField) | (count - 1) << kDieCountShift;
    params.pinCE = dies[0].DieCE;
}

// Once the device is split, Chip takes the chip enables from the die table, and the one set here
// no longer reaches the model.
void Device::UsePins(const PinSet& pins) {
    parms.AdapterNum = pins.adapter;
    params.pinCE = pins.wiring.ce;
    params.pinWE = pins.wiring.we;
    params.pinRE = pins.wiring.re;
    params.pinALE = pins.wiring.ale;
    params.pinCLE = pins.wiring.cle;
}

void Device::AddOtpPage(uint32_t block, uint32_t page, uint32_t column, uint32_t words) {
    // Sectors() is read before the entry goes in, so it yields the next free number: 2048 for the
    // first page on a default device, then 2049. Block counts must be final by then, as stored
    // numbers do not move. Both vectors grow together and share an index.
    m_otp_entries.push_back({Sectors(), block, page, column});
    m_otp_words.push_back(words);
}

Geometry Device::Shape() const {
    return {.blocks = params.DevBlocks,
            .pages_per_block = params.PagesPerBlock,
            .main_bytes = params.MainWords * WordBytes(),
            .spare_bytes = params.SpareWords * WordBytes(),
            .bus_width = parms.DataWidth,
            .max_bad_blocks = params.BlkBadMax,
            .image_blocks = params.ImageBlocks};
}

// As the datasheet tells it through the records: the mark pages, and the offset of the mark word.
FactoryMark Device::Mark(std::optional<uint32_t> position, bool low_byte_first) const {
    constexpr uint32_t kMarkPageFlags =
        ALGF_MARK_FIRST_PAGE | ALGF_MARK_SECOND_LAST_PAGE | ALGF_MARK_LAST_PAGE;
    constexpr uint32_t kNarrowOffset = 5;
    constexpr uint32_t kWideOneByteOffset = 2;
    const uint32_t pages = params.PagesPerBlock;
    FactoryMark mark;
    if ((parms.AlgFlags & kMarkPageFlags) == 0) mark.pages = {0, 1};
    if ((parms.AlgFlags & ALGF_MARK_FIRST_PAGE) != 0) mark.pages.push_back(0);
    if ((parms.AlgFlags & ALGF_MARK_SECOND_LAST_PAGE) != 0) mark.pages.push_back(pages - 2);
    if ((parms.AlgFlags & ALGF_MARK_LAST_PAGE) != 0) mark.pages.push_back(pages - 1);
    // In a block of one page, `pages - 2` wraps to a huge number; this drops it.
    std::erase_if(mark.pages, [&](uint32_t page) { return page >= pages; });

    // Counted in bus words. Later lines override earlier ones: the default, then the record, then
    // the caller's position, which is ignored if it lies beyond the spare area.
    uint32_t offset = WordBytes() == 1 ? kNarrowOffset : use_8bit_marking ? kWideOneByteOffset : 0;
    if ((parms.BBMarkSpec & BBMARK_OFFSET_GIVEN) != 0) offset = parms.BBMarkSpec & 0xFF;
    if (position && *position < params.SpareWords) offset = *position;
    // A byte position within the page: 2048 main bytes and offset 5 give 2053 on an 8-bit bus;
    // offset 0 on a 16-bit bus gives bytes 2048 and 2049.
    const uint32_t first = params.MainWords * WordBytes() + offset * WordBytes();
    if (WordBytes() == 1 || !use_8bit_marking) {
        for (uint32_t byte = first; byte < first + WordBytes(); ++byte) mark.bytes.push_back(byte);
    } else {
        // The controller keeps the word's high byte first.
        mark.bytes.push_back(first + (low_byte_first ? 1 : 0));
    }
    // A record's offset can reach 255, past a small spare area, so the list may end up empty.
    std::erase_if(mark.bytes, [&](uint32_t byte) { return byte >= Shape().PageBytes(); });
    return mark;
}

ChipModel Device::Chip(std::optional<uint32_t> mark_position, bool low_byte_first) const {
    const Geometry shape = Shape();
    const uint32_t style = params.AleStyle;
    // AleStyle sets both cycle counts: 1 means one column and three row cycles, 2 means two of
    // each. A record that names ready bit 5 puts bit 6 (0x40) into the busy status.
    ChipModel chip{.blocks = shape.blocks,
                   .pages_per_block = shape.pages_per_block,
                   .main_bytes = shape.main_bytes,
                   .spare_bytes = shape.spare_bytes,
                   .word_bytes = WordBytes(),
                   .column_cycles = style <= 1 ? 1U : 2U,
                   .row_cycles = style == 0 || style == 2 || style == 4 ? 2U : 3U,
                   .two_byte_read = (parms.OptionFlags & (OPT_TWO_BYTE_READ | OPT_REPEAT_READ_CONFIRM)) != 0,
                   .status_while_busy = static_cast<uint8_t>(ReadyBitNamed() == 5 ? 0x40 : 0),
                   .maker_id = static_cast<uint8_t>(parms.MakerID),
                   .dies = {},
                   .otp_commands = {},
                   .mark = Mark(mark_position, low_byte_first)};
    for (const NandDieInfo& die : dies) {
        // The die table is public and may have been edited; the check also keeps the block count
        // below from wrapping.
        if (die.FirstBlock > die.LastBlock || die.LastBlock >= shape.blocks)
            throw std::logic_error("a die's blocks lie outside the device's " + std::to_string(shape.blocks));
        chip.dies.push_back({static_cast<uint8_t>(die.DieDeviceID), die.DieCE, die.FirstBlock,
                             die.LastBlock - die.FirstBlock + 1});
    }
    if (dies.empty())
        chip.dies.push_back({static_cast<uint8_t>(parms.DeviceID), params.pinCE, 0, shape.blocks});
    if (!m_otp_entries.empty()) chip.otp_commands.assign(kOtpCommands.begin(), kOtpCommands.end());
    return chip;
}

uint32_t Device::Sectors() const {
    return BlockSectors() + m_otp_entries.size();
}

uint64_t Device::SectorOffset(uint32_t sector) const {
    // BlockBytes is 64-bit, so the product does not overflow at 32 bits. A sector equal to
    // Sectors() gives the image's end; beyond that, `at` throws.
    uint64_t offset = std::min(sector, BlockSectors()) * Shape().BlockBytes();
    for (uint32_t otp = BlockSectors(); otp < sector; ++otp)
        offset += m_otp_words.at(otp - BlockSectors()) * WordBytes();
    return offset;
}

void Device::DescribeSectors() {
    const auto address = [&](uint32_t sector) { return SectorOffset(sector) / WordBytes(); };
    parms.NumSectors = Sectors();
    // Covers the device's blocks alone, without OTP sectors or surplus image blocks.
    parms.DevBytes = m_parms64.DevBytes = SectorOffset(params.DevBlocks);

    // Start, size and count, in bus words: a default block takes 135168, which is also the address
    // of sector 1.
    m_groups = {{0, static_cast<uint32_t>(address(1)), BlockSectors()}};
    for (uint32_t otp = 0; otp < m_otp_words.size(); ++otp)
        m_groups.push_back({address(BlockSectors() + otp), m_otp_words[otp], 1});
    m_groups.push_back({});

    m_sectors.clear();
    for (uint32_t sector = 0; sector < Sectors() && !use_sector_groups; ++sector) {
        // End addresses are inclusive, so the first default sector runs from 0 to 135167.
        m_sectors.push_back(
            {static_cast<uint32_t>(address(sector)), static_cast<uint32_t>(address(sector + 1) - 1)});
    }
}

MGAlgorithm* Device::CreateAlgorithm() {
    // Fills the vectors before their data pointers are handed out. Calling this again, adding OTP
    // pages or splitting while the algorithm is in use could move that storage from under it.
    DescribeSectors();
    m_otp.NumEntries = m_otp_entries.size();
    m_otp.Entries = m_otp_entries.data();
    m_otp.CmdLen = kOtpCommands.size();
    std::ranges::copy(kOtpCommands, m_otp.Cmds.begin());
    // Asks the chip model, so that OTP reads are confirmed exactly when the chip expects two-byte
    // reads. Chip throws here if a die's range is bad.
    m_otp.ConfirmFlags =
        NAND_OTP_Info::kConfirmProgram | (Chip().two_byte_read ? NAND_OTP_Info::kConfirmRead : 0);
    m_otp.ReadConfirmCmd = 0x30;
    m_otp.ProgConfirmCmd = 0x10;

    const DEVPINS* pins = device_build::_pins.data();
    const NAND_OTP_Info* otp = m_otp_entries.empty() ? nullptr : &m_otp;
    const NandDieInfo* die_table = dies.empty() ? nullptr : dies.data();
    // The groups' overload takes the OTP and die tables together, null where there is none; the
    // sector list is empty in this case.
    if (use_sector_groups) {
        return StdNand::CreateObj(&parms, pins, m_groups.data(), &params, otp, die_table, &m_parms64,
                                  AlgorithmTypes::ALGO_PAGING_8, limits, use_8bit_marking);
    }
    if (die_table != nullptr)
        return StdNand::CreateObj(&parms, pins, m_sectors.data(), &params, otp, die_table, limits,
                                  use_8bit_marking);
    if (otp != nullptr)
        return StdNand::CreateObj(&parms, pins, m_sectors.data(), &params, otp, limits, use_8bit_marking);
    return StdNand::CreateObj(&parms, pins, m_sectors.data(), &params, limits, use_8bit_marking);
}

}  // namespace sim
