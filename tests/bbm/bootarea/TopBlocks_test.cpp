// The skip schemes with tables or boot structures in the top blocks: 0xE3, 0x86, 0xB1 and 0xC5.
#include <numeric>

#include "bbm/ecc/Bch.h"
#include "tests/bbm/bootarea/jobs_nfc.h"

namespace test::nfc_jobs {
namespace {

constexpr const char* kMarkerOffset = "Bad Block Marker Offset";

Job SgJob(const BadBlocks& bad, const Geometry& device = kSgDevice) {
    return SchemeJob(0xE3, device, 10, bad);
}

Job With(Job job, const char* setting, uint32_t value) {
    job.settings[setting] = value;
    return job;
}

// The job's image stays as it was made for its own device.
Job On(Job job, const Geometry& device) {
    job.device = device;
    return job;
}

Geometry Changed(Geometry device, uint32_t Geometry::*member, uint32_t value) {
    device.*member = value;
    return device;
}

Job WithImageWord(Job job, uint32_t block, size_t offset, uint32_t value) {
    PutWord(PageIn(job.image, job.device.value().Shape(), block), offset, value);
    return job;
}

// 0xE3

TEST(SgBbt, ASocketWhoseDataReachesTheTablesFails) {
    Programmer programmer(SgJob({{1, 2, 3}, {1, 2, 3, 4}, {6, 7, 8, 9}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 3}));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {0, 4, 5, 6, 7}));
}

TEST(SgBbt, ASocketWithOneGoodBlockHasNoRoomForTwoCopies) {
    constexpr Geometry kTiny{.blocks = 3, .pages_per_block = 2, .max_bad_blocks = 3};
    EXPECT_TRUE(OnlyFail(Programmer(SgJob({{1}, {1, 2}}, kTiny)).Run(), {2}));
}

TEST(SgBbt, EachCodeCoversItsOwnEighthOfTheMap) {
    constexpr Geometry kLarge{.blocks = 2048, .pages_per_block = 2, .max_bad_blocks = 2047};
    Programmer programmer(SgJob({{1024}}, kLarge));
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram})));
    ByteVector map = Filled(2112);
    map[256] = 0xFC;
    map[511] = 0xAF;
    Put(map, 2048, Filled(16, 0));
    // Bits 0 and 1 of the chunk's byte 0 and bits 4 and 6 of its byte 255 flip CP0 to CP3.
    PutHex(map, 2050, "03 30");
    EXPECT_EQ(programmer.Chip(1).Page(2047, 1), map);
}

TEST(SgBbt, NeedsAWorkSpaceOf0x8400Bytes) {
    const auto run = [](uint32_t bytes) {
        Programmer programmer(SgJob({{}}));
        programmer.host.work_space_bytes = bytes;
        return programmer.Run();
    };
    EXPECT_TRUE(AllPass(run(0x8400)));
    EXPECT_TRUE(Raised(run(0x83FF), 545, "Work Space not large enough, check Database !!!"));
}

// 0x86

TEST(SkipMx31, AnEntryForABlockWithoutAPlaceGetsAllOnes) {
    constexpr Geometry kRoomy{.blocks = 12, .pages_per_block = 8, .max_bad_blocks = 5};
    Programmer programmer(WithImageWord(Mx31Job({{}}, kRoomy), 8, 104, 7));
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram})));
    EXPECT_EQ(BytesAt(programmer.Chip(1).Page(11, 0), 104, 4), Hex("FF FF FF FF"));
}

// 0xB1

TEST(SkipMx51, TheLastAllowedBadBlockPushesTheDataIntoTheStructure) {
    Programmer programmer(Mx51Job({{1, 4}, {1, 4, 5}}));
    EXPECT_TRUE(OnlyFail(programmer.Run({Operation::kProgram}), {2}));
    EXPECT_EQ(programmer.Chip(2).programs, 0U);
}

TEST(SkipMx51, WithoutItsSignatureTheTablePageFailsTheSocketsThatNeedIt) {
    Programmer programmer(WithImageWord(Mx51Job({{}, {5}}), 2, 0, 0x54444100));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
    EXPECT_TRUE(programmer.host.Logged("BBT Signature is not correct in SKT2"));
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {0, 1, 2, 3}));
}

