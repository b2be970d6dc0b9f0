// The job table of the partition schemes.
#include "tests/bbm/partition/PartitionJobs.h"
#include "tests/support/SchemeJobs.h"

namespace test {
namespace {

using partition_jobs::SixteenEndingWith;
using partition_jobs::WithLayout;

constexpr Geometry kShortLargeBlocks{.blocks = 16, .pages_per_block = 2, .max_bad_blocks = 3};
constexpr Geometry kManySmallBlocks{
    .blocks = 24, .pages_per_block = 2, .main_bytes = 512, .spare_bytes = 16, .max_bad_blocks = 4};

template <uint32_t Scheme>
Job GenericJob() {
    Job job = SchemeJob(Scheme, kSmallPages, 16, {{}, {2, 3, 10}, {1, 6, 11}});
    SetQmpPartitions(job, {{9, 15, 4}, {2, 6, 3}});
    return job;
}

void CheckGeneric(Programmer& programmer) {
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{2, 3, 4, 9, 10, 11, 12}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {4, 5, 6}, 2));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {9, 11, 12, 13}, 9));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {2, 3, 4}, 2));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {9, 10, 12, 13}, 9));
}

template <uint32_t Scheme, const Geometry& Device = kSmallPages, bool Wide = false>
Job TwoPartitionsJob() {
    return WithLayout(Scheme, Wide ? With16Bits(Device) : Device, {{1, 5, 3}, {8, 13, 3}},
                      {{}, {1, 2, 9}, {3, 7, 13}});
}

void CheckTwoPartitions(Programmer& programmer) {
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{1, 2, 3, 8, 9, 10}));
    EXPECT_EQ(WrittenBlocks(programmer, 2), (Blocks{3, 4, 5, 8, 10, 11}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {3, 4, 5}, 1));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {8, 10, 11}, 8));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {1, 2, 4}, 1));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {8, 9, 10}, 8));
}

void CheckNfc(Programmer& programmer) {
    CheckTwoPartitions(programmer);
    EXPECT_EQ(programmer.Chip(3).programmed_while_bad,
              (std::set<sim::PageNumber>{{3, 0}, {3, 1}, {7, 0}, {7, 1}, {13, 0}, {13, 1}}));
}

Job MarvellJob() {
    return WithLayout(0x69, kManySmallBlocks, SixteenEndingWith({16, 20, 2}), {{}, {16, 19}, {15, 20, 22}});
}

// The last reserve is programmed as far as it stays inside its partition.
void CheckMarvell(Programmer& programmer) {
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {16, 17, 18, 19, 20}, 16));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {17, 18, 20}, 16));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {16, 17, 18, 19}, 16));
    EXPECT_TRUE(HoldsBlock(programmer, 3, 14, 14));
    for (const uint32_t socket : {1, 2, 3}) EXPECT_LE(WrittenBlocks(programmer, socket).back(), 20U);
}

Job MlcJob() {
    Job job = TwoPartitionsJob<0x99>();
    std::ranges::fill(PageIn(job.image, kSmallPages, 2, 1), kErased);
    std::ranges::fill(PageIn(job.image, kSmallPages, 2, 2), kErased);
    PageIn(job.image, kSmallPages, 2, 2).back() = 0xFE;
    return job;
}

void CheckMlc(Programmer& programmer) {
    CheckTwoPartitions(programmer);
    EXPECT_EQ(programmer.Chip(1).programs, 6U * 4 - 1);
}

Job HarmanV2Job() {
    Job job =
        WithLayout(0xDD, kSmallPages, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 4, 1}, {5, 9, 2}, {10, 15, 2}},
                   {{}, {3, 6, 10}, {5, 6, 11}});
    job.settings["QMP Partition 5 validpagecnt"] = 5;  // one page of the second block
    job.settings["QMP Partition 6 validpagecnt"] = 3;  // not even the first block
    return job;
}

