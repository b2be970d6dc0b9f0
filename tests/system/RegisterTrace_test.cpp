// Every register access that the module makes in a set of jobs, compared with register_trace.txt.
// Work on speed must leave each access as it was: read or write, width, address and value. The file
// holds, for each job and step, the number of accesses and a digest of their sequence.
//
// A change on purpose is recorded again with `make record-trace`, and its commit says why.
// GANGNAND_TRACE_DUMP=DIR writes each job's accesses as text, one a line, so that the first that
// differs between two builds is found with diff.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/SchemeJobs.h"

namespace test {
namespace {

struct Segment {
    std::string step;
    uint64_t accesses;
    uint64_t digest;

    bool operator==(const Segment&) const = default;
};

std::string Line(const std::string& job, const Segment& segment) {
    std::ostringstream line;
    line << job << ' ' << segment.step << ' ' << segment.accesses << ' ' << std::hex << segment.digest;
    return line.str();
}

class Recorder final : public sim::BusObserver {
public:
    explicit Recorder(std::ostream* dump) : m_dump(dump) {}

    void Access(bool write, uint32_t bytes, uint32_t address, uint32_t value) override {
        ++m_accesses;
        m_digest = Mix(Mix(m_digest, uint64_t{write} << 40 | uint64_t{bytes} << 32 | address), value);
        if (m_dump != nullptr)
            *m_dump << (write ? 'W' : 'R') << bytes << ' ' << std::hex << address << ' ' << value << std::dec
                    << '\n';
    }

    Segment Close(std::string step) {
        if (m_dump != nullptr) *m_dump << "-- " << step << '\n';
        return {std::move(step), std::exchange(m_accesses, 0), std::exchange(m_digest, kStart)};
    }

private:
    static constexpr uint64_t kStart = 0xCBF29CE484222325;

    static uint64_t Mix(uint64_t digest, uint64_t word) {
        digest = (digest ^ word) * 0x9E3779B97F4A7C15;
        return digest ^ digest >> 29;
    }

