// Every job with input that nobody meant: whatever comes of it, it is a result, a reported socket or an
// error that a user can act on. The sanitizers and the test's time limit watch for the rest.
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

// The checks deep inside are a safety net: their texts tell a user nothing.
testing::AssertionResult UserCanActOn(const sim::HostError& error) {
    const bool from_net = error.file.ends_with("Fields.cpp") || error.file.ends_with("SocketBuffers.cpp") ||
                          std::string_view(error.what()).ends_with("is not a page");
    return testing::AssertionResult(!from_net && error.code != ERR_NO_MEMORY)
           << "error " << error.code << " (" << error.file << ":" << error.line << "): " << error.what();
}

void ExpectAnOrderlyEnd(Programmer& programmer) {
    const auto attempt = [](const std::function<void()>& step) {
        const sim::HostError error = ErrorOf(step);
        EXPECT_TRUE(UserCanActOn(error));
        return error.code == 0;
    };
    if (!attempt([&] { programmer.Initialize(); })) return;
    const bool powered = attempt([&] { programmer.PowerUp(); });
    for (const Operation operation :
         {Operation::kBlankCheck, Operation::kProgram, Operation::kVerify, Operation::kRead}) {
        // A program goes furthest: it is there that the schemes build their pages.
        const uint64_t bytes =
            operation == Operation::kProgram ? 8 * kBytesPerOperation : kBytesPerOperation / 4;
        programmer.host.stop_from_poll =
            programmer.host.stop_polls + 2 + bytes / programmer.Shape().BlockBytes();
        if (!powered || !attempt([&] { programmer.Perform(operation); })) break;
    }
    attempt([&] { programmer.PowerDown(); });
    programmer.Unload();
    EXPECT_EQ(programmer.host.LiveAllocations(), 0U);
}

// Four sockets with bad blocks of their own, any board and host, perhaps a fault of the chip and a raw
// setting of another length.
std::string DrawChipsAndHost(Job& job, Dice& dice) {
    std::string changes = DrawFourSockets(job, dice);
    const Draw draw = RandomDraw(job, dice, true);
    Apply(draw, job);
    changes += "; " + draw.text;
    if (dice.OneIn(16)) {
        job.board.fpga = sim::FpgaModel::Accelerated(3 + dice.Below(4));
        changes += "; accelerated FPGA";
    }
    if (dice.OneIn(6)) {
        job.board.work_space_blocks = dice.OneOf(Blocks{0, 1, 2, job.board.work_space_blocks / 2});
        changes += Format("; work space of %u blocks", job.board.work_space_blocks);
    }
    if (dice.OneIn(3))
        changes += "; " + AddRandomFault(job, job.sockets[dice.Below(job.sockets.size())], dice);
    if (!job.data_settings.empty() && dice.OneIn(2)) changes += "; " + ChangeDataSetting(job, dice);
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

        Programmer programmer(job);
        for (const sim::SocketJob& socket : job.sockets) {
            if (corrupt_chips && targets.programmed.contains(socket.number))
                CopyCorrupted(*targets.programmed.at(socket.number), programmer.Chip(socket.number), dice);
        }
        ExpectAnOrderlyEnd(programmer);
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, Hostile, testing::ValuesIn(SchemeJobs()), NameOfJob);

}  // namespace
}  // namespace test