TEST(SkipMx51, TheTableCountsAllBadBlocksButLists129) {
    Geometry device = kMx51Device;
    device.blocks = 139;
    device.max_bad_blocks = 132;
    Blocks bad(131);
    std::iota(bad.begin(), bad.end(), 4);
    // The table block's entry is an unused one, which makes no difference.
    Programmer programmer(WithImageWord(Mx51Job({bad}, device), 135, 558, 0xFF));
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram})));

    ByteVector table = ImagePage(programmer, 2, 0);
    PutWord(table, 4, 131);
    for (uint32_t k = 0; k < 129; ++k) PutWord(table, 8 + 4 * k, 4 + k);
    Put(table, 524, ecc::ECC_Skip_MX51_14BYTE(BytesAt(table, 0, 524)));
    EXPECT_EQ(programmer.Chip(1).Page(2, 0), table);
}

TEST(SkipMx51, TheSpecialMarkLiesAtTheSettingsOwnValue) {
    Programmer programmer(With(With(Mx51Job({{}}), kMarkerOffset, 3), "Special BB Mark Valid", 1));
    for (const uint32_t byte : {0, 183}) MarkSpareByte(programmer, 1, byte);
    for (const uint32_t byte : {0, 3}) MarkSpareByte(programmer, 2, byte);
    ASSERT_TRUE(AllPass(programmer.Run({})));
    EXPECT_TRUE(programmer.host.Logged("Skt1 bad blocks= < 1> 2,"));
}

// 0xC5

TEST(SkipImx51, ABadTableBlockOrDataReachingOneFailsTheSocket) {
    Programmer programmer(Imx51Job({{3}, {14}, {15}, {3, 4}}, {0, 12, 13}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 3, 4}));
    EXPECT_TRUE(HoldsBlock(programmer, 1, 13, 12));
}

TEST(SkipImx51, TheLastBlocksBeforeTheTablesMayBePushedOffOnlyIfBlank) {
    Job job = Imx51Job({{}, {3}}, {0, 13, 14});
    {
        Programmer programmer(job);
        EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
        EXPECT_TRUE(HoldsBlock(programmer, 1, 13, 13));
    }
    for (const uint32_t page : {0, 1}) Put(PageIn(job.image, kDevice, 13, page), 0, Filled(2112));
    Programmer programmer(job);
    EXPECT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(HoldsBlock(programmer, 2, 13, 12));
}

TEST(SkipImx51, PartitionsInBytesDecideWhatIsProgrammed) {
    const struct {
        PartitionSettings second;  // in bytes, 4096 to a block; the first has block 0 of blocks 0 and 1
        Blocks written;
    } cases[]{
        {{0x3000, 0x6FFF, 0x1001}, {0, 2, 3, 4, 14, 15}},
        {{0x2FFF, 0xFFFFFFFF, 0x1000}, {0, 2, 14, 15}},
        {{0x2000, 0xFFFE, 1}, {0, 2, 15}},
        {{0x2000, 0xFFFF, 1}, {0, 2}},
    };
    for (const auto& [second, written] : cases) {
        Job job = With(Imx51Job({{}}, {0, 1, 1}), "SMP Partition Number", 2);
        job.settings["SMP Partition 2 Start"] = second.start;
        job.settings["SMP Partition 2 End"] = second.end;
        job.settings["SMP Partition 2 Length"] = second.length;
        Programmer programmer(job);
        ASSERT_TRUE(AllPass(programmer.Run()));
        EXPECT_EQ(WrittenBlocks(programmer, 1), written);
    }
}

// All four

TEST(TopBlocks, TheFactoryMarkIsReadWhereTheSchemeSays) {
    const struct {
        Job job;
        uint32_t offset;
    } cases[]{
        {SgJob({{}}), 48},
        {With(Mx31Job({{}}), kMarkerOffset, 1), 48},
        {With(Mx31Job({{}}), kMarkerOffset, 2), 0},
        {With(Imx51Job({{}}, {0, 7, 5}), kMarkerOffset, 9), 9},
    };
    for (const auto& [job, offset] : cases) {
        Programmer programmer(job);
        MarkSpareByte(programmer, 2, offset);
        ASSERT_TRUE(AllPass(programmer.Run({})));
        EXPECT_TRUE(programmer.host.Logged("Skt1 bad blocks= < 1> 2,")) << offset;
    }
}

