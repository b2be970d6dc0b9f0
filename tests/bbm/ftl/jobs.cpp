// The job table of the XSR and GBBM schemes and of HIFFS.
#include "bbm/ecc/Hamming.h"
#include "tests/bbm/ftl/XsrSupport.h"
#include "tests/support/SchemeJobs.h"

namespace test {
namespace {

using namespace pcb;
using Pages = std::vector<ByteVector>;

// XSR and GBBM: where things go, worked out by hand for the bad blocks of JobOf

template <uint32_t Scheme, const Geometry& Device>
Job JobOf() {
    // Socket 1 has no bad blocks. Socket 2 has one in the locked part, one in the unlocked part
    // and two where control blocks would go. Socket 3 has the blocks on both sides of the border
    // at 10, the last user block 19, and three inside the RBA. The places in PlacesOf depend on
    // these lists, so the two must change together.
    Job job = XsrJob(Scheme, Device, {{}, {3, 12, 21, 31}, {9, 10, 19, 23, 25, 29}});
    // This layout has a page address in the first spare word.
    if (Scheme == kUpcb && Device.main_bytes == 1024) job.settings["BB: mark position"] = 6;
    return job;
}

// The expected layout of one socket. The four numbers are chip blocks, the maps are the hex
// entries after the signature, and moved leads from an image block to the chip block that holds it
// instead.
struct Places {
    uint32_t socket;
    uint8_t first_upcb, second_upcb, first_lpcb, second_lpcb;
    std::string unlocked_map, locked_map;
    std::map<uint32_t, uint32_t> moved;
};

bool HasThreeSpecials(uint32_t scheme) {
    return scheme == kGbbm2 || scheme == kUpcb;
}

std::vector<Places> PlacesOf(uint32_t scheme) {
    // Replacements for unlocked blocks go up from the bottom of the RBA and those for locked
    // blocks go down from the top, both passing over bad blocks. On socket 3 block 10 gets 22 and
    // block 19 gets 24, because 23 is bad; as RBA offsets these are 2 and 4. The locked header
    // names its own block as partner, hence the equal pair.
    if (HasThreeSpecials(scheme)) {
        return {{1, 20, 21, 31, 31, "", "", {}},
                {2, 20, 22, 30, 30, "0C 00 03 00", "03 00 09 00", {{3, 29}, {12, 23}}},
                {3, 20, 21, 31, 31, "0A 00 02 00 13 00 04 00", "09 00 0A 00", {{9, 30}, {10, 22}, {19, 24}}}};
    }
    std::vector<Places> places{
        {1, 22, 23, 31, 30, "", "", {}},
        {2, 23, 24, 30, 29, "0C 00 05 00", "03 00 08 00", {{3, 28}, {12, 25}}},
        {3, 22, 24, 31, 30, "0A 00 06 00 13 00 07 00", "09 00 08 00", {{9, 28}, {10, 26}, {19, 27}}}};
    if (scheme == kAdi) {  // block 3 is skipped, not replaced
        places[1].locked_map = "";
        // Boot code occupies blocks 0, 1, 2 and 4, so the skipped block needs no map entry.
        places[1].moved[3] = 4;
    }
    return places;
}

// What the chips must hold
class Expectation {
public:
    // Keeps a reference, so the programmer must outlive the expectation.
    explicit Expectation(Programmer& programmer)
        : m_programmer(programmer),
          m_shape(programmer.Shape()),
          m_scheme(programmer.host.settings.at(kSchemeSetting)) {}

