// Every job of every family again: with other bad blocks, boards, sets of chips and faults.
#include <numeric>

#include "tests/system/Variations.h"

namespace test {
namespace {

// It withholds a block that is bad on one socket from all of them.
constexpr uint32_t kReadBackScheme = 0x8C;

struct Result {
    Outcome outcome;
    std::map<uint32_t, std::shared_ptr<sim::NandChip>> chips;
};

// A read that an earlier job ended with leaves its image behind; this job brings its own.
Result RunOn(Programmer& programmer, const Job& job) {
    programmer.host.image = job.image;
    Result result{programmer.Run(), {}};
    for (const sim::SocketJob& socket : job.sockets)
        result.chips[socket.number] = programmer.SharedChip(socket.number);
    return result;
}

Result RunFresh(const Job& job) {
    Programmer programmer(job);
    return RunOn(programmer, job);
}

// A socket that fails in the middle of a block may be left a page further on one board than on another.
testing::AssertionResult SameResult(const Result& expected, const Result& found) {
    if (found.outcome.error) return AllPass(found.outcome);
    for (const auto& [number, chip] : expected.chips) {
        if (expected.outcome.Passed(number) != found.outcome.Passed(number))
            return testing::AssertionFailure() << "socket " << number << " has another verdict";
        if (expected.outcome.Passed(number) && !chip->SameContents(*found.chips.at(number)))
            return testing::AssertionFailure() << "socket " << number << " has other contents";
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult LacksNone(const std::set<sim::PageNumber>& found,
                                   const std::set<sim::PageNumber>& expected) {
    for (const sim::PageNumber& page : expected) {
        if (!found.contains(page))
            return testing::AssertionFailure()
                   << "image block " << page.block << ", page " << page.page << " is nowhere";
    }
    return testing::AssertionSuccess();
}

class Sweep : public testing::TestWithParam<SchemeJobEntry> {
protected:
    // The job's own first socket, which passes, and three with random bad blocks.
    Job WithRandomSockets(uint32_t seed) {
        Dice dice(GetParam().name, seed);
        Job job = m_job;
        job.sockets = {m_job.sockets.front()};
        m_trace = Format("seed %u", seed);
        for (uint32_t number = 1; number <= kNumSockets; ++number) {
            if (number == Anchor()) continue;
            job.sockets.push_back({number, RandomBadBlocks(m_job, dice)});
            m_trace += Format(", socket %u: ", number) + Listed(job.sockets.back().bad_blocks);
        }
        return job;
    }

    uint32_t Anchor() const { return m_job.sockets.front().number; }
    bool SocketsAreIndependent() const { return m_job.settings.at(kSchemeSetting) != kReadBackScheme; }

    // The anchor socket never fails, so nothing that happens to the others may end the job.
    void ExpectSound(const Result& result, const Result& usual) const {
        EXPECT_FALSE(result.outcome.error || result.outcome.operation_failed)
            << AllPass(result.outcome).message();
        for (const auto& [number, chip] : result.chips) {
            if (!result.outcome.Passed(number)) continue;
            EXPECT_TRUE(WasTreatedWell(*chip, GetParam())) << "socket " << number;
        }
        EXPECT_TRUE(result.outcome.Passed(Anchor()));
        EXPECT_TRUE(!SocketsAreIndependent() ||
                    result.chips.at(Anchor())->SameContents(*usual.chips.at(Anchor())));
    }

    static Job WithEveryOperation(Job job) {
        job.operations = EveryOperation();
        return job;
    }

    const Job m_job = WithEveryOperation(GetParam().make());
    std::string m_trace;
};

TEST_P(Sweep, RandomBadBlocksHarmNeitherAPassingSocketNorItsNeighbours) {
    const Result usual = RunFresh(m_job);
    // What all of the job's own chips hold is what no bad block may cost.
    std::set<sim::PageNumber> essential = ImagePagesOn(*usual.chips.at(Anchor()), m_job.image);
    for (const auto& [number, chip] : usual.chips) {
        const auto held = ImagePagesOn(*chip, m_job.image);
        std::erase_if(essential, [&](const sim::PageNumber& page) { return !held.contains(page); });
    }

    for (const uint32_t seed : Seeds(2)) {
        const Job job = WithRandomSockets(seed);
        SCOPED_TRACE(m_trace);
        const Result result = RunFresh(job);
        ExpectSound(result, usual);
        for (const auto& [number, chip] : result.chips) {
            if (!result.outcome.Passed(number) || GetParam().drops_pages != nullptr) continue;
            EXPECT_TRUE(LacksNone(ImagePagesOn(*chip, m_job.image), essential)) << "socket " << number;
        }
    }
}

// The second board gets three sets of chips in one load.
TEST_P(Sweep, NeitherTheBoardNorTheWindowNorEarlierChipsChangeTheResult) {
    for (const uint32_t seed : Seeds(1)) {
        Job job = WithRandomSockets(seed);
        SCOPED_TRACE(m_trace);
        Dice dice(GetParam().name, seed);
        job.board = {.fpga = sim::FpgaModel::Standard(),
                     .low_byte_first = job.board.low_byte_first,
                     .window_blocks = 1000,
                     .work_space_blocks = job.board.work_space_blocks,
                     .pins = RandomPins(dice)};
        const std::string other_pins = RandomPins(dice);
        SCOPED_TRACE("adapters " + job.board.pins + " and " + other_pins);
        const Result expected = RunFresh(job);

        Job other = m_job;
        other.board.fpga = sim::FpgaModel::Accelerated(3 + seed % 4);
        other.board.window_blocks = 1;
        other.board.pins = other_pins;
        Programmer programmer(other);
        // The checks look at the chips beside the job's own image, which the read replaced.
        const auto passes_and_checks = [&] {
            ASSERT_TRUE(AllPass(RunOn(programmer, m_job).outcome));
            programmer.host.image = m_job.image;
            GetParam().check(programmer);
        };
        passes_and_checks();
        programmer.ReplaceChips(job.sockets);
        EXPECT_TRUE(SameResult(expected, RunOn(programmer, job)));
        programmer.ReplaceChips(m_job.sockets);
        passes_and_checks();
    }
}

TEST_P(Sweep, ASocketThatIsRefusedOrFailsLeavesTheOthersAlone) {
    Job job = m_job;
    Blocks written;
    Result usual;
    {
        Programmer programmer(job);
        usual = RunOn(programmer, job);
        written = WrittenBlocks(programmer, job.sockets[1].number);
    }
    ASSERT_FALSE(written.empty());
    job.sockets[1].faults.fail_program = {written[written.size() / 2]};
    // No scheme has room on a device with two good blocks, but some never refuse one.
    job.sockets[2].bad_blocks.resize(job.device->Shape().blocks - 2);
    std::iota(job.sockets[2].bad_blocks.begin(), job.sockets[2].bad_blocks.end(), 1);
    if (!SocketsAreIndependent()) job.sockets[2] = m_job.sockets[2];

    const Result result = RunFresh(job);
    ExpectSound(result, usual);
    EXPECT_FALSE(result.outcome.Passed(job.sockets[1].number));
    if (job.sockets.size() < 4) return;
    const uint32_t bystander = job.sockets[3].number;
    EXPECT_TRUE(result.outcome.Passed(bystander) &&
                result.chips.at(bystander)->SameContents(*usual.chips.at(bystander)));
}

// LeakSanitizer watches the heap.
TEST_P(Sweep, EverythingIsGivenBackAfterAFailedAllocationOrAStop) {
    for (uint64_t failing = 1;; ++failing) {
        Programmer programmer(m_job);
        programmer.host.failing_allocation = failing;
        programmer.host.stop_from_poll = 2;
        const Outcome outcome = programmer.Run({Operation::kProgram, Operation::kVerify});
        const bool failed = programmer.host.allocations >= failing;
        programmer.Unload();

        ASSERT_EQ(outcome.error.has_value(), failed)
            << "allocation " << failing << ": " << AllPass(outcome).message();
        ASSERT_FALSE(outcome.AllPassed());
        ASSERT_EQ(programmer.host.LiveAllocations(), 0U) << "allocation " << failing;
        ASSERT_EQ(LM_Phapi::PoolEntries(), 0U);
        if (!failed) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, Sweep, testing::ValuesIn(SchemeJobs()), NameOfJob);

}  // namespace
}  // namespace test