TEST(TopBlocks, NothingOfOneSetOfDevicesShowsInTheNext) {
    for (const Job& job : {SgJob({{4}}), Mx31Job({{4}}), Mx51Job({{4}}), Imx51Job({{4}}, {0, 7, 5})}) {
        Programmer programmer(job);
        ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram})));
        const auto first = programmer.SharedChip(1);
        for (const Blocks& bad : {Blocks{1, 8}, Blocks{4}}) {
            programmer.ReplaceChips({{1, bad}});
            ASSERT_TRUE(AllPass(programmer.Run({Operation::kProgram})));
        }
        EXPECT_TRUE(programmer.Chip(1).SameContents(*first));
    }
}

TEST(TopBlocks, RefuseWhatTheLayoutCannotHold) {
    const Job sg = SgJob({{}});
    const Job mx31 = Mx31Job({{}});
    const Job mx51 = Mx51Job({{}});
    const Job imx51 = Imx51Job({{}}, {0, 7, 5});
    Job small_work_space = mx31;
    small_work_space.board.work_space_blocks = 4;
    const struct {
        Job job;
        uint32_t code;
        const char* text;
    } cases[]{
        {On(sg, With16Bits(kSgDevice)), 553, "Not supported NAND GEOMETRY "},
        {On(sg, Changed(kSgDevice, &Geometry::blocks, 8193)), 553, "at most 8192"},
        {On(sg, Changed(kSgDevice, &Geometry::max_bad_blocks, 11)), 553, "set \"BB: max allowed\" below 10"},
        {On(sg, {.blocks = 10, .pages_per_block = 3, .max_bad_blocks = 5, .image_blocks = 9}), 553,
         "at least 10"},
        {WithImageWord(mx31, 6, 0, 0x410DB1B1), 40, "no DPS structure signature in block"},
        {WithImageWord(mx31, 6, 104, 10), 553, "Entry 0 of the image's DPS structure names block 10"},
        {With(On(mx31, With16Bits(kMx31Device)), kMarkerOffset, 1), 553,
         "Invalid setting for \"BB Marker Offset\""},
        {On(mx31, Changed(kMx31Device, &Geometry::spare_bytes, 128)), 553, "needs 2112"},
        {On(mx31, Changed(kMx31Device, &Geometry::pages_per_block, 7)), 553, "at least 8"},
        {On(mx31, Changed(kMx31Device, &Geometry::max_bad_blocks, 7)), 553, "at most 6"},
        {small_work_space, 545, "84480"},
        {WithImageWord(mx51, 6, 0, 0), 40, "Wrong DPS Signature in data file"},
        {On(mx51, Changed(kMx51Device, &Geometry::spare_bytes, 128)), 40, "this scheme needs 4096 + 224"},
        {With(On(mx51, With16Bits(kMx51Device)), kMarkerOffset, 0), 553,
         "Invalid setting for \"BB Marker Offset\""},
        {With(With(mx51, kMarkerOffset, 199), "Special BB Mark Valid", 1), 553, "at most 198"},
        {On(imx51, Changed(kDevice, &Geometry::main_bytes, 4096)), 40, "this scheme needs 2048"},
        {On(imx51, Changed(kDevice, &Geometry::blocks, 2049)), 553, "at most 2048"},
        {With(imx51, "SMP Partition Number", 0), 553, "at least 1"},
        {With(imx51, "SMP Partition Number", 2), 553, "Missing parameter: SMP Partition 2 Start"},
        {With(imx51, "SMP Partition Number", 17), 553, "at most 16"},
        {Imx51Job({{}}, {0, 17, 5}), 553, "Partition End Address exceeds device size."},
        {Imx51Job({{}}, {0, 7, 17}), 553, "do not fit the 16 blocks"},
    };
    for (const auto& [job, code, text] : cases) {
        Programmer programmer(job);
        EXPECT_TRUE(Raised(programmer.Run(), code, text)) << text;
        EXPECT_EQ(programmer.Chip(1).programs, 0U);
    }
}

}  // namespace
}  // namespace test::nfc_jobs