    // All good blocks; those that are not named must be erased.
    void Check(const Places& at) {
        // Collects the expected pages by chip block: control blocks first, then the 20 user blocks
        // at their places. Blocks and pages that nobody filled in are expected to be erased.
        std::map<uint32_t, Pages> blocks =
            m_shape.main_bytes == 2048 ? LargeControlBlocks(at) : SmallControlBlocks(at);
        for (uint32_t logical = 0; logical < 20; ++logical) {
            // The boot area spans eight blocks but the job has boot code for four. Image blocks 4
            // to 7 are therefore expected nowhere.
            if (m_scheme == kAdi && logical >= 4 && logical < 8) continue;
            Pages& pages = blocks[at.moved.contains(logical) ? at.moved.at(logical) : logical];
            for (uint32_t page = 0; page < m_shape.pages_per_block; ++page)
                pages.push_back(Image(logical, page));
        }
        const sim::NandChip& chip = m_programmer.Chip(at.socket);
        for (uint32_t block = 0; block < m_shape.blocks; ++block) {
            // Factory-bad blocks are passed over unless the expectation puts data there, which
            // must then show up as a mismatch. This test has to come before blocks[block], which
            // would create the entry.
            if (chip.IsFactoryBad(block) && !blocks.contains(block)) continue;
            blocks[block].resize(m_shape.pages_per_block, Erased());
            for (uint32_t page = 0; page < m_shape.pages_per_block; ++page) {
                EXPECT_TRUE(chip.Page(block, page) == blocks[block][page])
                    << "socket " << at.socket << ", block " << block << ", page " << page;
            }
        }
    }

private:
    // Half of a 2048-byte page: two sectors and their two 16-byte spare chunks. They are kept
    // apart because a page stores the sectors of both halves before the chunks.
    struct Half {
        ByteVector sectors;
        ByteVector chunks;
    };

    ByteVector Image(uint32_t block, uint32_t page) { return ImagePage(m_programmer, block, page); }
    ByteVector Erased() const { return Filled(m_shape.PageBytes()); }
    // Expected bytes are written in logical order. A 16-bit chip holds each pair swapped unless
    // the board sends the low byte first.
    ByteVector OnBus(const ByteVector& bytes) const {
        return m_shape.bus_width == 16 && !m_programmer.host.low_byte_first ? PairsSwapped(bytes) : bytes;
    }
    bool IsGbbm22() const { return m_scheme == kAmax || m_scheme == kSmd; }

    ByteVector Partitions() const {
        return Padded(std::string("58 53 52 50 41 52 54 49 ") +
                      (m_scheme == kAdi ? "00 00 01 00" : "00 10 01 00") +
                      " 02 00 00 00  03 00 00 00 22 00 00 00 00 00 00 00 0A 00 00 00"
                      "              04 03 02 01 01 00 00 00 0A 00 00 00 09 00 00 00");
    }

    // Large pages

    Half Twice(const ByteVector& sector, const ByteVector& coded) const {
        // The order of the next steps counts. The kPia and kAdi codes go in before the swap and
        // are swapped with the chunk; the GBBM 2.2 code is computed over the bytes in bus order
        // and goes in afterwards, unswapped. The other schemes keep 0xFF there.
        ByteVector chunk = Padded("FF FF FF FF FF FE", 16);
        if (m_scheme == kPia) std::ranges::copy(ecc::GetECC_PIA(coded), &chunk[8]);
        if (m_scheme == kAdi) std::ranges::copy(ecc::GetECC_ADI(sector), &chunk[8]);
        chunk = OnBus(chunk);
        if (IsGbbm22()) std::ranges::copy(ecc::EccGen3(OnBus(sector), true), &chunk[8]);
        return {OnBus(Join({sector, sector})), Join({chunk, chunk})};
    }
    Half Twice(const ByteVector& sector) const { return Twice(sector, sector); }

    Half ImageHalf(uint32_t block) {
        // The second half of the page has its spare bytes at 2048 + 32 = 2080.
        return {BytesAt(Image(block, 0), 1024, 1024), BytesAt(Image(block, 0), 2080, 32)};
    }

    Pages LargeBlock(const ByteVector& header, const Half& companion, const std::string& entries) const {
        const auto page = [](const Half& a, const Half& b) {
            return Join({a.sectors, b.sectors, a.chunks, b.chunks});
        };
        const ByteVector map = MapSector(entries);
        // The empty continuation sectors are passed along with the first map because kPia stores
        // the first map's code for them too.
        return {page(Twice(header), companion), page(Twice(map), Twice(MapSector(""), map))};
    }

