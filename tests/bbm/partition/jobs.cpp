// The job table of the partition schemes.
#include "tests/support/SchemeJobs.h"

namespace test {
namespace {

Job GenericJob() {
    Job job = SchemeJob(0x74, kSmallPages, 16, {{}, {2, 3, 10}, {1, 6, 11}});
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

const JobTable table{
    {"GenericMPF", GenericJob, CheckGeneric},
};

}  // namespace
}  // namespace test