    std::ostream* m_dump;
    uint64_t m_accesses = 0;
    uint64_t m_digest = kStart;
};

// The steps of Programmer::Run, each a segment of its own; a step that raises an error ends the job.
std::vector<Segment> TraceOf(const Job& job, std::ostream* dump) {
    std::srand(1);  // the block RAM test writes what the C library's generator gives, from its start
    Programmer programmer(job);
    Recorder recorder(dump);
    programmer.controller.observer = &recorder;
    std::vector<Segment> segments;
    const auto step = [&](const std::string& name, const std::function<void()>& action) {
        bool raised = false;
        try {
            action();
        } catch (const sim::HostError&) {
            raised = true;
        }
        segments.push_back(recorder.Close(raised ? name + "-raised" : name));
        return !raised;
    };
    if (step("initialize", [&] { programmer.Initialize(); }) &&
        step("power-up", [&] { programmer.PowerUp(); })) {
        for (const Operation operation : job.operations) {
            if (!step(sim::NameOf(operation), [&] { programmer.Perform(operation); })) break;
        }
        step("power-down", [&] { programmer.PowerDown(); });
    }
    step("unload", [&] { programmer.Unload(); });
    programmer.controller.observer = nullptr;
    return segments;
}

struct TracedJob {
    std::string name;
    std::function<Job()> make;
};

void PrintTo(const TracedJob& job, std::ostream* out) {
    *out << job.name;
}

// Skip Bad Blocks with one socket whose program fails in a block and one that reads a bit wrong.
Job FailingSockets(sim::FpgaModel fpga, const Geometry& geometry) {
    Job job = SchemeJob(0x01, geometry, 10, {{2}, {}, {5, 9}, {}});
    job.board.fpga = fpga;
    job.sockets[1].faults.fail_program = {4};
    job.sockets[3].faults.flipped_bits = {{.block = 6, .page = 1, .byte = 17, .bit = 3}};
    return job;
}

// Bits that read back wrong, and how many wrong bits a page may have.
Job ReadingWrong(Job job, uint32_t allowed, const std::vector<std::pair<size_t, sim::FlippedBit>>& flips) {
    if (allowed != 0) job.settings["Error bits allowed in one page"] = allowed;
    for (const auto& [socket, bit] : flips) job.sockets.at(socket).faults.flipped_bits.push_back(bit);
    return job;
}

// Socket 4 has two wrong bits in a page and fails, socket 3 one and passes.
Job FailingWithAllowance(sim::FpgaModel fpga) {
    return ReadingWrong(FailingSockets(fpga, kLargePages), 1,
                        {{3, {.block = 6, .page = 1, .byte = 18, .bit = 0}},
                         {2, {.block = 7, .page = 2, .byte = 5, .bit = 7}}});
}

Job TableJob(std::string_view name) {
    const auto entry =
        std::ranges::find(SchemeJobs(), name, [](const SchemeJobEntry& job) { return job.name; });
    if (entry == SchemeJobs().end()) throw std::out_of_range(std::string(name));
    return entry->make();
}

// Wrong bits in the list page that each socket has for itself: socket 2 has one, which the allowance
// forgives, socket 3 two.
Job MisreadListPages(sim::FpgaModel fpga, uint32_t allowed) {
    Job job = ReadingWrong(TableJob("PalmOne"), allowed,
                           {{1, {.block = 0, .page = 15, .byte = 5, .bit = 1}},
                            {2, {.block = 0, .page = 15, .byte = 6, .bit = 2}},
                            {2, {.block = 0, .page = 15, .byte = 9, .bit = 0}}});
    job.board.fpga = fpga;
    return job;
}

// Jobs of the tables that also run on the accelerated board, whose self-test makes them slow: one of
// each family, and some whose pages carry each socket's own data.
constexpr std::array kAlsoAccelerated{"Skip",
                                      "PalmOne",
                                      "QualcommMPF",
                                      "Gbbm2_Large16",
                                      "Monahans",
                                      "MtkV310_Layout",
                                      "SkipPartitionTable16Bit",
                                      "NfcLinBbt"};

Job OnTheAcceleratedBoard(Job job) {
    job.board.fpga = sim::FpgaModel::Accelerated();
    return job;
}

std::vector<TracedJob> TracedJobs() {
    std::vector<TracedJob> jobs{
        {"Failing8_standard", [] { return FailingSockets(sim::FpgaModel::Standard(), kLargePages); }},
        {"Failing8_accelerated", [] { return FailingSockets(sim::FpgaModel::Accelerated(), kLargePages); }},
        {"Failing16_standard",
         [] { return FailingSockets(sim::FpgaModel::Standard(), With16Bits(kLargePages)); }},
        {"Failing16_accelerated",
         [] { return FailingSockets(sim::FpgaModel::Accelerated(), With16Bits(kLargePages)); }},
        {"FailingSmall_accelerated_rev3",
         [] { return FailingSockets(sim::FpgaModel::Accelerated(3), kSmallPages); }},
        {"FailingWithAllowance_standard", [] { return FailingWithAllowance(sim::FpgaModel::Standard()); }},
        {"FailingWithAllowance_accelerated",
         [] { return FailingWithAllowance(sim::FpgaModel::Accelerated()); }},
        {"MisreadListPages_standard", [] { return MisreadListPages(sim::FpgaModel::Standard(), 0); }},
        {"MisreadListPages_accelerated", [] { return MisreadListPages(sim::FpgaModel::Accelerated(), 0); }},
        {"MisreadListPagesWithAllowance_standard",
         [] { return MisreadListPages(sim::FpgaModel::Standard(), 1); }},
        {"MisreadListPagesWithAllowance_accelerated",
         [] { return MisreadListPages(sim::FpgaModel::Accelerated(), 1); }},
    };
    for (const SchemeJobEntry& entry : SchemeJobs()) {
        jobs.push_back({entry.name, entry.make});
        if (std::ranges::find(kAlsoAccelerated, std::string_view(entry.name)) != kAlsoAccelerated.end())
            jobs.push_back({std::string(entry.name) + "_accelerated",
                            [make = entry.make] { return OnTheAcceleratedBoard(make()); }});
    }
    return jobs;
}

std::filesystem::path TraceFile() {
    return GANGNAND_TRACE_FILE;
}

std::map<std::string, std::vector<Segment>> RecordedTraces() {
    std::map<std::string, std::vector<Segment>> traces;
    std::ifstream file(TraceFile());
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line.front() == '#') continue;
        std::istringstream fields(line);
        std::string job;
        Segment segment;
        fields >> job >> segment.step >> segment.accesses >> std::hex >> segment.digest;
        traces[job].push_back(segment);
    }
    return traces;
}