    std::map<uint32_t, Pages> LargeControlBlocks(const Places& at) {
        std::optional<Half> first;
        std::optional<Half> second;
        // Having a value in second also decides that a second unlocked block is written at all. On
        // a 16-bit bus both stay empty, and the first block gets an erased companion half.
        if (IsGbbm22() && m_shape.bus_width == 8)
            first = second =
                Twice(Join({Hex("44 33 22 11 F8 01 00 00"), Filled(252, 0x31), Padded("32 33", 252)}));
        if (m_scheme == kUpcb) {
            first = ImageHalf(20);
            second = ImageHalf(21);
        }
        std::map<uint32_t, Pages> blocks;
        blocks[at.first_upcb] = LargeBlock(UnlockedHeader(at.second_upcb),
                                           first.value_or(Half{Filled(1024), Filled(32)}), at.unlocked_map);
        if (second)
            blocks[at.second_upcb] = LargeBlock(UnlockedHeader(at.first_upcb), *second, at.unlocked_map);
        // There is no entry for second_lpcb, so Check expects that block to be erased unless
        // something else was moved there.
        blocks[at.first_lpcb] =
            LargeBlock(LockedHeader(at.second_lpcb),
                       HasThreeSpecials(m_scheme) ? ImageHalf(22) : Twice(Partitions()), at.locked_map);
        return blocks;
    }

    // Pages of 512 words

    // `lead` is what precedes the check code in the spare area; null for no spare area.
    ByteVector SmallPage(const ByteVector& sector, const char* lead) const {
        ByteVector page = Join({sector, Filled(m_shape.main_bytes - 512)});
        if (lead != nullptr && (m_shape.bus_width == 8 || m_scheme == kUpcb)) {
            const auto code = ecc::EccGen3(sector, false);
            // The code follows the lead directly, so the length of the lead sets its position:
            // spare byte 6 after six bytes, 3 after the three of the locked map.
            page = Join({page, Hex(lead), {code[0], code[1], code[2], 0, 0}});
        }
        page.resize(m_shape.PageBytes(), kErased);
        return OnBus(page);
    }

    ByteVector WidePage(const ByteVector& sector) const {
        const ByteVector chunk = Padded("FF FF FF FF FF FE", 16);
        return OnBus(Join({sector, sector, chunk, chunk}));
    }

    std::map<uint32_t, Pages> SmallControlBlocks(const Places& at) {
        const ByteVector upch = UnlockedHeader(at.second_upcb);
        const ByteVector lpch = LockedHeader(at.second_lpcb);
        const ByteVector umap = MapSector(at.unlocked_map);
        const ByteVector lmap = MapSector(at.locked_map);
        const bool three = HasThreeSpecials(m_scheme);
        if (m_shape.bus_width == 16 && !three) {
            // Headers and maps are stored once per page in two sectors, and the maps twice over in
            // pages 2 and 3.
            return {
                {at.first_upcb, {WidePage(upch), Erased(), WidePage(umap), WidePage(umap)}},
                {at.first_lpcb, {WidePage(lpch), WidePage(Partitions()), WidePage(lmap), WidePage(lmap)}}};
        }
        // The addresses are 20 * 6, 31 * 6 and 20 * 6 + 2.
        const ByteVector u0 = SmallPage(upch, "78 00 00 FE FF FF");
        // 31 * 6 = 186 = 0xBA is the same for every socket, even where the header had to move to
        // block 30. The unlocked address likewise stays at 20 * 6 = 120 = 0x78.
        const ByteVector l0 = SmallPage(lpch, "BA 00 00 FE FF FF");
        const ByteVector u4 = SmallPage(umap, "7A 00 00 FE FF FF");
        const ByteVector l4 = SmallPage(lmap, "FE FF FF");
        const ByteVector l2 = SmallPage(Partitions(), nullptr);
        // Headers, middle pages and maps come in pairs. With three specials the middle pages of
        // the locked block are pages 2 and 3 of image block 22, otherwise two copies of the
        // partitions.
        return {{at.first_upcb, {u0, u0, Erased(), Erased(), u4, u4}},
                {at.first_lpcb, {l0, l0, three ? Image(22, 2) : l2, three ? Image(22, 3) : l2, l4, l4}}};
    }