void CheckHarmanV2(Programmer& programmer) {
    EXPECT_EQ(WrittenBlocks(programmer, 2), (Blocks{0, 1, 2, 4, 5, 7, 11, 12}));
    EXPECT_TRUE(HoldsBlock(programmer, 2, 4, 3));
    EXPECT_TRUE(HoldsBlock(programmer, 3, 7, 5));
    EXPECT_TRUE(HoldsBlock(programmer, 3, 8, 6, {2, 3}));
    EXPECT_TRUE(IsBlank(programmer.Chip(3).Page(8, 2)) && IsBlank(programmer.Chip(3).Page(8, 3)));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {10, 12}, 10));
}

// A factory's bad block reads 0x00 throughout, so it also shows the mark in the main area.
template <bool Wide>
Job MainAreaMarkJob() {
    Job job = TwoPartitionsJob<0xDB, kSmallPages, Wide>();
    job.settings["bad block detection"] = 1;
    job.settings["BBM location Page within Block"] = 2;
    job.settings["BBM location Pages"] = 1;
    job.settings["BBM location in Main Area"] = 200;
    job.settings["BBM bytes in Main Area"] = 3;
    for (uint32_t block = 0; block < 16; ++block)
        std::ranges::fill(PageIn(job.image, kSmallPages, block, 2).subspan(Wide ? 400 : 200, 4), kErased);
    return job;
}

// Three leading blocks, and partitions whose data lies in the image above their End.
template <uint32_t Scheme>
Job DataOffsetJob() {
    Job job =
        WithLayout(Scheme, kSmallPages, {{0, 3, 3}, {4, 6, 2}, {9, 15, 4}}, {{}, {1, 4, 8}, {3, 9, 10}});
    job.settings["QMP Data Offset"] = 3 * 4 * 528;
    return job;
}

void CheckLaterOffsetPartitions(Programmer& programmer) {
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 2, 4, 5, 9, 10, 11, 12}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {5, 6}, 7));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {9, 10, 11, 12}, 12));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {4, 5}, 7));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {11, 12, 13, 14}, 12));
}

void CheckQmp21(Programmer& programmer) {
    CheckLaterOffsetPartitions(programmer);
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 2, 3}, 3));
}

void CheckL300(Programmer& programmer) {
    CheckLaterOffsetPartitions(programmer);
    EXPECT_TRUE(HoldsBlock(programmer, 2, 0, 3));
    EXPECT_TRUE(HoldsBlock(programmer, 2, 2, 5));
    EXPECT_TRUE(programmer.Chip(2).IsErased(3));
}

Job BootCopiesJob() {
    return WithLayout(0x78, kSmallPages, {{0, 3, 1}, {8, 13, 3}}, {{}, {1, 9}, {3, 5, 8}});
}

void CheckBootCopies(Programmer& programmer) {
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 2, 8, 9, 10}));
    for (const uint32_t block : {0, 2, 3}) EXPECT_TRUE(HoldsBlock(programmer, 2, block, 0));
    for (const uint32_t block : {0, 1, 2}) EXPECT_TRUE(HoldsBlock(programmer, 3, block, 0));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {8, 10, 11}, 8));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {9, 10, 11}, 8));
}

Job FirstReserveJob() {
    return WithLayout(0x95, kSmallPages, {{0, 4, 2}, {5, 9, 2}}, {{}, {1, 3}, {4, 5, 12}});
}

void CheckFirstReserve(Programmer& programmer) {
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 2, 4}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {5, 6}, 5));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {0, 1, 2, 3}));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {6, 7}, 5));
}

Job PairsJob() {
    Job job = WithLayout(0xD7, kManySmallBlocks, {{0, 15, 8}, {16, 23, 2}}, {{}, {1, 4, 17}, {4, 5, 6, 10}});
    job.settings["SWP: Special Range Start Block"] = 2;
    job.settings["SWP: Special Range End Block"] = 5;
    return job;
}

void CheckPairs(Programmer& programmer) {
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 2, 3, 4, 5, 6, 7, 16, 17}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 2, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {16, 18}, 16));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {0, 1, 2, 3, 8, 9, 11, 12}));
}

// The default length: 16 - 3 - 8 blocks.
Job PhoenixJob() {
    return SchemeJob(0xCB, kSmallPages, 16, {{}, {1, 2, 7}, {8, 10, 14}});
}

