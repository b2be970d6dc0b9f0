// The job table of the schemes for NAND controllers' tables and boot structures.
#include "tests/bbm/bootarea/jobs_nfc.h"

#include "bbm/ecc/Bch.h"
#include "bbm/ecc/ReedSolomon.h"
#include "tests/support/SchemeJobs.h"

namespace test::nfc_jobs {

void Put(Bytes to, size_t offset, ConstBytes bytes) {
    if (offset + bytes.size() > to.size()) throw std::out_of_range("Put");
    std::ranges::copy(bytes, to.begin() + offset);
}

void PutHex(Bytes to, size_t offset, std::string_view hex) {
    Put(to, offset, Hex(hex));
}

void PutWord(Bytes to, size_t offset, uint32_t little_endian) {
    for (size_t k = 0; k < 4; ++k) to[offset + k] = little_endian >> 8 * k;
}

void MarkSpareByte(Programmer& programmer, uint32_t block, uint32_t byte) {
    const Geometry device = programmer.Shape();
    for (uint32_t page = 0; page < device.pages_per_block; ++page)
        programmer.Chip(1).SetByte({block, page}, device.main_bytes + byte, 0);
}

namespace {

// Only the first blocks of a large device's image are filled in.
Job SmallImageJob(uint32_t scheme, const Geometry& device, const BadBlocks& bad) {
    return SchemeJob(scheme, device, std::min(device.blocks, 16U), bad);
}

// Sixteen unused entries with block 0; `gap` is what lies between the first two sectors.
Bytes EmptyStructure(Job& job, const Geometry& device, uint32_t gap) {
    const Bytes page = PageIn(job.image, device, device.blocks - 4);
    PutHex(page, 0, "B1 B1 0D 40");
    for (uint32_t j = 0; j < 16; ++j)
        PutHex(page, 100 + 48 * j + (j < 9 ? 0 : gap), "FF 00 00 00 00 00 00 00");
    return page;
}

}  // namespace

Job Imx35Job(const BadBlocks& bad, const Geometry& device) {
    Job job = SmallImageJob(0xDC, device, bad);
    SetQmpPartitions(job, {{0, 3, 2}, {5, 8, 2}, {device.blocks - 4, device.blocks - 1, 2}});
    return job;
}

Job ImageTableJob(const BadBlocks& bad, const Geometry& device) {
    Job job = SmallImageJob(0xAD, device, bad);
    SetQmpPartitions(job, {{0, 3, 2}, {device.blocks - 2, device.blocks - 1, 2}});
    PutHex(PageIn(job.image, device, device.blocks - 1), 0, kMain);
    return job;
}

Job LinBbtJob(const BadBlocks& bad, const Geometry& device) {
    Job job = SmallImageJob(0xA0, device, bad);
    SetQmpPartitions(job, {{0, 3, 2}, {8, 15, 2}});
    return job;
}

Job Mx31Job(const BadBlocks& bad, const Geometry& device) {
    Job job = SmallImageJob(0x86, device, bad);
    const Bytes structure = EmptyStructure(job, device, 16);
    PutHex(structure, 100, "01 00 00 00 01");
    PutHex(structure, 148, "FF 00 00 00 02");  // unused, so its block stays
    PutHex(structure, 484, "FF FF FF FF 02");  // not the kind of an unused entry
    PutHex(structure, 548, "03 00 00 00 02");
    PutHex(structure, 836, "04");
    PutWord(structure, 840, device.blocks - 1);
    return job;
}

Job Mx51Job(const BadBlocks& bad, const Geometry& device) {
    Job job = SmallImageJob(0xB1, device, bad);
    const Bytes structure = EmptyStructure(job, device, 26);
    PutHex(structure, 100, "01 00 00 00 01");
    PutHex(structure, 558, "02 00 00 00 02");
    PutHex(PageIn(job.image, device, 2), 0, "42 41 44 54");
    return job;
}

Job Imx51Job(const BadBlocks& bad, const PartitionSettings& partition, const Geometry& device) {
    Job job = SmallImageJob(0xC5, device, bad);
    const uint32_t block_bytes = device.pages_per_block * device.main_bytes;
    job.settings["SMP Partition Number"] = 1;
    job.settings["SMP Partition 1 Start"] = partition.start * block_bytes;
    job.settings["SMP Partition 1 End"] = (partition.end + 1) * block_bytes - 1;
    job.settings["SMP Partition 1 Length"] = partition.length * block_bytes;
    return job;
}

ByteVector Imx35Page(const Geometry& device, std::string_view table, std::string_view signature) {
    ByteVector page = Filled(device.PageBytes());
    PutHex(page, 0, table);
    PutHex(page, 512, signature);
    if (device.bus_width == 16) page = PairsSwapped(page);
    Put(page, 519, ecc::NfcRs9Ecc(BytesAt(page, 0, 528)));
    return page;
}

namespace {

// 0xE3

template <uint32_t BusWidth>
Job SgJob() {
    Geometry device = kSgDevice;
    device.bus_width = BusWidth;
    device.main_bytes *= BusWidth / 8;
    device.spare_bytes *= BusWidth / 8;
    return SchemeJob(0xE3, device, 10, {{}, {1, 9}, {2, 3, 8}});
}

void ExpectSgCopy(Programmer& programmer, uint32_t socket, uint32_t block, uint32_t copy, uint32_t count,
                  std::string_view map) {
    const Geometry device = programmer.Shape();
    std::array pages{Filled(device.PageBytes()), Filled(device.PageBytes())};
    Put(pages[0], 0, Filled(64, 0));
    PutHex(pages[0], 0, "42 42 54 00 00 00 00 00 00 00 00 00 00 02 00 00");
    pages[0][8] = copy;
    pages[0][16] = count;
    PutHex(pages[1], 0, map);
    for (uint32_t n = 0; n < 2; ++n) {
        Put(pages[n], device.main_bytes, Filled(16, 0));  // the code of a blank chunk is 0
        const uint16_t code = ecc::NAND_m_Ecc1Calculate(BytesAt(pages[n], 0, 256));
        pages[n][device.main_bytes] = code;
        pages[n][device.main_bytes + 1] = code >> 8;
        EXPECT_EQ(programmer.Chip(socket).Page(block, n), pages[n]) << socket << " " << block << " " << n;
    }
    EXPECT_TRUE(HoldsBlock(programmer, socket, block, 9 - copy, {0, 1}));
}

void CheckSg(Programmer& programmer) {
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 2, 3, 4, 8, 9}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 2, 3, 4, 5}));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {0, 1, 4, 5, 6}));
    ExpectSgCopy(programmer, 1, 9, 0, 0, "FF FF FA");
    ExpectSgCopy(programmer, 1, 8, 1, 0, "FF FF FA");
    ExpectSgCopy(programmer, 2, 8, 0, 2, "F3 FF FA");
    ExpectSgCopy(programmer, 2, 7, 1, 2, "F3 FF FA");
    ExpectSgCopy(programmer, 3, 9, 0, 3, "0F FF FA");
    ExpectSgCopy(programmer, 3, 7, 1, 3, "0F FF FA");
}

