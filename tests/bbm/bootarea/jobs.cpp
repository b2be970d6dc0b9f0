// The job table of the schemes that replace bad blocks and list them in a table.
#include "bbm/ecc/Bch.h"
#include "tests/bbm/bootarea/ReplacementJobs.h"
#include "tests/support/SchemeJobs.h"

namespace test::replacement {
namespace {

// The 'N','R' tables: a pool of four at the top of 304 blocks, five of which are programmed.

constexpr Geometry kRelocDevice{.blocks = 304, .pages_per_block = 2, .max_bad_blocks = 4, .image_blocks = 5};

template <uint32_t Scheme, uint32_t Bits>
Job TableJob() {
    Job job = RelocJob(Scheme, Bits == 16 ? With16Bits(kRelocDevice) : kRelocDevice, 4,
                       {{}, {2, 4}, {1, 3, 303}, {258, 300}});
    job.settings["Spare area"] = 4;
    return job;
}

Job AtmelSwappedJob() {
    Job job = TableJob<kAtmelEcc, 16>();
    job.settings["ECC Byte Swap Enable"] = 7;
    return job;
}

bool Is16Bits(Programmer& programmer) {
    return programmer.Shape().bus_width == 16;
}

ByteVector InBusOrder(Programmer& programmer, ConstBytes bytes) {
    const ByteVector copy(bytes.begin(), bytes.end());
    return Is16Bits(programmer) ? PairsSwapped(copy) : copy;
}

// Gives a table page the spare area that it should have.
using Spare = ByteVector (*)(Programmer& programmer, ByteVector page);

void ExpectTable(Programmer& programmer, uint32_t socket, const char* table, Spare with_spare) {
    const ByteVector area = InBusOrder(programmer, Patched(Filled(20), 0, Hex(table)));
    EXPECT_EQ(programmer.Chip(socket).Page(0, 1),
              with_spare(programmer, Patched(ImagePage(programmer, 0, 1), 0, area)))
        << "socket " << socket;
    EXPECT_TRUE(HoldsBlock(programmer, socket, 0, 0, {1}));
}

template <Spare WithSpare>
void CheckTables(Programmer& programmer) {
    ExpectTable(programmer, 1, "4E 52 00 00", WithSpare);
    ExpectTable(programmer, 2, "4E 52 02 00  02 00 2F 01  04 00 2E 01", WithSpare);
    ExpectTable(programmer, 3, "4E 52 03 00  01 00 2E 01  03 00 2D 01  2F 01 FF FF", WithSpare);
    ExpectTable(programmer, 4, "4E 52 02 00  02 01 2F 01  2C 01 FF FF", WithSpare);
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {1, 303, 3, 302}, 1));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {302, 2, 301, 4}, 1));
    EXPECT_EQ(WrittenBlocks(programmer, 4), (Blocks{0, 1, 2, 3, 4}));
}

ByteVector MonahansCodes(Programmer& programmer, ByteVector page) {
    for (uint32_t k = 0; k < 4; ++k) {
        const auto code = ecc::ECC_Monahans_6BYTE(InBusOrder(programmer, BytesAt(page, 512 * k, 512)), 1);
        page = Patched(page, 2088 + 6 * k, InBusOrder(programmer, code));
    }
    return page;
}

template <bool Exchanged>
ByteVector AtmelCodes(Programmer& /*programmer*/, ByteVector page) {
    ByteVector codes;
    for (uint32_t half = 0; half < 8; ++half) {
        const auto code = ecc::Compute256(PairsSwapped(BytesAt(page, 256 * half, 256)));
        codes.insert(codes.end(), code.begin(), code.end());
    }
    return Patched(page, 2088, Exchanged ? PairsSwapped(codes) : codes);
}

ByteVector RoomForChipCodes(Programmer& /*programmer*/, ByteVector page) {
    for (const uint32_t offset : {8, 24, 40, 56}) page = Patched(page, 2048 + offset, Filled(8));
    return page;
}

