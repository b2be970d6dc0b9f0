// Runs the job tables that are linked into a test program.
#include "tests/support/SchemeJobs.h"

namespace test {
namespace {

using JobOfScheme = testing::TestWithParam<SchemeJobEntry>;

TEST_P(JobOfScheme, PutsTheRightBytesInTheRightBlocks) {
    const Job job = GetParam().make();
    Programmer programmer(job);

    ASSERT_TRUE(AllPass(programmer.Run()));

    GetParam().check(programmer);
    for (const sim::SocketJob& socket : job.sockets)
        EXPECT_TRUE(WasTreatedWell(programmer.Chip(socket.number), GetParam())) << "socket " << socket.number;
    EXPECT_TRUE(programmer.host.image == job.image) << "the image was changed";
    programmer.Unload();
    EXPECT_EQ(programmer.host.LiveAllocations(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Table, JobOfScheme, testing::ValuesIn(SchemeJobs()), NameOfJob);

}  // namespace
}  // namespace test
