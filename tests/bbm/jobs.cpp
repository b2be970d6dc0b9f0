// The job table of the base schemes.
#include "tests/support/SchemeJobs.h"

namespace test {
namespace {

Job NoneJob() {
    Job job = SchemeJob(0x00, kLargePages, 16, {{}, {7}, {0, 15}});
    // The erase wipes the factory marks, which power-down would notice.
    job.settings["Check BB Marker In DataFile"] = 0;
    return job;
}

void CheckNone(Programmer& programmer) {
    for (const uint32_t socket : {1, 2, 3}) {
        EXPECT_TRUE(HoldsBlocks(programmer, socket, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    }
    EXPECT_TRUE(programmer.host.Logged("Skt2 bad blocks= < 1> 7,"));
}

template <uint32_t Scheme>
Job SkipJob() {
    return SchemeJob(Scheme, kLargePages, 16, {{}, {3, 5}, {1, 2, 3}, {12, 15}});
}

// Three of the sixteen blocks may be bad, so thirteen are programmed.
void CheckSkip(Programmer& programmer) {
    const std::vector<Blocks> layouts{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                                      {0, 1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14},
                                      {0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13}};
    for (uint32_t socket = 1; socket <= 4; ++socket) {
        EXPECT_TRUE(HoldsBlocks(programmer, socket, layouts[socket - 1]));
        EXPECT_EQ(WrittenBlocks(programmer, socket), layouts[socket - 1]);
    }
}

const JobTable table{
    {.name = "None",
     .make = NoneJob,
     .check = CheckNone,
     .writes_bad_blocks = "it does no bad-block handling",
     .drops_pages = "a bad block keeps its place, so its data is lost"},
    {"Skip", SkipJob<0x01>, CheckSkip},
    {"Qualcomm", SkipJob<0x06>, CheckSkip},
    {"AtmelLargepage", SkipJob<0xB5>, CheckSkip},
};

}  // namespace
}  // namespace test
