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

// The read is of the lowest-numbered socket, and the verify after it compares every socket with what
// was read. The chips end as erase, program and verify alone leave them.
TEST_P(JobOfScheme, PassesEveryOperationOnEitherBoard) {
    const Job usual = GetParam().make();
    std::map<uint32_t, std::shared_ptr<sim::NandChip>> expected;
    {
        Programmer programmer(usual);
        ASSERT_TRUE(AllPass(programmer.Run()));
        for (const sim::SocketJob& socket : usual.sockets)
            expected[socket.number] = programmer.SharedChip(socket.number);
    }
    for (const sim::FpgaModel& fpga : {sim::FpgaModel::Standard(), sim::FpgaModel::Accelerated()}) {
        SCOPED_TRACE(fpga.IsAccelerated() ? "accelerated" : "standard");
        Job job = usual;
        job.board.fpga = fpga;
        job.operations = EveryOperation();
        Programmer programmer(job);
        ASSERT_TRUE(AllPass(programmer.Run()));

        const uint32_t read_socket = std::ranges::min(job.sockets, {}, &sim::SocketJob::number).number;
        EXPECT_TRUE(ReadBack(programmer.Chip(read_socket), job.image, programmer.host.image.Contents()));
        programmer.host.image = job.image;
        GetParam().check(programmer);
        for (const sim::SocketJob& socket : job.sockets) {
            const sim::NandChip& chip = programmer.Chip(socket.number);
            EXPECT_TRUE(WasTreatedWell(chip, GetParam())) << "socket " << socket.number;
            EXPECT_TRUE(chip.SameContents(*expected.at(socket.number))) << "socket " << socket.number;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, JobOfScheme, testing::ValuesIn(SchemeJobs()), NameOfJob);

}  // namespace
}  // namespace test