const std::map<std::string, std::vector<Segment>>& Recorded() {
    static const auto traces = RecordedTraces();
    return traces;
}

std::unique_ptr<std::ofstream> DumpFor(const std::string& job) {
    const char* folder = std::getenv("GANGNAND_TRACE_DUMP");
    if (folder == nullptr) return nullptr;
    std::filesystem::create_directories(folder);
    return std::make_unique<std::ofstream>(std::filesystem::path(folder) / (job + ".txt"));
}

testing::AssertionResult SameTrace(const std::string& job, const std::vector<Segment>& found) {
    const auto recorded = Recorded().find(job);
    if (recorded == Recorded().end())
        return testing::AssertionFailure() << job << " has no recorded trace: make record-trace";
    for (size_t n = 0; n < std::max(found.size(), recorded->second.size()); ++n) {
        const auto line = [&](const std::vector<Segment>& segments) {
            return n < segments.size() ? Line(job, segments[n]) : "nothing";
        };
        if (n >= found.size() || n >= recorded->second.size() || found[n] != recorded->second[n])
            return testing::AssertionFailure() << "the first step whose accesses differ:\n  recorded "
                                               << line(recorded->second) << "\n  now      " << line(found);
    }
    return testing::AssertionSuccess();
}

bool Recording() {
    return std::getenv("GANGNAND_RECORD_TRACE") != nullptr;
}

class RegisterTrace : public testing::TestWithParam<TracedJob> {};

TEST_P(RegisterTrace, IsAsRecorded) {
    if (Recording()) GTEST_SKIP() << "recording";
    const auto dump = DumpFor(GetParam().name);
    EXPECT_TRUE(SameTrace(GetParam().name, TraceOf(GetParam().make(), dump.get())));
}

INSTANTIATE_TEST_SUITE_P(Jobs, RegisterTrace, testing::ValuesIn(TracedJobs()),
                         [](const auto& info) { return info.param.name; });

// Or the failure paths would not be in the trace.
TEST(RegisterTrace, FailingJobsFailWhereTheyShould) {
    for (const sim::FpgaModel fpga : {sim::FpgaModel::Standard(), sim::FpgaModel::Accelerated()}) {
        for (const Geometry& geometry : {kLargePages, With16Bits(kLargePages), kSmallPages}) {
            Programmer programmer(FailingSockets(fpga, geometry));
            EXPECT_TRUE(OnlyFail(programmer.Run(), {2, 4})) << geometry.bus_width << " bits";
        }
        EXPECT_TRUE(OnlyFail(Programmer(FailingWithAllowance(fpga)).Run(), {2, 4}));
        EXPECT_TRUE(OnlyFail(Programmer(MisreadListPages(fpga, 0)).Run(), {2, 3}));
        EXPECT_TRUE(OnlyFail(Programmer(MisreadListPages(fpga, 1)).Run(), {3}));
    }
}

TEST(RegisterTrace, HoldsEveryJobAndNoneThatIsGone) {
    if (Recording()) GTEST_SKIP() << "recording";
    std::set<std::string> names;
    for (const TracedJob& job : TracedJobs()) names.insert(job.name);
    for (const char* name : kAlsoAccelerated)
        EXPECT_TRUE(names.contains(std::string(name) + "_accelerated")) << name;
    for (const auto& [job, segments] : Recorded()) EXPECT_TRUE(names.contains(job)) << job;
}

// Runs only with GANGNAND_RECORD_TRACE set, and then writes the file anew.
TEST(RegisterTrace, Record) {
    if (!Recording()) GTEST_SKIP() << "GANGNAND_RECORD_TRACE is not set";
    std::ofstream file(TraceFile());
    file << "# job step accesses digest: written by make record-trace, compared by RegisterTrace_test.cpp\n";
    for (const TracedJob& job : TracedJobs()) {
        const auto dump = DumpFor(job.name);
        for (const Segment& segment : TraceOf(job.make(), dump.get()))
            file << Line(job.name, segment) << '\n';
    }
    ASSERT_TRUE(file.good());
}

}  // namespace
}  // namespace test