// 0xDC

void CheckImx35(Programmer& programmer) {
    const Geometry device = programmer.Shape();
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 5, 6, 14, 15}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 3}));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {6, 8}, 5));
    EXPECT_EQ(programmer.Chip(2).Page(15, 0), Imx35Page(device, "C3 FF FF FC", kMain));
    EXPECT_EQ(programmer.Chip(3).Page(14, 0), Imx35Page(device, "FF 33", kMirror));
    EXPECT_TRUE(HoldsBlock(programmer, 2, 14, 14, {0}));
    EXPECT_TRUE(HoldsBlock(programmer, 2, 15, 15, {0}));
    if (device.bus_width == 16) return;
    EXPECT_EQ(BytesAt(programmer.Chip(1).Page(15, 0), 512, 16),
              Hex("42 62 74 30 01 FF FF C8 7C A1 AC F5 D9 62 B7 EB"));
    EXPECT_EQ(BytesAt(programmer.Chip(1).Page(14, 0), 512, 16),
              Hex("31 74 62 42 01 FF FF C8 2B 8B C6 30 9A EB 9B 35"));
}

Job Imx35ImageTablesJob() {
    Job job = Imx35Job({{}, {1, 12}, {13, 15}}, kSmallPages);
    job.settings["BBT Enabled"] = 1;
    return job;
}

void CheckImx35ImageTables(Programmer& programmer) {
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 5, 6, 12, 13}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {13, 14}, 12));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {12, 14}, 12));
}

// 0xAD

