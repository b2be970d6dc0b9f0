// The job table of the FlashFX and PocketMory schemes.
#include "bbm/ecc/Bch.h"
#include "bbm/ecc/Crc.h"
#include "bbm/ecc/Hamming.h"
#include "tests/bbm/ftl/MapJobs.h"
#include "tests/support/SchemeJobs.h"

namespace test::maps {
namespace {

ByteVector OnBus(Programmer& programmer, const ByteVector& page) {
    return programmer.Shape().bus_width == 16 ? PairsSwapped(page) : page;
}

// FlashFX 3.0 and its kin

// 250 user blocks, 6 reserved; blocks of 1 KB and of 4 KB.
constexpr const char* kSmallHeader = "FA 00 00 80 00 04 00 00 FA 00 00 80 00 04 00 02 FF FF 06 80 06 80";
constexpr const char* kLargeHeader = "FA 00 00 80 00 10 00 00 FA 00 00 80 00 10 00 08 FF FF 06 80 06 80";

using AddSpare = void (*)(ByteVector& page, const Geometry& geometry);

void ExpectMap(Programmer& programmer, uint32_t socket, uint32_t lower, const Blocks& entries,
               AddSpare add_spare, const char* header = nullptr) {
    const Geometry geometry = programmer.Shape();
    if (header == nullptr) header = geometry.main_bytes == 512 ? kSmallHeader : kLargeHeader;
    for (const uint32_t copy : {0, 1}) {
        ByteVector page = BlockMapPage(geometry, header, entries);
        if (copy == 1) Put(page, 14, Hex("FF FF"));
        add_spare(page, geometry);
        EXPECT_EQ(programmer.Chip(socket).Page(lower + copy, 0), OnBus(programmer, page))
            << "socket " << socket << ", copy " << copy;
        EXPECT_TRUE(IsBlank(programmer.Chip(socket).Page(lower + copy, 1)));
    }
}

void NoSpare(ByteVector& /*page*/, const Geometry& /*geometry*/) {}

void OmapSpare(ByteVector& page, const Geometry& geometry) {
    page[geometry.main_bytes + 3] = 0;
}

void Ffx41Spare(ByteVector& page, const Geometry& geometry) {
    const auto code = [&](uint32_t sector) { return ecc::Compute256(BytesAt(page, 512 * sector, 512)); };
    const uint32_t spare = geometry.main_bytes;
    page[spare + (geometry.bus_width == 16 ? 6 : 7)] = 0x0F;
    if (geometry.main_bytes == 512) {
        Put(page, spare + 12, code(0));
    } else {  // of the first copy, only the last four bytes are left
        Put(page, spare + 18, code(2));
        Put(page, spare + 21, code(3));
    }
    for (uint32_t m = 0; m < geometry.main_bytes / 512; ++m) Put(page, spare + 8 + 3 * m, code(m));
}

void MarvelSpare(ByteVector& page, const Geometry& /*geometry*/) {
    for (uint32_t m = 0; m < 4; ++m)
        Put(page, 2048 + 40 + 6 * m, ecc::ECC_Monahans_6BYTE(BytesAt(page, 512 * m, 512), 1));
}

template <uint32_t Scheme, bool Large, bool Wide>
Job Ffx() {
    const Geometry geometry = Large ? kFfxLarge : kFfxSmall;
    return FfxJob(Scheme, Wide ? With16Bits(geometry) : geometry, {{}, {1, 4}, {2, 250, 254}, {3, 255}});
}

void ExpectPlainSockets(Programmer& programmer, AddSpare spare) {
    ExpectMap(programmer, 1, 254, {kMap, kMap}, spare);
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 2, 3, 4, 5, 254, 255}));
    ExpectMap(programmer, 2, 254, {kMap, kMap, kFor | 1, kFor | 4}, spare);
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 253, 2, 3, 252, 5}));
    ExpectMap(programmer, 4, 253, {kBad, kMap, kMap, kFor | 3}, spare);
    EXPECT_TRUE(HoldsBlocks(programmer, 4, {0, 1, 2, 252, 4, 5}));
}

