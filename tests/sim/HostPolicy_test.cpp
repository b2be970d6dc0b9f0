// The host's ways that the module must live with: how it answers a failure, when it switches a socket
// off, and when the operator asks it to stop.
#include "tests/support/Support.h"

namespace test {
namespace {

constexpr uint32_t kSkip = 0x01;
constexpr uint32_t kFailingBlock = 2;

// Socket 2 cannot program its block 2; sockets 1 and 3 are sound.
Job FailingJob(const sim::HostPolicy& policy) {
    Job job = SchemeJob(kSkip, kLargePages, 8, {{}, {}, {}});
    job.sockets[1].faults.fail_program = {kFailingBlock};
    job.host = policy;
    return job;
}

struct Finished {
    Outcome outcome;
    std::vector<Operation> finished;
    std::map<uint32_t, Blocks> written;
};

Finished RunJob(const Job& job) {
    Programmer programmer(job);
    Finished run;
    programmer.on_operation = [&](Operation operation, bool) { run.finished.push_back(operation); };
    run.outcome = programmer.Run();
    for (const sim::SocketJob& socket : job.sockets)
        run.written[socket.number] = WrittenBlocks(programmer, socket.number);
    return run;
}

TEST(HostPolicy, GoingOnLeavesTheOthersToFinishAndStoppingFailsTheOperation) {
    const Finished go_on = RunJob(FailingJob({}));
    EXPECT_TRUE(OnlyFail(go_on.outcome, {2}));
    EXPECT_EQ(go_on.outcome.failed.at(2).report->Block(), kFailingBlock);
    EXPECT_EQ(go_on.written.at(1), (Blocks{0, 1, 2, 3, 4, 5, 6, 7}));

    const Finished stop = RunJob(FailingJob({.failure_answer = sim::FailureAnswer::kStopAtFirstFailure}));
    EXPECT_FALSE(stop.outcome.error.has_value());
    EXPECT_TRUE(stop.outcome.operation_failed);
    EXPECT_EQ(stop.finished, (std::vector<Operation>{Operation::kErase, Operation::kProgram}));
    EXPECT_EQ(stop.outcome.failed.at(2).report->Block(), kFailingBlock);
    for (const uint32_t bystander : {1, 3}) {
        EXPECT_EQ(stop.outcome.failed.at(bystander).step, "program");
        EXPECT_FALSE(stop.outcome.failed.at(bystander).report.has_value());
        EXPECT_EQ(stop.written.at(bystander), (Blocks{0, 1, 2})) << bystander;
    }
}

// A socket that stays active after its report keeps getting the cycles of the rest of the operation.
TEST(HostPolicy, ASocketSwitchedOffLateIsDrivenToTheEndOfTheOperationButStillFails) {
    const Finished at_once = RunJob(FailingJob({}));
    const Finished late = RunJob(FailingJob({.switch_off = sim::SwitchOff::kAtNextOperation}));
    EXPECT_TRUE(OnlyFail(late.outcome, {2}));
    EXPECT_EQ(late.outcome.failed.at(2).report->Block(), kFailingBlock);
    EXPECT_EQ(late.finished, at_once.finished);
    EXPECT_EQ(at_once.written.at(2), (Blocks{0, 1}));
    EXPECT_EQ(late.written.at(2), (Blocks{0, 1, 3, 4, 5, 6, 7}));
    EXPECT_EQ(late.written.at(1), at_once.written.at(1));
}

TEST(HostPolicy, AStopRequestEndsTheOperationAtItsBlock) {
    for (const Operation operation : {Operation::kErase, Operation::kProgram, Operation::kVerify}) {
        const Finished run = RunJob(FailingJob({.stop_in = operation, .stop_at_block = 5}));
        EXPECT_TRUE(run.outcome.operation_failed) << NameOf(operation);
        EXPECT_EQ(run.finished.back(), operation);
        const size_t written = operation == Operation::kErase ? 0 : operation == Operation::kProgram ? 5 : 8;
        EXPECT_EQ(run.written.at(1).size(), written) << NameOf(operation);
    }
}

// The stop goes by the block that the module has come to, not by how often it has looked: blocks
// that the host left out or that a chip has bad lie below the stop block, so the two part. Socket 1
// has block 2 bad; blocks 1 and 3 are left out of both lists; the stop comes at block 5. On the
// accelerated board the module also looks once before its first block.
using StopOnEitherBoard = testing::TestWithParam<sim::FpgaModel>;

TEST_P(StopOnEitherBoard, EndsTheOperationAtItsBlockPastLeftOutAndBadBlocks) {
    const auto job_stopping_in = [](Operation operation) {
        Job job = SchemeJob(kSkip, kLargePages, 8, {{2}, {}});
        job.board.fpga = GetParam();
        job.host = {.stop_in = operation, .stop_at_block = 5, .deselected = {{{1, 3}, {1, 3}}}};
        return job;
    };
    const ByteVector written = Filled(kLargePages.PageBytes(), 0x3C);

    // The erase goes by physical block and spares the bad one.
    {
        Job job = job_stopping_in(Operation::kErase);
        job.operations = {Operation::kErase};
        Programmer programmer(job);
        for (const uint32_t socket : {1, 2}) {
            for (uint32_t block = 0; block < kLargePages.blocks; ++block) {
                if (!programmer.Chip(socket).IsFactoryBad(block))
                    programmer.Chip(socket).SetPage({block, 0}, written);
            }
        }
        EXPECT_TRUE(programmer.Run().operation_failed);
        EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
        EXPECT_EQ(WrittenBlocks(programmer, 2), (Blocks{1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    }
    // Image blocks 0, 2 and 4, which socket 1 holds in blocks 0, 3 and 5.
    {
        Programmer programmer(job_stopping_in(Operation::kProgram));
        EXPECT_TRUE(programmer.Run().operation_failed);
        EXPECT_EQ(WrittenBlocks(programmer, 1), (Blocks{0, 3, 5}));
        EXPECT_EQ(WrittenBlocks(programmer, 2), (Blocks{0, 2, 4}));
        EXPECT_TRUE(HoldsBlock(programmer, 1, 5, 4));
    }
    // What is wrong in image block 4 of socket 1 is found; what is wrong in the left-out block 3 and
    // in the stop block 5 of socket 2 is not: a page written there for the blank check, a flipped bit
    // for the verify.
    for (const Operation operation : {Operation::kBlankCheck, Operation::kVerify}) {
        Programmer programmer(job_stopping_in(operation));
        if (operation == Operation::kVerify) {
            ASSERT_TRUE(AllPass(programmer.Run({Operation::kErase, Operation::kProgram})));
            programmer.Chip(1).faults.flipped_bits = {{5, 1, 7, 0}};
            programmer.Chip(2).faults.flipped_bits = {{3, 1, 7, 0}, {5, 1, 7, 0}};
        } else {
            for (const auto& [socket, block] : {std::pair{1U, 5U}, {2, 3}, {2, 5}})
                programmer.Chip(socket).SetPage({block, 1}, written);
        }
        const Outcome outcome = programmer.Run({operation});
        EXPECT_TRUE(outcome.operation_failed) << NameOf(operation);
        ASSERT_TRUE(outcome.failed.at(1).report.has_value()) << NameOf(operation);
        EXPECT_EQ(outcome.failed.at(1).report->Block(), 4U) << NameOf(operation);
        EXPECT_FALSE(outcome.failed.at(2).report.has_value()) << NameOf(operation);
    }
}

INSTANTIATE_TEST_SUITE_P(HostPolicy, StopOnEitherBoard,
                         testing::Values(sim::FpgaModel::Standard(), sim::FpgaModel::Accelerated()),
                         [](const testing::TestParamInfo<sim::FpgaModel>& info) {
                             return info.param.IsAccelerated() ? "Accelerated" : "Standard";
                         });

// A pin is driven low or high, and the last two arguments of the call are reserved; the control pins
// come as the set 16. Anything else is a call the host does not take.
TEST(HostPolicy, PinsAreSetInTheOneFormTheHostTakes) {
    Programmer programmer({.sockets = {{1}}});
    const ProtocolFaultsExpected expected;
    programmer.host.PinLevelSet(PIN_WP, PIN_HIGH, 0, 0);
    programmer.host.PinLevelSet(PIN_WP, PIN_LOW, 0, 0);
    EXPECT_TRUE(expected.faults.empty());
    programmer.host.PinLevelSet(PIN_WP, PIN_HIGH, 1, 0);
    programmer.host.PinLevelSet(PIN_WP, PIN_LOW, 0, 0x100);
    programmer.host.PinLevelSet(PIN_WP, static_cast<PIN_LEVEL_E>(2), 0, 0);
    EXPECT_EQ(expected.faults.size(), 3U);
    programmer.host.CtrlPinsSet(16, PIN_WE, PIN_RE, PIN_ALE, PIN_CLE);
    EXPECT_EQ(expected.faults.size(), 3U);
    programmer.host.CtrlPinsSet(17, PIN_WE, PIN_RE, PIN_ALE, PIN_CLE);
    EXPECT_EQ(expected.faults.size(), 4U);
}

}  // namespace
}  // namespace test