    Programmer& m_programmer;
    Geometry m_shape;
    uint32_t m_scheme;
};

void CheckXsr(Programmer& programmer) {
    for (const Places& places : PlacesOf(programmer.host.settings.at(kSchemeSetting)))
        Expectation(programmer).Check(places);
}

Job LowByteFirstJob() {
    Job job = JobOf<kSmd, kLarge16>();
    // With this flag OnBus swaps nothing, although the device is 16 bits wide.
    job.board.low_byte_first = true;
    return job;
}

// HIFFS: 16 blocks, of which 11 to 15 are reserved

template <const Geometry& Device>
Job HiffsJob() {
    return SchemeJob(0xD6, Device, 11, {{}, {2, 7, 14}, {5, 11, 15}});
}

// The two copies differ in the copy byte and therefore by one in the sum. The sum is the 32-bit
// total of the 127 words before it, low byte first. For socket 1, copy 1: 0x5DB3C70E + 1 + 5 *
// 0x01000000 - 11 for the slots - 115 for the erased words = 0x62B3C691.
void CheckHiffsMaps(Programmer& programmer, uint32_t socket, uint32_t lower, const char* slots,
                    const char* sum_of_copy_1, const char* sum_of_copy_0) {
    const auto page = [&](uint8_t copy, const char* sum) {
        // 4 + 1 + 7 + 480 + 16 = 508 bytes precede the sum, and the rest of the page is erased.
        return Join({Hex("0E C7 B3 5D"),
                     {copy},
                     Filled(7, 0),
                     Padded(slots, 480),
                     Filled(16, 0),
                     Padded(sum, programmer.Shape().PageBytes() - 508)});
    };
    EXPECT_EQ(programmer.Chip(socket).Page(lower, 0), page(1, sum_of_copy_1));
    EXPECT_EQ(programmer.Chip(socket).Page(lower + 1, 0), page(0, sum_of_copy_0));
}

void CheckHiffs(Programmer& programmer) {
    CheckHiffsMaps(programmer, 1, 11, "FC FF FF 00 FC FF FF 00 FF FF FF 00 FF FF FF 00 FF FF FF 00",
                   "91 C6 B3 62", "90 C6 B3 62");
    // The slots stand for blocks 11 to 15 in turn: two map copies, block 13 replacing 7, bad block
    // 14, and block 15 replacing 2.
    CheckHiffsMaps(programmer, 2, 11, "FC FF FF 00 FC FF FF 00 07 00 00 00 F9 FF FF 00 02 00 00 00",
                   "96 C6 B3 60", "95 C6 B3 60");
    // Block 11 is bad here, so the maps move up to 12 and 13.
    CheckHiffsMaps(programmer, 3, 12, "F9 FF FF 00 FC FF FF 00 FC FF FF 00 05 00 00 00 F9 FF FF 00",
                   "8B C6 B3 61", "8A C6 B3 61");
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 1, 15, 3, 4, 5, 6, 13, 8, 9, 10}));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {0, 1, 2, 3, 4, 14, 6, 7, 8, 9, 10}));
}

constexpr Geometry kHiffs16 = With16Bits(kLargePages);

// CheckXsr reads the scheme from the job's own settings, so the rows can share it whatever their
// scheme and device.
const JobTable table{
    {"Gbbm22Amax_Large8", JobOf<kAmax, kLarge8>, CheckXsr},
    {"Gbbm22Amax_Large16", JobOf<kAmax, kLarge16>, CheckXsr},
    {"Gbbm22Amax_Small8", JobOf<kAmax, kSmall8>, CheckXsr},
    {"Gbbm22Smd_Wide16", JobOf<kSmd, kWide16>, CheckXsr},
    {"Gbbm22Smd_LowByteFirst", LowByteFirstJob, CheckXsr},
    {"GbbmPia_Large16", JobOf<kPia, kLarge16>, CheckXsr},
    {"GbbmPia_Large8", JobOf<kPia, kLarge8>, CheckXsr},
    {"AdiXsr_Large16", JobOf<kAdi, kLarge16>, CheckXsr},
    {"AdiXsr_Small8", JobOf<kAdi, kSmall8>, CheckXsr},
    {"Gbbm2_Large16", JobOf<kGbbm2, kLarge16>, CheckXsr},
    {"Gbbm2_Small8", JobOf<kGbbm2, kSmall8>, CheckXsr},
    {"Gbbm2_Wide16", JobOf<kGbbm2, kWide16>, CheckXsr},
    {"Gbbm2Upcb_Large8", JobOf<kUpcb, kLarge8>, CheckXsr},
    {"Gbbm2Upcb_Large16", JobOf<kUpcb, kLarge16>, CheckXsr},
    {"Gbbm2Upcb_Wide16", JobOf<kUpcb, kWide16>, CheckXsr},
    {"Hiffs_Small8", HiffsJob<kSmallPages>, CheckHiffs},
    {"Hiffs_Large16", HiffsJob<kHiffs16>, CheckHiffs},
};

}  // namespace
}  // namespace test
