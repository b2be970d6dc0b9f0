// Every job of every family again: with other bad blocks, boards, sets of chips and faults.
#include <bit>
#include <numeric>
#include <optional>
#include <ranges>

#include "tests/system/Variations.h"

namespace test {
namespace {

// It withholds a block that is bad on one socket from all of them.
constexpr uint32_t kReadBackScheme = 0x8C;

struct Result {
    Outcome outcome;
    std::map<uint32_t, std::shared_ptr<sim::NandChip>> chips;
    std::vector<sim::Report> reports{};
    uint64_t stops = 0;  // the host's answers that asked to stop
    uint64_t programs = 0;
    uint64_t compares = 0;  // by the state machine
    Blocks left_out{};      // of those the job took out of the program selection
    // A read that passed: the socket it read and what it brought back.
    std::optional<uint32_t> read_socket{};
    ByteVector read{};
};

// A read that an earlier job ended with leaves its image behind; this job brings its own.
Result RunOn(Programmer& programmer, const Job& job) {
    programmer.host.image = job.image;
    Result result;
    // The read is of the lowest-numbered socket that takes part, and it still does if the read passed.
    programmer.on_operation = [&](Operation operation, bool succeeded) {
        if (operation != Operation::kRead || !succeeded) return;
        result.read_socket = OperatorNumber(std::bit_width(programmer.host.Surviving()) - 1);
        result.read = programmer.host.image.Contents();
    };
    result.outcome = programmer.Run();
    programmer.on_operation = nullptr;
    result.reports = programmer.host.reports;
    result.stops = programmer.host.stops_asked;
    // A partition scheme takes every block out of the list and puts back those that carry its data,
    // whatever the host had chosen, and a table block that is written before all others is taken out
    // again once written, so that the main pass passes it by. So a block is left out when the list
    // does not hold it at the end and never held it while the module asked.
    for (const uint32_t block : job.host.deselected[BLOCK_SEL_PROG]) {
        if (!programmer.host.BlockSelGet(BLOCK_SEL_PROG, block) &&
            !programmer.host.WasSelectedWhenAsked(BLOCK_SEL_PROG, block))
            result.left_out.push_back(block);
    }
    result.programs = programmer.fpga.StateMachinePrograms();
    result.compares = programmer.fpga.StateMachineRuns() - result.programs;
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

// Every page that the chip holds is where the usual run put it: a run that stopped early, or left blocks
// out, has written less, but nothing else.
testing::AssertionResult Within(const sim::NandChip& chip, const sim::NandChip& usual) {
    const sim::ChipModel& model = chip.Model();
    for (uint32_t block = 0; block < model.blocks; ++block) {
        if (chip.IsErased(block)) continue;
        for (uint32_t page = 0; page < model.pages_per_block; ++page) {
            const std::vector<uint8_t> bytes = chip.Page(block, page);
            if (!IsBlank(bytes) && bytes != usual.Page(block, page))
                return testing::AssertionFailure() << "block " << block << ", page " << page
                                                   << " holds what the usual run did not put there";
        }
    }
    return testing::AssertionSuccess();
}

// What the read brought back: every page of the image that the chip it read holds, in its place. The
// blocks a layout leaves without image data, such as a partition's reserve, may come back as anything.
// A block that was left out of the program list has no place of its own on the chip, though the copy
// of a boot structure may hold its pages elsewhere: the read owes nothing for it.
testing::AssertionResult BroughtBack(const Result& result, ConstBytes image) {
    if (!result.read_socket) return testing::AssertionSuccess();
    const sim::NandChip& chip = *result.chips.at(*result.read_socket);
    ByteVector read = result.read;
    const uint64_t block_bytes = chip.Model().BlockBytes();
    for (const uint32_t block : result.left_out) {
        const uint64_t offset = block * block_bytes;
        if (offset + block_bytes <= std::min<uint64_t>(image.size(), read.size()))
            std::copy_n(image.begin() + offset, block_bytes, read.begin() + offset);
    }
    return ReadBack(chip, image, read) << " (socket " << *result.read_socket << " was read)";
}

bool HasDeselection(const Job& job) {
    return std::ranges::any_of(job.host.deselected, [](const auto& blocks) { return !blocks.empty(); });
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
    // The job's own first socket, which passes, and three with random bad blocks, on a random board
    // and host.
    // With `planned`, the host's ways follow the seed. The job's own socket moves off socket 1, which a
    // read then reads with random bad blocks; that socket has every third area of the layout from the
    // `turn`-th on.
    Job WithRandomSockets(uint32_t seed, uint32_t turn, bool byte_order = false, bool planned = true) {
        Dice dice(GetParam().name, seed);
        Job job = m_job;
        m_trace = Format("seed %u", seed) + DrawFourSockets(job, dice, Areas(), turn);
        m_anchor = job.sockets.front().number;
        // The read is of another socket than the anchor, which may not fit what the read brought back.
        if (GetParam().reads_own_pages != nullptr) job.operations.pop_back();
        const Draw draw = RandomDraw(job, dice, byte_order);
        Apply(draw, job);
        job.sockets.front().bad_block_form = m_job.sockets.front().bad_block_form;
        m_trace += "; " + draw.text;
        m_outlasting = false;
        if (planned) m_trace += "; " + PlanHost(seed, job, dice);
        return job;
    }

    // Any two seeds in a row give every scheme every way of the host. Odd seeds go on after a failure,
    // switch a socket off at once and have the operator stop, and one in eight has a state machine
    // outlast its polls as well. Even seeds stop at the first failure, switch a socket off at the next
    // operation, double the work space and take blocks out of both selection lists.
    std::string PlanHost(uint32_t seed, Job& job, Dice& dice) {
        const bool odd = seed % 2 == 1;
        job.host.failure_answer =
            odd ? sim::FailureAnswer::kGoOnWhileASocketIsLeft : sim::FailureAnswer::kStopAtFirstFailure;
        job.host.switch_off = odd ? sim::SwitchOff::kAtOnce : sim::SwitchOff::kAtNextOperation;
        job.board.work_space_blocks = m_job.board.work_space_blocks * (odd ? 1 : 2);
        const std::string text = Format(
            "planned: host answers %s, switches off %s, work space of %u blocks; ",
            sim::kFailureAnswerNames.at(static_cast<size_t>(job.host.failure_answer)),
            sim::kSwitchOffNames.at(static_cast<size_t>(job.host.switch_off)), job.board.work_space_blocks);
        if (!odd) return text + AddRandomDeselection(job, dice);
        m_outlasting = dice.OneIn(8);
        return text + AddRandomStop(job, dice) +
               (m_outlasting ? "; " + MakeRandomRunOutlastItsPolls(job, dice) : "");
    }

    // The job's own first socket, where the job under test has it, and where the usual run had it.
    uint32_t Anchor() const { return m_anchor; }
    uint32_t UsualAnchor() const { return m_job.sockets.front().number; }

    // The job as it stands, run once.
    const Result& Usual() {
        if (!m_usual) m_usual = RunFresh(m_job);
        return *m_usual;
    }
    const std::vector<Area>& Areas() {
        if (m_areas.empty()) m_areas = LayoutAreas(m_job, *Usual().chips.at(UsualAnchor()));
        return m_areas;
    }
    bool SocketsAreIndependent() const { return m_job.settings.at(kSchemeSetting) != kReadBackScheme; }

    // The anchor socket never fails, so nothing that happens to the others may end the job, unless the
    // operator asked to stop. Blocks left out of the selection are left out on the anchor's chip.
    void ExpectSound(const Job& job, const Result& result, const Result& usual) const {
        if (result.stops > 0) return ExpectStopped(job, result, usual);
        EXPECT_FALSE(result.outcome.error || result.outcome.operation_failed)
            << AllPass(result.outcome).message();
        for (const auto& [number, chip] : result.chips) {
            if (!result.outcome.Passed(number)) continue;
            EXPECT_TRUE(WasTreatedWell(*chip, GetParam())) << "socket " << number;
        }
        EXPECT_TRUE(result.outcome.Passed(Anchor()));
        if (!SocketsAreIndependent()) return;
        const sim::NandChip& anchor = *result.chips.at(Anchor());
        if (!HasDeselection(job)) {
            EXPECT_TRUE(anchor.SameContents(*usual.chips.at(UsualAnchor())));
            return;
        }
        EXPECT_TRUE(Within(anchor, *usual.chips.at(UsualAnchor())));
        // Some schemes move a page or two across the edge of a block, to a block that was selected: a
        // block whose one essential page lies at its edge may be held though it was left out.
        const std::set<sim::PageNumber> held = ImagePagesOn(anchor, m_job.image);
        const uint32_t last_page = anchor.Model().pages_per_block - 1;
        for (const uint32_t block : result.left_out) {
            const auto of_block = [&](const sim::PageNumber& page) { return page.block == block; };
            std::vector<sim::PageNumber> essential;
            std::ranges::copy_if(m_essential, std::back_inserter(essential), of_block);
            const bool lone_edge_page =
                essential.size() == 1 && (essential[0].page == 0 || essential[0].page == last_page);
            EXPECT_TRUE(essential.empty() || lone_edge_page ||
                        !std::ranges::includes(held | std::views::filter(of_block), essential))
                << "image block " << block << " was programmed, though not selected";
        }
    }

    // A stop ends its operation, though no socket failed, and leaves the anchor's chip as far as it got.
    void ExpectStopped(const Job& job, const Result& result, const Result& usual) const {
        EXPECT_FALSE(result.outcome.error.has_value()) << AllPass(result.outcome).message();
        EXPECT_TRUE(result.outcome.operation_failed) << "the operation went on after the stop";
        const auto anchor = result.outcome.failed.find(Anchor());
        ASSERT_NE(anchor, result.outcome.failed.end());
        EXPECT_EQ(anchor->second.step, sim::NameOf(*job.host.stop_in));
        EXPECT_FALSE(anchor->second.report.has_value());
        EXPECT_TRUE(!SocketsAreIndependent() ||
                    Within(*result.chips.at(Anchor()), *usual.chips.at(UsualAnchor())));
    }

    // A page that outlasts the module's patience fails, and the anchor with it. Without such a page the
    // job is sound, or stopped.
    void ExpectOutlastedPagesFail(const Job& job, const Result& result, const Result& usual) const {
        const bool programs = job.board.fpga.program_polls > kMostProgramPolls;
        if ((programs ? result.programs : result.compares) == 0) return ExpectSound(job, result, usual);
        EXPECT_FALSE(result.outcome.AllPassed());
        EXPECT_FALSE(result.outcome.Passed(Anchor())) << "a page that never ended passed";
    }

    // A host that stops at the first failure sees that failure as one that goes on would, and no more.
    // `reference` ran the same job with a host that goes on.
    void ExpectStoppedAtTheFirstFailure(const Job& job, const Result& stopped, const Result& reference,
                                        const Result& usual) const {
        if (reference.reports.empty()) return ExpectSound(job, stopped, usual);
        ASSERT_FALSE(stopped.reports.empty());
        const sim::Report& first = stopped.reports.front();
        const sim::Report& expected = reference.reports.front();
        EXPECT_TRUE(first.op == expected.op && first.sockets == expected.sockets &&
                    first.address == expected.address)
            << "the first report differs";
        EXPECT_FALSE(stopped.outcome.AllPassed());
        EXPECT_TRUE(std::ranges::none_of(stopped.reports, [&](const sim::Report& report) {
            return HasSocket(report.sockets, kNumSockets - Anchor());
        }));
        // A scheme that refuses a socket while it builds its pages reports it as a read and goes on.
        const std::string& step =
            stopped.outcome.failed.at(OperatorNumber(std::countr_zero(first.sockets))).step;
        const std::map<std::string, DEV_OP_E> own_reports{{"erase", AlgorithmTypes::ERASE},
                                                          {"blank-check", AlgorithmTypes::BLANKCHECK},
                                                          {"program", AlgorithmTypes::PROGRAM},
                                                          {"verify", AlgorithmTypes::VERIFY}};
        if (own_reports.contains(step) && own_reports.at(step) == first.op && first.asleep == 0) {
            EXPECT_TRUE(stopped.outcome.operation_failed || stopped.outcome.error)
                << "the " << step << " went on";
        }
    }

    static Job WithEveryOperation(Job job) {
        job.operations = EveryOperation();
        return job;
    }

    const Job m_job = WithEveryOperation(GetParam().make());
    uint32_t m_anchor = UsualAnchor();
    std::optional<Result> m_usual;
    std::vector<Area> m_areas;
    std::string m_trace;
    bool m_outlasting = false;
    // The image pages that the usual run put on every chip.
    std::set<sim::PageNumber> m_essential;
};

TEST_P(Sweep, RandomBadBlocksHarmNeitherAPassingSocketNorItsNeighbours) {
    const Result& usual = Usual();
    // What all of the job's own chips hold is what no bad block may cost.
    std::set<sim::PageNumber>& essential = m_essential;
    essential = ImagePagesOn(*usual.chips.at(UsualAnchor()), m_job.image);
    for (const auto& [number, chip] : usual.chips) {
        const auto held = ImagePagesOn(*chip, m_job.image);
        std::erase_if(essential, [&](const sim::PageNumber& page) { return !held.contains(page); });
    }

    for (const uint32_t seed : Seeds(2)) {
        const Job job = WithRandomSockets(seed, seed);
        SCOPED_TRACE(m_trace);
        const Result result = RunFresh(job);
        if (std::getenv("GANGNAND_TRACE") != nullptr)
            std::cout << Format("%s (0x%02X): ", GetParam().name, m_job.settings.at(kSchemeSetting))
                      << m_trace << "; stopped " << result.stops << ", reported " << result.reports.size()
                      << ", left out " << Listed(result.left_out) << std::endl;
        if (job.host.failure_answer == sim::FailureAnswer::kStopAtFirstFailure) {
            Job going_on = job;
            going_on.host.failure_answer = sim::FailureAnswer::kGoOnWhileASocketIsLeft;
            const Result reference = RunFresh(going_on);
            EXPECT_TRUE(BroughtBack(result, m_job.image));
            EXPECT_TRUE(BroughtBack(reference, m_job.image));
            ExpectStoppedAtTheFirstFailure(job, result, reference, usual);
            continue;
        }
        EXPECT_TRUE(BroughtBack(result, m_job.image));
        if (m_outlasting) {
            ExpectOutlastedPagesFail(job, result, usual);
            continue;
        }
        ExpectSound(job, result, usual);
        if (result.stops > 0) continue;
        for (const auto& [number, chip] : result.chips) {
            if (!result.outcome.Passed(number) || GetParam().drops_pages != nullptr) continue;
            EXPECT_TRUE(LacksNone(ImagePagesOn(*chip, m_job.image), essential)) << "socket " << number;
        }
    }
}

// The second board gets three sets of chips in one load.
TEST_P(Sweep, NeitherTheBoardNorTheWindowNorEarlierChipsChangeTheResult) {
    for (const uint32_t seed : Seeds(1)) {
        Job job = WithRandomSockets(seed, seed + 2, true, false);
        SCOPED_TRACE(m_trace);
        Dice dice(GetParam().name, seed);
        job.host.failure_answer = sim::FailureAnswer::kGoOnWhileASocketIsLeft;
        Job other = m_job;
        other.operations = job.operations;  // which the programmer keeps for every job it runs
        other.board = job.board;
        other.board.fpga = sim::FpgaModel::Accelerated(3 + seed % 4);
        other.board.fpga.program_polls = job.board.fpga.program_polls;
        other.board.fpga.compare_polls = job.board.fpga.compare_polls;
        other.host = job.host;
        job.board = {.fpga = sim::FpgaModel::Standard(),
                     .low_byte_first = job.board.low_byte_first,
                     .window_blocks = 1000,
                     .work_space_blocks = job.board.work_space_blocks,
                     .pins = RandomPins(dice)};
        const std::string other_pins = RandomPins(dice);
        SCOPED_TRACE("adapters " + job.board.pins + " and " + other_pins);
        const Result expected = RunFresh(job);
        EXPECT_TRUE(BroughtBack(expected, m_job.image));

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
        programmer.Unload();
        EXPECT_TRUE(programmer.controller.LeftAsFound());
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

    // The host switches the failed socket off at the next operation, or at once.
    Result result;
    for (const sim::SwitchOff switch_off : {sim::SwitchOff::kAtNextOperation, sim::SwitchOff::kAtOnce}) {
        job.host.switch_off = switch_off;
        SCOPED_TRACE(sim::kSwitchOffNames.at(static_cast<size_t>(switch_off)));
        result = RunFresh(job);
        ExpectSound(job, result, usual);
        EXPECT_FALSE(result.outcome.Passed(job.sockets[1].number));
    }

    // Told to stop, the module ends the program at the failure and reports nobody else, unless it had
    // switched sockets off for a page that they sit out: then it must go on.
    Job stopping = m_job;
    stopping.sockets[1].faults = job.sockets[1].faults;
    stopping.host.failure_answer = sim::FailureAnswer::kStopAtFirstFailure;
    const Result stopped = RunFresh(stopping);
    ASSERT_FALSE(stopped.reports.empty());
    EXPECT_EQ(stopped.outcome.operation_failed || stopped.outcome.error.has_value(),
              stopped.reports.front().asleep == 0);
    EXPECT_EQ(stopped.reports.front().op, AlgorithmTypes::PROGRAM);
    EXPECT_TRUE(std::ranges::all_of(stopped.reports, [&](const sim::Report& report) {
        return report.sockets == SocketBit(kNumSockets - job.sockets[1].number);
    }));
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
