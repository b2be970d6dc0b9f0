#include "tests/bbm/partition/TableSchemes.h"

namespace test::tables {
namespace {

constexpr Geometry kDevice{
    .blocks = 40, .pages_per_block = 2, .main_bytes = 512, .spare_bytes = 16, .max_bad_blocks = 10};

// The names lack their "ICERA: ".
Job IceraJob(const sim::Settings& settings, const std::vector<Blocks>& bad = {{}},
             const Geometry& device = kDevice) {
    Job job = SchemeJob(0x98, device, 30, bad);
    for (const auto& [name, value] : settings) job.settings["ICERA: " + name] = value;
    return job;
}

TEST(Icera, DefaultHeaderOfA2048BlockDevice) {
    Job job = IceraJob({}, {{}}, {.pages_per_block = 2, .image_blocks = 18});
    std::fill_n(job.image.begin(), 60, 0);
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_EQ(BytesAt(programmer.Chip(1).Page(0, 0), 0, 40),
              Hex("F7 E9 FF FF 00 00 00 00 00 00 00 00 00 00 00 00 00 08 00 00 00 00 00 00 "
                  "04 00 00 00 05 00 00 00 06 00 00 00 07 00 00 00"));
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 2, 3, 4, 5, 6, 7, 16, 17}));
}

TEST(Icera, RefusesSettingsAndDevicesThatDoNotFit) {
    const std::vector<std::tuple<Job, const char*, uint32_t>> cases{
        {IceraJob({{"Max BB in Header Area", 3}}), "Too many BB allowed in header area!", 311},
        {IceraJob({{"Filesystem 2nd Partition Start Block", 20}}), "FS partition settings overlapped!", 361},
        {IceraJob({{"Filesystem 1st Partition Blocks", 5},
                   {"Filesystem 2nd Partition Start Block", 25},
                   {"Filesystem 3rd Partition Start Block", 20},
                   {"Filesystem 3rd Partition Blocks", 1}}),
         "overlapped", 361},
        {IceraJob({{"Filesystem Start Block", 7}}), "Filesystem start block error", 376},
        {IceraJob({{"Boot Code Blocks", 0x40000000}}), "Filesystem start block error", 376},
        {IceraJob({}, {{}}, {.blocks = 40, .pages_per_block = 2, .max_bad_blocks = 1, .image_blocks = 41}),
         "Image blks exceed", 433},
        {IceraJob({{"Filesystem Start Block", 0xFFFFFFFF}}), "only 40 blocks", 0},
        {IceraJob({{"Boot Code Blocks", 12}, {"Boot Code Copies", 1}}), "below block 40", 0},
        {IceraJob({}, {{}}, {.blocks = 40, .pages_per_block = 2, .spare_bytes = 16}), "2048 + 16", 0},
        {IceraJob({}, {{}}, {.blocks = 4097, .pages_per_block = 2, .main_bytes = 512, .spare_bytes = 16}),
         "hold 4096", 0},
    };
    for (const auto& [job, text, line] : cases) EXPECT_TRUE(Raised(Programmer(job).Run(), 553, text, line));
}

TEST(Icera, EachAreaHasItsOwnBudget) {
    // The first partition's reserve ends at the third, and a start equal to the first's is ignored.
    Programmer programmer(IceraJob({{"Filesystem Start Block", 9},
                                    {"Filesystem 1st Partition Blocks", 2},
                                    {"Filesystem 2nd Partition Start Block", 28},
                                    {"Filesystem 3rd Partition Start Block", 12},
                                    {"Filesystem 3rd Partition Blocks", 1},
                                    {"Filesystem 4th Partition Start Block", 9}},
                                   {{4, 9, 12, 28}, {3}, {4, 8}, {9, 11}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 3, 4}));
    for (const char* line : {"bad blocks(1) within header copy area on DUT2, only #0 BB allowed\n",
                             "bad blocks(2) within boot code copy area on DUT3, only #1 BB allowed\n",
                             "bad blocks(2) within FS partition(0) on DUT4, only #1 BB allowed\n"})
        EXPECT_TRUE(programmer.host.Logged(line)) << line;
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 13, 29, 30}));
    EXPECT_NE(
        programmer.os.console.find("FS partition[#0], start blok = #9, used data blocks = #2, bb max = #1\n"),
        std::string::npos);

    programmer.ReplaceChips({{1, {3}}});
    EXPECT_TRUE(Raised(programmer.Run(), 553, "unexpected number or position"));
}

TEST(Icera, ReportsABootAddressPastTheDevice) {
    Programmer programmer(
        IceraJob({{"Boot Code Blocks", 11}, {"Boot Code Copies", 1}}, {{20, 21}, {20, 21, 22}}));
    EXPECT_TRUE(OnlyFail(programmer.Run(), {2}));
}

TEST(Icera, BlankCheckPassesOverAnAllowedBadHeaderBlockButBlock0MustBeGood) {
    Programmer programmer(IceraJob({{"Max BB in Header Area", 1}}, {{2}, {0}}));
    EXPECT_TRUE(OnlyFail(programmer.Run({Operation::kBlankCheck}), {2}));
}

TEST(Icera, ReadsItsBitmapsBackOnlyIfAllAreIntact) {
    constexpr Geometry kLarge{.blocks = 40, .pages_per_block = 2, .max_bad_blocks = 10, .image_blocks = 17};
    for (const Geometry& device : {kDevice, With16Bits(kLarge)}) {
        Programmer programmer(IceraJob({}, {{}, {5, 16, 39}}, device));
        ASSERT_TRUE(AllPass(programmer.Run()));
        WipeFactoryMarks(programmer, 2);
        EXPECT_TRUE(AllPass(ReadBack(programmer)));
        EXPECT_TRUE(programmer.host.Logged("Skt1 bad blocks= < 0>"));
        EXPECT_TRUE(programmer.host.Logged("Skt2 bad blocks= < 3> 5, 16, 39,"));

        programmer.Chip(1).faults.flipped_bits = {{3, 1, device.main_bytes - 1, 0}};
        EXPECT_TRUE(Raised(programmer.Run({}), 553, "BadBlockMemUpdate"));
        EXPECT_TRUE(programmer.host.Logged("BB_TableAnalyzeResult ECC mismatch!\n"));
    }
}

TEST(Icera, WithoutHeadersThereIsNothingToReadBack) {
    Programmer programmer(IceraJob({{"Header Copies", 0}}, {{5}}));
    ASSERT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(AllPass(ReadBack(programmer, 2)));
    EXPECT_TRUE(programmer.host.Logged("Skt1 bad blocks= < 1> 5,"));
}

}  // namespace
}  // namespace test::tables