void CheckImageTable(Programmer& programmer) {
    const Geometry device = programmer.Shape();
    const uint32_t s = device.main_bytes / (device.bus_width / 8) / 4;
    const auto expected = [&](std::string_view table) {
        ByteVector page = ImagePage(programmer, 15, 0);
        Put(page, 0, Filled(s));
        PutHex(page, 0, table);
        PutHex(page, s, kMain);
        if (device.bus_width == 16) page = PairsSwapped(page);
        const uint32_t spare_code = ecc::make_ecc_3byte(BytesAt(page, s, 3));
        PutWord(page, s + 6, ecc::make_ecc_512byte(BytesAt(page, 0, 512)) | spare_code << 24);
        page[s + 10] = spare_code >> 8;
        return page;
    };
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 14, 15}));
    EXPECT_EQ(programmer.Chip(2).Page(15, 0), expected("FF CF"));
    EXPECT_EQ(programmer.Chip(3).Page(15, 0), expected("C3 FF FF F3"));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {0, 3}));
    EXPECT_TRUE(HoldsBlock(programmer, 3, 14, 14));
    EXPECT_TRUE(HoldsBlock(programmer, 3, 15, 15, {0}));
    if (s != 512) return;
    EXPECT_EQ(BytesAt(programmer.Chip(1).Page(15, 0), 512, 11), Hex("42 62 74 30 01 FF FF FF FF AA 01"));
}

// 0xA0

void CheckLinBbt(Programmer& programmer) {
    const Geometry device = programmer.Shape();
    const auto expected = [&](std::string_view table) {
        ByteVector page = Filled(device.PageBytes());
        PutHex(page, 0, table);
        PutHex(page, 512, device.bus_width == 16 ? "62 42 30 74 FF 01" : kMain);
        Put(page, 519, ecc::NfcRs9Ecc(BytesAt(page, 0, 528)));
        return page;
    };
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 8, 9}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 3}));
    EXPECT_EQ(programmer.Chip(1).Page(8, 0), expected(""));
    EXPECT_EQ(programmer.Chip(2).Page(8, 0), expected("C3 FF FF 3F"));
    EXPECT_EQ(programmer.Chip(3).Page(9, 0), expected("FF FF CC"));
    EXPECT_EQ(programmer.Chip(3).Page(11, 0), expected("FF FF CC"));
    EXPECT_TRUE(HoldsBlock(programmer, 3, 9, 8, {0}));
    EXPECT_TRUE(HoldsBlock(programmer, 3, 11, 9, {0}));
    EXPECT_EQ(programmer.Chip(3).programmed_while_bad,
              (std::set<sim::PageNumber>{{8, 0}, {8, 1}, {10, 0}, {10, 1}}));
}

// 0x86 and 0xB1

using Words = std::vector<std::pair<size_t, uint32_t>>;

ByteVector StructureWith(Programmer& programmer, uint32_t pages, const Words& words) {
    ByteVector structure(pages * programmer.Shape().PageBytes());
    programmer.host.CopyImage(6 * programmer.Shape().BlockBytes(), structure);
    for (const auto& [offset, value] : words) PutWord(structure, offset, value);
    return structure;
}

// The page behind the structure is each block's own.
void ExpectStructureIn(Programmer& programmer, uint32_t socket, const Blocks& blocks, ConstBytes structure) {
    const uint32_t page_bytes = programmer.Shape().PageBytes();
    const uint32_t pages = structure.size() / page_bytes;
    for (uint32_t n = 0; n < blocks.size(); ++n) {
        for (uint32_t page = 0; page <= pages; ++page) {
            EXPECT_EQ(programmer.Chip(socket).Page(blocks[n], page),
                      page < pages ? BytesAt(structure, page * page_bytes, page_bytes)
                                   : ImagePage(programmer, 6 + n, page))
                << "socket " << socket << ", block " << blocks[n] << ", page " << page;
        }
    }
}

void CheckMx31(Programmer& programmer) {
    const auto expected = [&](const Words& words) {
        ByteVector structure = StructureWith(programmer, 8, words);
        for (size_t at = 0; at < 12 * 528; at += 528) {
            const uint32_t spare_code = ecc::make_ecc_3byte(BytesAt(structure, at + 512, 3));
            PutWord(structure, at + 518,
                    ecc::make_ecc_512byte(BytesAt(structure, at, 512)) | spare_code << 24);
            structure[at + 522] = spare_code >> 8;
        }
        return structure;
    };
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 2, 6, 7, 8, 9}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 2, 3}));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {0, 1, 3}));
    ExpectStructureIn(programmer, 1, {6, 7, 8, 9}, expected({{52, 3}, {68, 0}}));
    ExpectStructureIn(programmer, 2, {5, 6, 7, 9},
                      expected({{52, 4}, {68, 2}, {104, 2}, {488, 3}, {552, 3}}));
    ExpectStructureIn(programmer, 3, {5, 6, 7, 8},
                      expected({{52, 5}, {68, 3}, {488, 3}, {552, 3}, {840, 8}}));
}