ByteVector BootRomParity(Programmer& programmer, ByteVector page) {
    const auto parity = ecc::CalBootRomEcc(BytesAt(page, 0, 2080));
    for (uint32_t j = 0; j < 15; ++j) {
        page[2080 + 2 * j] = parity[(Is16Bits(programmer) ? 28 : 29) - 2 * j];
        page[2081 + 2 * j] = parity[(Is16Bits(programmer) ? 29 : 28) - 2 * j];
    }
    return page;
}

Job BootRomUpwardJob() {
    Job job = TableJob<kBootRom, 16>();
    job.settings.insert({{"Reserved block direction", 0}, {"RBA area: Start block", 300}});
    return job;
}

void CheckBootRomUpward(Programmer& programmer) {
    ExpectTable(programmer, 3, "4E 52 03 00  01 00 2C 01  03 00 2D 01  2F 01 FF FF", BootRomParity);
    ExpectTable(programmer, 4, "4E 52 02 00  02 01 2D 01  2C 01 FF FF", BootRomParity);
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {1, 300, 3, 301}, 1));
}

// File System style: the RBA is 300 to 303.

template <uint32_t Bits>
Job FileSystemJob() {
    constexpr Geometry kDevice{.blocks = 304,
                               .pages_per_block = 4,
                               .main_bytes = 512,
                               .spare_bytes = 16,
                               .bus_width = Bits,
                               .max_bad_blocks = 4,
                               .image_blocks = 5};
    return SchemeJob(kFileSystem, kDevice, 5, {{}, {2, 302}, {1, 4, 300}});
}

void CheckFileSystem(Programmer& programmer) {
    const auto map_page = [&](const char* entries) {
        const ByteVector page = Patched(ImagePage(programmer, 0, 0), 8, Filled(520));
        return Patched(page, 8, InBusOrder(programmer, Hex(entries)));
    };
    EXPECT_EQ(programmer.Chip(1).Page(0, 0), map_page(""));
    EXPECT_EQ(programmer.Chip(2).Page(0, 0), map_page("02 00 2C 01  2E 01 2D 01"));
    EXPECT_EQ(programmer.Chip(3).Page(0, 0), map_page("01 00 2D 01  04 00 2E 01  2C 01 2F 01"));
    EXPECT_TRUE(HoldsBlock(programmer, 3, 0, 0, {0}));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {301, 2, 3, 302}, 1));
    EXPECT_EQ(WrittenBlocks(programmer, 2), (Blocks{0, 1, 3, 4, 300}));
}

// Windows CE style: enough blocks to fill a table page, and a reserve that leaves five of them for data.

Job WindowsCeJob() {
    constexpr Geometry kDevice{.blocks = 260,
                               .pages_per_block = 4,
                               .main_bytes = 512,
                               .spare_bytes = 16,
                               .bus_width = 16,
                               .max_bad_blocks = 254};
    Job job = SchemeJob(kWindowsCe, kDevice, 6, {{}, {1, 3, 257}, {259}, {254, 255}});
    std::ranges::copy(Hex("A6 A7 A8 A9 AA AB"), PageIn(job.image, kDevice, 0).begin() + 518);
    return job;
}

void ExpectShiftedBlock(Programmer& programmer, uint32_t socket, uint32_t physical, uint32_t logical) {
    for (uint32_t page = 0; page < 4; ++page) {
        EXPECT_EQ(programmer.Chip(socket).Page(physical, page), ImagePage(programmer, logical, page + 1))
            << "block " << physical << ", page " << page;
    }
}