template <AddSpare Spare>
void CheckFfx30(Programmer& programmer) {
    ExpectPlainSockets(programmer, Spare);
    ExpectMap(programmer, 3, 252, {kFor | 2, kBad, kMap, kMap, kFree, kBad}, Spare);
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {0, 1, 255, 3, 4, 5}));
}

void CheckMarvel(Programmer& programmer) {
    ExpectPlainSockets(programmer, MarvelSpare);
    ExpectMap(programmer, 3, 252, {kBad, kBad, kMap, kMap, kFor | 2, kBad}, MarvelSpare);
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {0, 1, 251, 3, 4, 5}));
}

template <bool Wide>
Job Ti() {
    return TiJob(Wide ? With16Bits(kFfxLarge) : kFfxSmall, {{}, {1, 4, 7, 9}, {2, 8, 254}});
}

void CheckTi(Programmer& programmer) {
    // 245 user blocks, 5 reserved; blocks of 1,024 and of 2,048 words.
    const char* header = programmer.Shape().main_bytes == 512
                             ? "F5 00 00 80 00 04 00 00 F5 00 00 80 00 04 00 02 FF FF 05 80 05 80"
                             : "F5 00 00 80 00 08 00 00 F5 00 00 80 00 08 00 08 FF FF 05 80 05 80";
    ExpectMap(programmer, 1, 254, {kMap, kMap}, NoSpare, header);
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 3, 4, 6, 7, 8, 9, 254, 255}));
    ExpectMap(programmer, 2, 254, {kMap, kMap, 1, 0x80000003}, NoSpare, header);
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 2}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {3, 5}, 3));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {6, 253, 8, 252}, 6));
    ExpectMap(programmer, 3, 252, {kBad, kBad, kMap, kMap, 2}, NoSpare, header);
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {3, 4}, 3));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {6, 7, 251, 9}, 6));
}

// FlashFX 3.3

template <uint32_t Scheme, bool Large, bool Wide>
Job Ffx33() {
    Geometry geometry = Large ? kLargePages : kSmallPages;
    geometry.pages_per_block = 2;
    Job job = SchemeJob(Scheme, Wide ? With16Bits(geometry) : geometry, 16, {{}, {3, 15}, {12, 14}});
    job.settings["BB: max allowed"] = 4;
    job.settings["Serial Number"] = 0x12345678;
    PageIn(job.image, geometry, 14)[geometry.main_bytes + 7] = 0x5B;
    return job;
}

void BcmSpare(ByteVector& page, const Geometry& geometry) {
    const bool small = geometry.main_bytes == 512;
    const uint32_t spare = geometry.main_bytes;
    Put(page, spare + (small ? 0 : 1), Hex(small ? "42 64 D9 12 0F" : "0F 42 64 D9 12"));
    uint32_t at = spare + (small ? 8 : 32);
    for (uint32_t k = 0; k < geometry.main_bytes / 512; ++k, at += 3)
        Put(page, at, LittleEndian({~ecc::NANDCalcSwEcc(BytesAt(page, 512 * k, 512))}, 3));
    ByteVector covered = BytesAt(page, spare, small ? 8 : 32);
    covered.resize(512, 0xFF);
    const uint32_t parities = ecc::NANDCalcSwEcc(covered);
    Put(page, at, LittleEndian({~parities, ~parities >> 12}, 1));
}