void CheckPhoenix(Programmer& programmer) {
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 1, 2, 3, 8, 9, 10, 11, 12}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 3, 4, 5, 8, 9, 10, 11, 12}));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {0, 1, 2, 3, 9, 11, 12, 13, 15}));
}

// 128 MiB, the smallest device there is for it. Blocks of 32 KiB: block numbers are XORed with 0xF80.
Job BroadcomJob() {
    constexpr Geometry kDevice{
        .blocks = 4096, .pages_per_block = 16, .max_bad_blocks = 4, .image_blocks = 130};
    Job job = SchemeJob(0x56, kDevice, 0, {{}, {3968, 4095}, {1, 3840, 3841}});
    job.image = PatternImage(kDevice, 130);
    SetQmpPartitions(job, {{0, 3, 1}, {127, 140, 2}});
    return job;
}

void CheckBroadcom(Programmer& programmer) {
    EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{3840, 3968, 4095}));
    EXPECT_TRUE(HoldsBlock(programmer, 2, 3969, 0));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {3840, 3841}, 127));
    EXPECT_TRUE(HoldsBlock(programmer, 3, 3968, 0));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {4095, 3842}, 127));
}

constexpr const char* kZeroFill = "it fills bad blocks with zeros";
// What the image holds for a reserve is programmed only as far as the partition's End.
constexpr const char* kReserveCutAtEnd = "reserve blocks that bad blocks push past the End are left out";

const JobTable table{
    {"QualcommMPF", TwoPartitionsJob<0x1A>, CheckTwoPartitions},
    {"QualcommMPF_16Bit", TwoPartitionsJob<0x1A, kShortLargeBlocks, true>, CheckTwoPartitions},
    {"SkipMPF", TwoPartitionsJob<0x42>, CheckTwoPartitions},
    {"BH200_Broadcom", BroadcomJob, CheckBroadcom},
    {.name = "Marvell", .make = MarvellJob, .check = CheckMarvell, .drops_pages = kReserveCutAtEnd},
    {"XLoader_Skip", GenericJob<0x72>, CheckGeneric},
    {"QualcommMPF_21", DataOffsetJob<0x73>, CheckQmp21},
    {"GenericMPF", GenericJob<0x74>, CheckGeneric},
    {"SkipMPF_OMAP", BootCopiesJob, CheckBootCopies},
    {"NFC_MPF", TwoPartitionsJob<0x81, kShortLargeBlocks>, CheckNfc, kZeroFill},
    {"NFC_MPF_16Bit", TwoPartitionsJob<0x81, kSmallPages, true>, CheckNfc, kZeroFill},
    {"InfinionMPF", TwoPartitionsJob<0x88, kShortLargeBlocks>, CheckTwoPartitions},
    {"InfinionMPF_SmallPages", TwoPartitionsJob<0x88>, CheckTwoPartitions},
    {.name = "SkipMPF_No_OMAP",
     .make = FirstReserveJob,
     .check = CheckFirstReserve,
     .drops_pages = kReserveCutAtEnd},
    {"SkipMPF_MLC", MlcJob, CheckMlc},
    {.name = "NC_L300_04",
     .make = DataOffsetJob<0xB6>,
     .check = CheckL300,
     .drops_pages = "its first partition goes block for block, so a bad block there loses its data"},
    {"HarmanMPF", TwoPartitionsJob<0xBE>, CheckTwoPartitions},
    {"PhoenixSkipType", PhoenixJob, CheckPhoenix},
    {"SkipMPF_V21", PairsJob, CheckPairs},
    {"Skip_MPF_OMAP", TwoPartitionsJob<0xD9>, CheckTwoPartitions},
    {"QMP_spBBM", MainAreaMarkJob<false>, CheckTwoPartitions},
    {"QMP_spBBM_16Bit", MainAreaMarkJob<true>, CheckTwoPartitions},
    {"HarmanMPF_V2", HarmanV2Job, CheckHarmanV2},
};

}  // namespace
}  // namespace test
