// One NAND device: what its cells hold and what is wrong with it. NandDie speaks to the bus for it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "include/Bytes.h"
#include "include/Pins.h"
#include "sim/NandDie.h"
#include "sim/PagePool.h"

namespace sim {

// Where a factory-bad block shows its mark, as the part's records tell: the pages of a block, and the
// bytes of such a page (the whole word on a 16-bit part, unless its mark is one byte).
struct FactoryMark {
    std::vector<uint32_t> pages;
    std::vector<uint32_t> bytes;
};

// How a factory-bad block reads. Datasheets promise only the mark; the rest may be anything.
enum class BadBlockForm : uint8_t { kZeroed, kMarkOverRandom, kMarkOverErased };
constexpr std::array<const char*, 3> kBadBlockFormNames{"zeroed", "mark-over-random", "mark-over-erased"};

struct ChipModel {
    uint32_t blocks;
    uint32_t pages_per_block;
    uint32_t main_bytes;
    uint32_t spare_bytes;
    uint32_t word_bytes;
    uint32_t column_cycles;
    uint32_t row_cycles;
    bool two_byte_read;
    // The status bits that read 1 while the chip is busy: on a part whose record names bit 5 as its
    // ready bit, bit 6 comes back first, as with a cached program.
    uint8_t status_while_busy;
    uint8_t maker_id;
    std::vector<DieModel> dies;
    std::vector<uint8_t> otp_commands;  // none: no OTP area
    FactoryMark mark;
    // From the moment its supply has risen until it takes the reset that must be its first command.
    uint32_t power_on_microseconds = 10000;

    uint32_t PageBytes() const { return main_bytes + spare_bytes; }
    uint64_t BlockBytes() const { return uint64_t{PageBytes()} * pages_per_block; }
};

struct FlippedBit {
    uint32_t block;
    uint32_t page;
    uint32_t byte;
    uint32_t bit;

    bool operator==(const FlippedBit&) const = default;
};

struct ChipFaults {
    std::set<uint32_t> fail_program{};  // blocks in which the operation fails and changes nothing
    std::set<uint32_t> fail_erase{};
    std::vector<FlippedBit> flipped_bits{};  // these read back inverted
    bool stuck_busy = false;
    std::optional<uint32_t> wrong_id_from{};  // counts ID commands, from 1
};

struct PageNumber {
    uint32_t block;
    uint32_t page;

    // clang-tidy takes the defaulted comparison for one against a literal 0.
    auto operator<=>(const PageNumber&) const = default;  // NOLINT(modernize-use-nullptr)
};

// Pages are kept as the controller sees them: on a 16-bit bus the high byte of a word comes first.
class NandChip {
public:
    // Chips of one programmer share a pool, and with it the pages that they hold alike.
    explicit NandChip(ChipModel model, std::shared_ptr<PagePool> pool = std::make_shared<PagePool>());
    NandChip(const NandChip&) = delete;
    NandChip& operator=(const NandChip&) = delete;

    const ChipModel& Model() const { return m_model; }
    ConstBytes BlankPage() const { return m_blank_page; }
    std::span<NandDie> Dies() { return m_dies; }

    // From outside, as a test or the factory would

    // Zeroed, the block reads 0x00 throughout until it is erased. Random bytes follow from `seed`.
    void MakeFactoryBad(uint32_t block, BadBlockForm form = BadBlockForm::kZeroed, uint32_t seed = 0);
    void SetPage(PageNumber at, ConstBytes bytes);
    void SetByte(PageNumber at, uint32_t byte, uint8_t value);
    // The cells themselves, without the flipped bits.
    std::vector<uint8_t> Page(uint32_t block, uint32_t page) const;
    std::vector<uint8_t> OtpPage(uint32_t block, uint32_t page) const;
    bool IsErased(uint32_t block) const;
    bool IsFactoryBad(uint32_t block) const { return m_blocks.at(block).factory_bad; }
    bool SameContents(const NandChip& other) const;

    // From the bus. The operations answer whether they worked.

    void Load(PageNumber at, bool otp, Bytes to) const;
    bool Program(PageNumber at, bool otp, ConstBytes bytes);
    bool Erase(uint32_t block);
    // Counts the command.
    bool AnswersWrongId();

    ChipFaults faults;
    // What a sound job does not do, unless its scheme means to.
    std::set<PageNumber> programmed_while_bad;
    std::set<PageNumber> programmed_twice;
    uint64_t programs = 0;

private:
    struct Block {
        bool factory_bad = false;
        bool zeroed = false;
        std::vector<SharedPage> pages;  // a null page is erased
    };

    void CopyCells(PageNumber at, Bytes to) const;
    ConstBytes StoredPage(PageNumber at) const;
    void Store(PageNumber at, ConstBytes bytes);

    ChipModel m_model;
    std::shared_ptr<PagePool> m_pool;
    std::vector<uint8_t> m_blank_page;
    std::vector<Block> m_blocks;
    std::map<PageNumber, std::vector<uint8_t>> m_otp;
    std::vector<NandDie> m_dies;
    uint32_t m_id_reads = 0;
};

}  // namespace sim