void ExpectFfx33Map(Programmer& programmer, uint32_t socket, uint32_t block, uint32_t next,
                    const Blocks& table, AddSpare add_spare) {
    const Geometry geometry = programmer.Shape();
    ByteVector page = OnBus(programmer, ImagePage(programmer, 14, 0));
    Put(page, 0, Filled(geometry.main_bytes));
    Put(page, 0, Hex("64 42 42 4D 35 2E 30 30 78 56 34 12 0C 00 00 00 02 00"));
    Put(page, 18, Hex(geometry.main_bytes == 512 ? "09 00 06 00 00 00" : "0B 00 06 00 00 00"));
    Put(page, 24, LittleEndian({10, 6, 1, next, 0, 0}));
    Put(page, 48, LittleEndian(table));
    Put(page, 44, LittleEndian({ecc::Crc32(BytesAt(page, 0, 72))}));
    add_spare(page, geometry);
    EXPECT_EQ(programmer.Chip(socket).Page(block, 0), OnBus(programmer, page)) << "socket " << socket;
    EXPECT_TRUE(HoldsBlock(programmer, socket, block, 14, {0}));
}

template <AddSpare Spare>
void CheckFfx33(Programmer& programmer) {
    ExpectFfx33Map(programmer, 1, 14, 15, {0x1000000F, 0x1000000E}, Spare);
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14}));
    ExpectFfx33Map(programmer, 2, 13, 14, {15, 0x1000000E, 0x1000000D, 3}, Spare);
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 1, 2, 12, 4, 5, 6, 7, 8, 9, 10, 11}));
    // Block 12, the first that is not programmed, gets a replacement all the same.
    ExpectFfx33Map(programmer, 3, 13, 15, {0x1000000F, 14, 0x1000000D, kFree, 12}, Spare);
}

// PocketMory

template <uint32_t MainBytes, uint32_t BusWidth>
Job OneBank() {
    Geometry geometry = kOneBank;
    geometry.main_bytes = MainBytes;
    geometry.spare_bytes = MainBytes / 32;
    geometry.bus_width = BusWidth;
    return PocketMoryJob(geometry, kContextsInPairs, {{}, {1, 5, 11, 18, 29}, {14, 19, 22, 23}});
}

Job TwoBanks() {
    return PocketMoryJob(kTwoBanks, 0x01000000, {{}, {12, 33, 54}, {17, 50, 61}});
}

struct Context {
    uint32_t bank = 0;
    uint32_t first_block = 11;
    uint32_t index = 3;
    uint32_t count = 0;
    uint32_t steps = 0;
    Blocks remap{};
    uint8_t groups = 0xFF;
    const char* status = "00 00 FF FF";
};

void AddPocketMorySpare(ByteVector& page, uint32_t main) {
    ByteVector work = Filled(512);
    work[4] = 0;
    uint32_t at = main == 2048 ? 12 : 20;
    for (uint32_t k = 0; k < main / 512; ++k, at += 8) {
        Put(work, at, ecc::enc_reg(BytesAt(page, 512 * k, 512)));
        work[at + 7] = 0;
    }
    Put(page, main, Hex("FF 00 FF FF"));
    Put(page, main + 4, BytesAt(work, 0, at));
    Put(page, main + 4 + at, Filled(16, 0));
    for (const uint32_t copy : {0, 8}) Put(page, main + 4 + at + copy, ecc::enc_reg(work));
}

void ExpectContext(Programmer& programmer, uint32_t socket, uint32_t block, const Context& context) {
    const Geometry geometry = programmer.Shape();
    ByteVector page = Filled(geometry.main_bytes, 0);
    page.resize(geometry.PageBytes(), 0xFF);
    page[0] = context.bank;
    for (uint32_t k = 0; k < 10; ++k) page[4 + 2 * k] = context.first_block + k;
    Put(page, 24, Filled(110));
    Put(page, 136, LittleEndian({0xFFFFFFFF, context.index, context.count, context.steps << 16}));
    Put(page, 152, LittleEndian(context.remap, 2));
    Put(page, 1752, Filled(256));
    page[1752] = context.groups;
    Put(page, 2008, Hex(context.status));
    AddPocketMorySpare(page, geometry.main_bytes);
    EXPECT_EQ(programmer.Chip(socket).Page(block, 0), page) << "socket " << socket << ", block " << block;
}