void CheckWindowsCe(Programmer& programmer) {
    const auto expect_table = [&](uint32_t socket, uint32_t block, const char* count, ByteVector first,
                                  const char* second) {
        SCOPED_TRACE(socket);
        first = Patched(first, 518, Hex("A6 A7 A8 A9 AA AB"));
        first = Patched(first, 520, ecc::make_ecc_512(BytesAt(first, 0, 512)));
        const sim::NandChip& chip = programmer.Chip(socket);
        EXPECT_EQ(chip.Page(block, 0), ImagePage(programmer, 0, 0));
        EXPECT_EQ(chip.Page(block, 1), Patched(first, 0, Hex(count)));
        EXPECT_EQ(chip.Page(block, 2), Patched(Filled(528), 0, Hex(second)));
        EXPECT_EQ(chip.Page(block, 3), Filled(528));
    };
    const ByteVector blank = Filled(528);
    expect_table(1, 259, "00 00", blank, "");
    expect_table(2, 259, "04 00", Patched(blank, 4, Hex("02 01 FF FF 00 01")), "FF FF FF FF FF 00");
    expect_table(3, 258, "02 00", blank, "FF FF FF FF FF FF FF FF 01 01");
    expect_table(4, 259, "02 00", Patched(blank, 510, Hex("02 01")), "01 01");

    const Blocks places{0, 258, 2, 256, 4};
    for (uint32_t logical = 0; logical < 5; ++logical)
        ExpectShiftedBlock(programmer, 2, places[logical], logical);
    EXPECT_EQ(WrittenBlocks(programmer, 3), (Blocks{0, 1, 2, 3, 4, 258}));
}

// Motorola: data in 0 to 3, the pool from 4, the tables from 12 down.

template <uint32_t Bits>
Job MotorolaJob() {
    constexpr Geometry kDevice{.blocks = 13, .pages_per_block = 2, .bus_width = Bits, .max_bad_blocks = 4};
    return SchemeJob(kMotorola, kDevice, 4, {{}, {1, 3, 4}, {2, 10, 12}});
}

void ExpectMotorolaTables(Programmer& programmer, uint32_t socket, const Blocks& blocks, const char* bbt,
                          const char* bbm) {
    const std::array<std::string, 5> markers{"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
    for (uint32_t t = 0; t < 5; ++t) {
        ByteVector page = Patched(Filled(2112), 0, Hex(t < 3 ? bbt : bbm));
        page = Patched(page, 2088, Filled(12, 0));
        page = InBusOrder(programmer, Patched(page, 2088, ecc::ECC_Hamming_3BYTE(BytesAt(page, 0, 512), 1)));
        page[2049] = 0;
        std::ranges::copy(markers[t], page.end() - 4);
        EXPECT_EQ(programmer.Chip(socket).Page(blocks[t], 0), page)
            << "socket " << socket << ", " << markers[t];
        EXPECT_EQ(programmer.Chip(socket).Page(blocks[t], 1), Filled(2112));
    }
}

void CheckMotorola(Programmer& programmer) {
    ExpectMotorolaTables(programmer, 1, {12, 11, 10, 9, 8}, "", "");
    ExpectMotorolaTables(programmer, 2, {12, 11, 10, 9, 8}, "33 FC", "FF FF 01 00 FF FF 02 00");
    ExpectMotorolaTables(programmer, 3, {11, 9, 8, 7, 6}, "CF FF CF FC", "FF FF FF FF 00 00");
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 5, 2, 6}));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {0, 1, 4, 3}));
}

// Lexmark: a pool of four at the top of 304 blocks, two of which are programmed.

Job LexmarkJobOn(Geometry device) {
    device.blocks = 304;
    device.max_bad_blocks = 5;
    device.image_blocks = 2;
    return LexmarkJob(device, 4, {{}, {1, 258}, {1, 303}});
}

Job LexmarkSmallJob() {
    return LexmarkJobOn({.pages_per_block = 32, .main_bytes = 512, .spare_bytes = 16});
}

Job LexmarkLargeJob() {
    return LexmarkJobOn({.bus_width = 16});
}

