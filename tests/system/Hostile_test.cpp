// Every job with input that nobody meant: whatever comes of it, it is a result, a reported socket or an
// error that a user can act on. The sanitizers and the test's time limit watch for the rest.
#include <bit>

#include "tests/system/Variations.h"

namespace test {
namespace {

// How much of a changed job is carried out; a changed setting can make it huge.
constexpr uint64_t kBytesPerOperation = 256 << 10;

// What a run of the unchanged job shows to be worth changing.
struct Targets {
    std::vector<std::string> settings;
    std::vector<std::pair<uint64_t, uint32_t>> image_reads;
    std::map<uint32_t, std::shared_ptr<sim::NandChip>> programmed;
};

Targets FindTargets(const Job& job) {
    Targets targets;
    std::set<std::string> asked;
    Programmer programmer(job);
    programmer.host.on_setting = [&](const char* name) { asked.insert(name); };
    programmer.host.on_image_read = [&](uint64_t offset, uint32_t length) {
        targets.image_reads.emplace_back(offset, length);
    };
    programmer.Run({Operation::kProgram});
    asked.erase(kSchemeSetting);
    for (const std::string& name : asked) {
        // The settings that the job uses come up more often, and its many unused partitions less.
        const auto given = job.settings.find(name);
        const bool used = given != job.settings.end() && given->second != kNoBlock && given->second != 0;
        targets.settings.insert(targets.settings.end(),
                                used                                          ? 8
                                : name.find("Partition") == std::string::npos ? 3
                                                                              : 1,
                                name);
    }
    for (const sim::SocketJob& socket : job.sockets)
        targets.programmed[socket.number] = programmer.SharedChip(socket.number);
    return targets;
}

class Mutator {
public:
    Mutator(const Targets& targets, Job& job, Dice& dice) : m_targets(targets), m_job(job), m_dice(dice) {}

    // Answers what it did.
    std::string ChangeSomething() {
        const uint32_t choice = m_dice.Below(m_targets.image_reads.empty() ? 7 : 11);
        return choice < 4   ? ChangeSetting()
               : choice < 6 ? ChangeGeometry()
               : choice < 7 ? CutImage()
                            : CorruptImage();
    }

private:
    uint32_t Extreme() {
        const Geometry shape = m_job.device->Shape();
        const uint32_t size = shape.blocks * m_dice.OneOf(Blocks{1, 1, 1, shape.pages_per_block,
                                                                 shape.pages_per_block * shape.main_bytes});
        return m_dice.OneOf(Blocks{0, 1, 2, size - 1, size, size + 1, m_dice.Below(size), 0xFFFF, 0x7FFFFFFF,
                                   0x80000000, 0xFFFFFFFE, 0xFFFFFFFF});
    }

    std::string ChangeSetting() {
        const std::string name = m_dice.OneOf(m_targets.settings);
        if (m_dice.OneIn(6) && m_job.settings.erase(name) > 0) return "no \"" + name + "\"";
        uint32_t& value = m_job.settings[name];
        value = m_dice.OneIn(5) ? value + m_dice.Below(5) - 2 : Extreme();
        return Format("\"%s\" = %u", name.c_str(), value);
    }

    std::string ChangeGeometry() {
        Geometry g = m_job.device->Shape();
        switch (m_dice.Below(7)) {
            case 0:
                g.image_blocks = g.blocks =
                    m_dice.OneOf(Blocks{1, 2, 3, 5, g.blocks / 2 + 1, g.blocks + 1, 2 * g.blocks});
                break;
            case 1:
                g.image_blocks =
                    m_dice.OneOf(Blocks{1, 2, g.blocks / 2 + 1, g.blocks, g.blocks + 1, 2 * g.blocks});
                break;
            case 2: g.pages_per_block = m_dice.OneOf(Blocks{2, 3, 16, 33, 64, 128}); break;
            case 3: g.main_bytes = m_dice.OneOf(Blocks{512, 1024, 1536, 2048, 4096, 8192}); break;
            case 4: g.spare_bytes = m_dice.OneOf(Blocks{16, 18, 32, 64, 128, 218, 224}); break;
            case 5: g.bus_width = 24 - g.bus_width; break;
            default:
                g.max_bad_blocks =
                    m_dice.OneOf(Blocks{0, 1, 2, g.blocks / 2, g.blocks - 1, g.blocks, g.blocks + 1});
        }
        m_job.device = g;
        for (sim::SocketJob& socket : m_job.sockets)
            std::erase_if(socket.bad_blocks, [&](uint32_t block) { return block >= g.blocks; });
        return Format("%u blocks (%u in the image, %u bad) of %u x (%u + %u), %u bits", g.blocks,
                      g.ImageBlocks(), g.max_bad_blocks, g.pages_per_block, g.main_bytes, g.spare_bytes,
                      g.bus_width);
    }