void CheckOneBank(Programmer& programmer) {
    ExpectContext(programmer, 1, 14, {});
    EXPECT_EQ(WrittenBlocks(programmer, 1),
              (Blocks{0, 1, 4, 5, 10, 11, 12, 13, 14, 22, 23, 24, 25, 26, 27, 28, 29}));
    EXPECT_EQ(programmer.Chip(1).programs, 17U) << "blank pages are left out";

    ExpectContext(programmer, 2, 14, {.count = 3, .steps = 2, .remap = {0xFFFF, 11, 29}, .groups = 0xAF});
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 2}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {6, 7}, 4));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {10, 19, 12, 13}, 10));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {28, 20}, 28));

    ExpectContext(programmer, 3, 15,
                  {.index = 0,
                   .count = 4,
                   .steps = 2,
                   .remap = {22, 0xFFFF, 23},
                   .groups = 0xDF,
                   .status = "01 00 FF FF"});
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {18, 20, 24}, 22));
}

void CheckTwoBanks(Programmer& programmer) {
    ExpectContext(programmer, 1, 46, {.bank = 1, .first_block = 22});
    // The first bank's context lists the second's bad blocks too.
    ExpectContext(programmer, 2, 14,
                  {.first_block = 22, .count = 3, .steps = 3, .remap = {12, 33, 54}, .groups = 0xB5});
    ExpectContext(programmer, 2, 46,
                  {.bank = 1, .first_block = 22, .count = 1, .steps = 1, .remap = {22}, .groups = 0xDF});
    EXPECT_TRUE(HoldsBlock(programmer, 2, 18, 12));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {32, 34}, 32));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {50, 55}, 54));
    ExpectContext(programmer, 3, 14,
                  {.first_block = 22,
                   .count = 3,
                   .steps = 3,
                   .remap = {50, 61},
                   .groups = 0xFC,
                   .status = "00 01 FF FF"});
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {60, 51}, 60));
}

const JobTable table{
    {"FlashFx30_Small", Ffx<kFfx30, false, false>, CheckFfx30<NoSpare>},
    {"FlashFx30_Large16", Ffx<kFfx30, true, true>, CheckFfx30<NoSpare>},
    {"FlashFx41_Small", Ffx<kFfx41, false, false>, CheckFfx30<Ffx41Spare>},
    {"FlashFx41_Large16", Ffx<kFfx41, true, true>, CheckFfx30<Ffx41Spare>},
    {"FlashFx41Omap_Small", Ffx<kFfx41Omap, false, false>, CheckFfx30<OmapSpare>},
    {"FlashFx41Omap_Large16", Ffx<kFfx41Omap, true, true>, CheckFfx30<OmapSpare>},
    {"FlashFxMarvel_Large", Ffx<kFfxMarvel, true, false>, CheckMarvel},
    {"FlashFxMarvel_Large16", Ffx<kFfxMarvel, true, true>, CheckMarvel},
    {"TiXLoaderFfx_Small", Ti<false>, CheckTi},
    {"TiXLoaderFfx_Large16", Ti<true>, CheckTi},
    {"FlashFx33_Small", Ffx33<kFfx33, false, false>, CheckFfx33<NoSpare>},
    {"FlashFx33_Large16", Ffx33<kFfx33, true, true>, CheckFfx33<NoSpare>},
    {"FlashFx33Bcm_Small", Ffx33<kFfx33Bcm, false, false>, CheckFfx33<BcmSpare>},
    {"FlashFx33Bcm_Large16", Ffx33<kFfx33Bcm, true, true>, CheckFfx33<BcmSpare>},
    {"PocketMory_2K", OneBank<2048, 8>, CheckOneBank},
    {"PocketMory_4K", OneBank<4096, 8>, CheckOneBank},
    {"PocketMory_2K16", OneBank<2048, 16>, CheckOneBank},
    {"PocketMory_TwoBanks", TwoBanks, CheckTwoBanks},
};

}  // namespace
}  // namespace test::maps