ByteVector WithLexmarkCodes(Programmer& programmer, ByteVector page, uint32_t offset) {
    ByteVector sector = BytesAt(page, offset, 512);
    for (auto word = sector.begin(); word != sector.end(); word += 4) std::reverse(word, word + 4);
    const auto [word, crc] = ecc::GenerateECCandCRC_512(sector);
    ByteVector spare{0, crc, crc, crc};
    for (uint32_t byte = 0; byte < 12; ++byte) spare.push_back(word >> 8 * (byte % 4));
    return Patched(page, programmer.Shape().main_bytes + offset / 32, spare);
}

void CheckLexmark(Programmer& programmer) {
    const bool small = programmer.Shape().main_bytes == 512;
    ByteVector header = ImagePage(programmer, 0, 0);
    header = Patched(header, 68, Hex("EC DA 00 00"));
    header = Patched(header, 72, Hex(small ? "00 40 00 00  00 00 4C 00" : "00 00 01 00  00 00 30 01"));
    header = Patched(header, 104, Hex(small ? "05 00 00 00  00 3C 00 00" : "05 00 00 00  00 FC 01 00"));
    header = Patched(header, 132, Hex(small ? "00 02 00 00" : "00 08 00 00"));

    const auto [page, offset] = LexmarkTableOf(programmer.Shape());
    const std::array entries{"", "2F 01 01 00  2E 01 02 01", "2F 01 01 00  2E 01 2F 01"};
    const Blocks second_block{1, 303, 302};
    for (const uint32_t socket : {1, 2, 3}) {
        const ByteVector list = Patched(ImagePage(programmer, 0, page), offset, Hex(entries[socket - 1]));
        EXPECT_EQ(programmer.Chip(socket).Page(0, 0), WithLexmarkCodes(programmer, header, 0));
        EXPECT_EQ(programmer.Chip(socket).Page(0, page), WithLexmarkCodes(programmer, list, offset));
        EXPECT_TRUE(HoldsBlock(programmer, socket, 0, 0, {0, page}));
        EXPECT_TRUE(HoldsBlock(programmer, socket, second_block[socket - 1], 1));
    }
}

constexpr const char* kLexmarkEntries = "each socket's replacements are written over a page of block 0";

const JobTable table{
    {"Monahans", TableJob<kMonahans, 8>, CheckTables<MonahansCodes>},
    {"Monahans_16", TableJob<kMonahans, 16>, CheckTables<MonahansCodes>},
    {"MonahansAtmel", TableJob<kAtmelEcc, 8>, CheckTables<AtmelCodes<false>>},
    {"MonahansAtmel_16", TableJob<kAtmelEcc, 16>, CheckTables<AtmelCodes<true>>},
    {"MonahansAtmel_16_ByteSwap", AtmelSwappedJob, CheckTables<AtmelCodes<false>>},
    {"MonahansInternal", TableJob<kInternalEcc, 8>, CheckTables<RoomForChipCodes>},
    {"MonahansInternalV2", TableJob<kInternalEccV2, 16>, CheckTables<MonahansCodes>},
    {"BootRom", TableJob<kBootRom, 8>, CheckTables<BootRomParity>},
    {"BootRom_16_Upward", BootRomUpwardJob, CheckBootRomUpward},
    {"FileSystemStyle", FileSystemJob<8>, CheckFileSystem},
    {"FileSystemStyle_16", FileSystemJob<16>, CheckFileSystem},
    {"WindowsCe", WindowsCeJob, CheckWindowsCe},
    {"Motorola", MotorolaJob<8>, CheckMotorola},
    {"Motorola_16", MotorolaJob<16>, CheckMotorola},
    {.name = "Lexmark_SmallPages",
     .make = LexmarkSmallJob,
     .check = CheckLexmark,
     .reads_own_pages = kLexmarkEntries},
    {.name = "Lexmark_LargePages_16",
     .make = LexmarkLargeJob,
     .check = CheckLexmark,
     .reads_own_pages = kLexmarkEntries},
};

}  // namespace
}  // namespace test::replacement