void CheckMx51(Programmer& programmer) {
    const auto expected = [&](const Words& words) {
        ByteVector structure = StructureWith(programmer, 4, words);
        PutHex(structure, 40, "02 00 00 CB");
        PutHex(structure, 56, "01 00 00 00 01 00 00 00");
        Put(structure, 524, ecc::ECC_Skip_MX51_14BYTE(BytesAt(structure, 0, 524)));
        Put(structure, 1062, ecc::ECC_Skip_MX51_14BYTE(BytesAt(structure, 538, 524)));
        return structure;
    };
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {0, 1, 2, 3}));
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 2, 3, 6, 7, 8, 9}));
    ExpectStructureIn(programmer, 1, {6, 7, 8, 9}, expected({{52, 3}, {68, 0}}));
    ExpectStructureIn(programmer, 2, {5, 6, 7, 9}, expected({{52, 4}, {68, 2}, {104, 2}, {562, 3}}));
    ExpectStructureIn(programmer, 3, {6, 7, 8, 9}, expected({{52, 4}, {68, 1}, {562, 3}}));

    ByteVector table = ImagePage(programmer, 2, 0);
    PutHex(table, 4, "02 00 00 00 01 00 00 00 08 00 00 00");
    Put(table, 524, ecc::ECC_Skip_MX51_14BYTE(BytesAt(table, 0, 524)));
    EXPECT_EQ(programmer.Chip(2).Page(3, 0), table);
    EXPECT_TRUE(HoldsBlock(programmer, 2, 3, 2, {0}));
}

// 0xC5

void CheckImx51(Programmer& programmer) {
    const auto expected = [](std::string_view table, std::string_view signature, std::string_view code) {
        ByteVector page = Filled(2112);
        PutHex(page, 0, table);
        PutHex(page, 512, signature);
        PutHex(page, 520, code);
        return page;
    };
    EXPECT_EQ(programmer.Chip(1).Page(14, 0), expected("", kMirror, "25 50 13 AD 3D 2D FF 4F"));
    EXPECT_EQ(programmer.Chip(1).Page(15, 0), expected("", kMain, "53 63 F5 8A C1 18 FF 8F"));
    EXPECT_EQ(programmer.Chip(2).Page(15, 0), expected("FF C0", kMain, "3D D0 66 61 B8 B7 FF EF"));
    EXPECT_EQ(BytesAt(programmer.Chip(3).Page(14, 0), 0, 5), Hex("F3 FF FF F3 FF"));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 1, 2, 3, 7}));
    EXPECT_EQ(WrittenBlocks(programmer, 3), (Blocks{0, 2, 3, 4, 5, 14, 15}));
    EXPECT_TRUE(HoldsBlock(programmer, 3, 14, 14, {0}));
}

const BadBlocks kImx35Bad{{}, {1, 2, 12}, {5, 7}};
const BadBlocks kImageTableBad{{}, {6}, {1, 2, 13}};
const BadBlocks kLinBbtBad{{}, {1, 2, 15}, {8, 10}};
constexpr const char* kZeroFill = "bad blocks are filled with zeros";

const JobTable table{
    {"SgBbt", SgJob<8>, CheckSg},
    {"SgBbt16Bits", SgJob<16>, CheckSg},
    {"NfcImx35", [] { return Imx35Job(kImx35Bad); }, CheckImx35},
    {"NfcImx35_16Bits", [] { return Imx35Job(kImx35Bad, With16Bits(kDevice)); }, CheckImx35},
    {"NfcImx35ImageTables", Imx35ImageTablesJob, CheckImx35ImageTables},
    {"NfcImageTable", [] { return ImageTableJob(kImageTableBad); }, CheckImageTable},
    {"NfcImageTable16Bits", [] { return ImageTableJob(kImageTableBad, With16Bits(kDevice)); },
     CheckImageTable},
    {"NfcImageTableSmallPages", [] { return ImageTableJob(kImageTableBad, kSmallPages); }, CheckImageTable},
    {"NfcLinBbt", [] { return LinBbtJob(kLinBbtBad); }, CheckLinBbt, kZeroFill},
    {"NfcLinBbt16Bits", [] { return LinBbtJob(kLinBbtBad, With16Bits(kDevice)); }, CheckLinBbt, kZeroFill},
    {"SkipMx31",
     [] {
         return Mx31Job({{}, {1, 8}, {2, 4, 9}});
     },
     CheckMx31},
    {.name = "SkipMx51",
     .make =
         [] {
             return Mx51Job({{}, {1, 8}, {2}});
         },
     .check = CheckMx51,
     .reads_own_pages = "the table page in block 2 gets each socket's bad blocks"},
    {"SkipImx51_2Kpage",
     [] {
         return Imx51Job({{}, {4, 5, 6}, {1, 13}}, {0, 7, 5});
     },
     CheckImx51},
};

}  // namespace
}  // namespace test::nfc_jobs