    std::string CutImage() {
        m_job.image.resize(m_dice.Below(m_job.image.size()));
        return Format("image cut to %zu bytes", m_job.image.size());
    }

    // Headers keep their counts and offsets near the start, and small.
    std::string CorruptImage() {
        const auto [start, length] = m_dice.OneOf(m_targets.image_reads);
        const uint64_t at =
            start + m_dice.Below(std::min(length, m_dice.OneOf(Blocks{16, 64, 256, length}))) / 2 * 2;
        const uint32_t value = Extreme();
        const uint32_t bytes = m_dice.OneOf(Blocks{1, 2, 4, 4});
        for (uint32_t n = 0; n < bytes && at + n < m_job.image.size(); ++n)
            m_job.image[at + n] = value >> 8 * n;
        return Format("%u image bytes at %llu = 0x%X", bytes, static_cast<unsigned long long>(at), value);
    }

    const Targets& m_targets;
    Job& m_job;
    Dice& m_dice;
};

// Tables and their signatures lie early in a page or at the start of a spare area.
void CopyCorrupted(const sim::NandChip& from, sim::NandChip& to, Dice& dice) {
    const sim::ChipModel& model = from.Model();
    // A changed geometry leaves the new chips as they are.
    if (to.Model().PageBytes() != model.PageBytes() || to.Model().BlockBytes() != model.BlockBytes()) return;
    for (uint32_t block = 0; block < std::min(model.blocks, to.Model().blocks); ++block) {
        for (uint32_t page = 0; page < model.pages_per_block && !from.IsErased(block); ++page) {
            ByteVector bytes = from.Page(block, page);
            for (uint32_t n = dice.Below(4); n > 0; --n) {
                bytes[dice.OneOf(Blocks{dice.Below(16), dice.Below(512), 512 + dice.Below(16)})] =
                    dice.OneOf(Blocks{0x00, 0xFF, dice.Below(256)});
            }
            to.SetPage({block, page}, bytes);
        }
    }
}

// The checks deep inside are a safety net: their texts tell a user nothing. Nor does a blank text.
testing::AssertionResult UserCanActOn(const sim::HostError& error) {
    const bool from_net = error.file.ends_with("Fields.cpp") || error.file.ends_with("SocketBuffers.cpp") ||
                          std::string_view(error.what()).ends_with("is not a page");
    return testing::AssertionResult(!from_net && error.code != ERR_NO_MEMORY && HasText(error))
           << "error " << error.code << " (" << error.file << ":" << error.line << "): \"" << error.what()
           << "\"";
}

constexpr std::array kAllOperations{Operation::kIdentify,   Operation::kBlankCheck, Operation::kErase,
                                    Operation::kBlankCheck, Operation::kProgram,    Operation::kVerify,
                                    Operation::kRead,       Operation::kVerify};

// What the host saw of one run of every operation.
struct Ending {
    std::optional<sim::HostError> error;
    std::string step;            // where the error came
    bool chips_touched = false;  // an erase or a program had started before it
    // The sockets that the module reported failing, up to the end of an erase or program that did
    // not finish: the host stopped it, or would not go on after a failure. How far such an operation
    // gets depends on the other sockets too: bad blocks are filled one socket at a time, every page of
    // that takes a look at the stop, and another socket's failure ends it for all. A verify of the
    // chips it left half done fails every socket, and says nothing of any of them. Nor does the verify
    // after the read say anything of the sockets that were not read: it compares them with what the
    // read socket holds, and where a scheme leaves a bad block in place, unwritten, that is the bad
    // block's own bytes. Every socket was compared with the job's image before.
    SocketMask reported = 0;
};

SocketMask ReportedSockets(const sim::Host& host) {
    return host.Occupied() & ~host.Surviving();
}

bool SameSite(const sim::HostError& a, const sim::HostError& b) {
    return a.code == b.code && a.line == b.line && a.file == b.file;
}

Ending RunEveryOperation(Programmer& programmer) {
    Ending ending;
    const auto attempt = [&](const char* step, const std::function<void()>& action) {
        const sim::HostError error = ErrorOf(action);
        if (error.code == 0) return true;
        EXPECT_TRUE(UserCanActOn(error)) << "in " << step;
        if (!ending.error) ending.error = error, ending.step = step;
        return false;
    };
    if (attempt("initialize", [&] { programmer.Initialize(); })) {
        const bool powered = attempt("power-up", [&] { programmer.PowerUp(); });
        std::optional<SocketMask> reported_when_cut_short;
        SocketMask judged = kAllSockets;  // whose later reports count
        for (const Operation operation : kAllOperations) {
            // A program goes furthest: it is there that the schemes build their pages.
            const uint64_t bytes =
                operation == Operation::kProgram ? 8 * kBytesPerOperation : kBytesPerOperation / 4;
            programmer.host.stop_from_poll =
                programmer.host.stop_polls + 2 + bytes / programmer.Shape().BlockBytes();
            if (!powered || programmer.host.Surviving() == 0) break;
            if (operation == Operation::kRead && judged == kAllSockets) {
                const SocketMask read = SocketBit(std::bit_width(programmer.host.Surviving()) - 1);
                judged = ReportedSockets(programmer.host) | read;
            }
            const bool changes_chips = operation == Operation::kErase || operation == Operation::kProgram;
            ending.chips_touched |= changes_chips;
            ALG_RESULT_E result = ALG_OK;
            const bool without_error =
                attempt(sim::NameOf(operation), [&] { result = programmer.Perform(operation); });
            if (changes_chips && result != ALG_OK && !reported_when_cut_short)
                reported_when_cut_short = ReportedSockets(programmer.host);
            if (!without_error) break;
        }
        ending.reported = reported_when_cut_short.value_or(ReportedSockets(programmer.host) & judged);
        attempt("power-down", [&] { programmer.PowerDown(); });
    }
    programmer.Unload();
    EXPECT_EQ(programmer.host.LiveAllocations(), 0U);
    return ending;
}

// The same job on chips fresh from the factory, without a single bad block.
Ending OnPristineChips(Job job) {
    for (sim::SocketJob& socket : job.sockets) socket = {socket.number};
    Programmer programmer(job);
    return RunEveryOperation(programmer);
}

bool EndsAlike(const Ending& a, const Ending& b) {
    return a.error && b.error && a.chips_touched && a.step == b.step && SameSite(*a.error, *b.error);
}

// Where the chips play no part in an error, the job alone brought it about, and Initialize could have
// refused the job before a chip was erased. The one exception is the image's own bad-block marks: the
// image comes page by page with the program request, and they are looked for there.
void ExpectNoLateRefusalOfTheJob(const Job& job, const Ending& ending) {
    if (!ending.error || !ending.chips_touched || ending.step == "power-down") return;
    const Ending pristine = OnPristineChips(job);
    if (!EndsAlike(pristine, ending)) return;
    Job without_mark_check = job;
    without_mark_check.settings["Check BB Marker In DataFile"] = 0;
    EXPECT_TRUE(!EndsAlike(OnPristineChips(without_mark_check), ending))
        << "after the chips were erased or programmed, " << ending.step << " ended in "
        << UserCanActOn(*ending.error).message() << ", whatever the chips; it belongs in initialize";
}

// Gives a socket its chip, when the test has one for it.
using LoadChip = std::function<void(Programmer&, uint32_t number)>;

// The job, with the chips that `load_chip` gives to every socket, or only to `loaded`.
Ending RunWithChips(const Job& job, const LoadChip& load_chip, std::optional<uint32_t> loaded = {}) {
    Programmer programmer(job);
    for (const sim::SocketJob& socket : job.sockets) {
        if (!loaded || *loaded == socket.number) load_chip(programmer, socket.number);
    }
    return RunEveryOperation(programmer);
}

bool Fails(const Ending& ending) {
    return ending.error || ending.reported != 0;
}

bool FailsAt(const Ending& ending, uint32_t number) {
    return ending.error || HasSocket(ending.reported, kNumSockets - number);
}

// Where bad blocks are read back from the tables on the chips, they are taken from those tables for
// every socket at once, so a chip without a table among chips that have one is refused: it would be
// programmed as if it had no bad blocks. That is the one way a socket may fail for what its fellows
// hold. Such a chip is also without a table alone, where a reading that must not fall back to the
// factory marks fails; and beside fresh chips, with the same bad blocks, falling back to the marks and
// with a host that goes on after another socket's failure, it is not refused.
bool RefusedAsFreshAmongProgrammed(const Job& job, const sim::SocketJob& socket, const LoadChip& load_chip) {
    constexpr const char* kDetection = "bad block detection";
    const auto detection = job.settings.find(kDetection);
    if (detection == job.settings.end() || detection->second == 0) return false;
    Job alone = job;
    alone.sockets = {socket};
    alone.settings[kDetection] = 1;
    if (!Fails(RunWithChips(alone, load_chip))) return false;
    Job beside_fresh_chips = job;
    beside_fresh_chips.settings[kDetection] = 2;
    beside_fresh_chips.host.failure_answer = sim::FailureAnswer::kGoOnWhileASocketIsLeft;
    return !FailsAt(RunWithChips(beside_fresh_chips, load_chip, socket.number), socket.number);
}

// A socket fails for what is wrong with it, so alone, with the same chip, it fails as well.
void ExpectEachReportedSocketFailsAlone(const Job& job, const Ending& ending, const LoadChip& load_chip) {
    if (ending.error) return;  // an error ends every socket, and is judged above
    for (const sim::SocketJob& socket : job.sockets) {
        if (!HasSocket(ending.reported, kNumSockets - socket.number)) continue;
        Job alone = job;
        alone.sockets = {socket};
        EXPECT_TRUE(Fails(RunWithChips(alone, load_chip)) ||
                    RefusedAsFreshAmongProgrammed(job, socket, load_chip))
            << "socket " << socket.number << " was reported failing, but alone it passes";
    }
}

// Four sockets with bad blocks of their own, any board, adapter and host, perhaps a fault of the chip, a
// raw setting of another length, a stop, blocks left out of the selection and a state machine that
// outlasts the module's patience.
std::string DrawChipsAndHost(Job& job, Dice& dice) {
    std::string changes = DrawFourSockets(job, dice);
    const Draw draw = RandomDraw(job, dice, true);
    Apply(draw, job);
    changes += "; " + draw.text;
    if (dice.OneIn(16)) {
        const sim::FpgaModel drawn = job.board.fpga;
        job.board.fpga = sim::FpgaModel::Accelerated(3 + dice.Below(4));
        job.board.fpga.program_polls = drawn.program_polls;
        job.board.fpga.compare_polls = drawn.compare_polls;
        changes += "; accelerated FPGA";
        if (dice.OneIn(3)) changes += "; " + MakeRandomRunOutlastItsPolls(job, dice);
    }
    if (dice.OneIn(6)) {
        job.board.work_space_blocks = dice.OneOf(Blocks{0, 1, 2, job.board.work_space_blocks / 2});
        changes += Format("; work space of %u blocks", job.board.work_space_blocks);
    }
    if (dice.OneIn(3)) {
        sim::SocketJob& socket = job.sockets[dice.Below(job.sockets.size())];
        changes += Format("; socket %u: ", socket.number) + AddRandomFault(job, socket, dice);
    }
    if (!job.data_settings.empty() && dice.OneIn(2)) changes += "; " + ChangeDataSetting(job, dice);
    if (dice.OneIn(6)) changes += "; " + AddRandomStop(job, dice);
    if (dice.OneIn(6)) changes += "; " + AddRandomDeselection(job, dice);
    return changes;
}

using Hostile = testing::TestWithParam<SchemeJobEntry>;

TEST_P(Hostile, InputEndsInAResultAReportOrAnError) {
    const Job usual = GetParam().make();
    const Targets targets = FindTargets(usual);
    for (const uint32_t seed : Seeds(8)) {
        Dice dice(GetParam().name, seed);
        Job job = usual;
        std::string changes = Format("seed %u", seed) + DrawChipsAndHost(job, dice);
        const bool corrupt_chips = seed % 8 == 0;
        if (corrupt_chips) job.settings["bad block detection"] = 1 + dice.Below(2);
        for (uint32_t n = corrupt_chips ? dice.Below(2) : 1 + dice.Below(3); n > 0; --n)
            changes += "; " + Mutator(targets, job, dice).ChangeSomething();
        SCOPED_TRACE(changes);
        if (std::getenv("GANGNAND_TRACE") != nullptr) std::cout << changes << std::endl;

        const LoadChip load_chip = [&](Programmer& programmer, uint32_t number) {
            if (!corrupt_chips || !targets.programmed.contains(number)) return;
            Dice chip_dice(GetParam().name, seed * 8 + number);
            CopyCorrupted(*targets.programmed.at(number), programmer.Chip(number), chip_dice);
        };
        const Ending ending = RunWithChips(job, load_chip);
        ExpectNoLateRefusalOfTheJob(job, ending);
        ExpectEachReportedSocketFailsAlone(job, ending, load_chip);
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, Hostile, testing::ValuesIn(SchemeJobs()), NameOfJob);

}  // namespace
}  // namespace test
