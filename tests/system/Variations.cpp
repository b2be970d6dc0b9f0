/*
 * Turns a job's name and a seed into repeatable changes to a test job: bad blocks, boards, host
 * behaviour and faults. A caller first gives the job its sockets, then has a board, a host and the
 * forms of bad blocks drawn from a copy, and writes that draw back into the job. Stops,
 * deselections and runs that outlast their polls change the job's host or board directly, so they
 * must come after the write-back, which replaces both. Everything draws from one Dice, so a draw
 * added or moved changes what the later ones give for the same seed. The functions that draw
 * sockets, stops, faults and the like also describe their choice in text, from which a failed run
 * can be understood.
 */
#include "tests/system/Variations.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <numeric>

namespace test {
namespace {

// An unset variable counts as 1, which suits both uses: one round, and seed 1 as the first. Text
// that does not start with a number makes std::stoul throw.
uint32_t FromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::stoul(text) : 1;
}

// The job's own limit goes before the device's, so that the draws stay within what the job was set
// up to accept.
uint32_t MostBadBlocks(const Job& job) {
    const auto setting = job.settings.find("BB: max allowed");
    return setting != job.settings.end() ? setting->second : job.device->Shape().max_bad_blocks;
}

// A setting may count blocks, pages or bytes.
Blocks AreaEdges(const Job& job) {
    const Geometry shape = job.device->Shape();
    // The edges may hold duplicates, 0 (for an image shorter than a block) or numbers past the
    // device. Both callers filter them before use, and a duplicate only makes its edge likelier to
    // be drawn.
    Blocks edges{1, shape.blocks - 1, shape.blocks - MostBadBlocks(job),
                 static_cast<uint32_t>(job.image.size() / shape.BlockBytes())};
    for (const auto& [name, value] : job.settings) {
        // Each value is tried in all three units, and what falls outside the device is dropped.
        // With 64 pages of 2048 bytes a block and 1024 blocks, a value of 640 gives block 640 as
        // blocks and block 10 as pages, but nothing as bytes, since 640 / 131072 is 0.
        for (const uint32_t unit : {1U, shape.pages_per_block, shape.pages_per_block * shape.main_bytes}) {
            if (value / unit > 0 && value / unit < shape.blocks) edges.push_back(value / unit);
        }
    }
    return edges;
}

// Schemes that find a bad block by a mark of their product's making, a list of spare positions or a
// moved mark, which a datasheet's lone mark byte need not satisfy. Their chips' bad blocks are zeroed.
const std::set<uint32_t> kOwnMarkSchemes{0x10, 0x1A, 0x3C, 0x42, 0x4C, 0x54, 0x69, 0x72, 0x74,
                                         0x81, 0x88, 0x8E, 0x92, 0x96, 0x99, 0xA0, 0xB8, 0xBE,
                                         0xD2, 0xD4, 0xD7, 0xD9, 0xDB, 0xDD, 0xE3};

// Some of them use their own list only on some devices. The generic partition schemes and those built
// on them keep to the device's mark above 512 main words a page; the large-block navigation scheme's
// list looks at spare byte 5 alone, where only a small-page 8-bit device has its mark, unless a setting
// moves it.
bool ReadsTheDevicesMark(const Job& job) {
    const uint32_t scheme = job.settings.at(kSchemeSetting);
    const Geometry shape = job.device->Shape();
    // The division turns bytes into words: 2048 bytes on a 16-bit bus are 1024 words and pass,
    // while 512 bytes on an 8-bit bus are exactly 512 and do not.
    if (scheme == 0x72 || scheme == 0x74 || scheme == 0xB8)
        return shape.main_bytes / (shape.bus_width / 8) > 512;
    if (scheme == 0x96)
        return shape.bus_width == 8 && shape.main_bytes == 512 && !job.settings.contains("BB: mark position");
    return !kOwnMarkSchemes.contains(scheme);
}

// The three forms turn round the sockets from a random start, so that the three sockets after the
// first have one each.
std::vector<sim::BadBlockForm> RandomForms(const Job& job, Dice& dice) {
    constexpr uint32_t kForms = sim::kBadBlockFormNames.size();
    const bool own_mark = !ReadsTheDevicesMark(job);
    // Drawn even when every form will be zeroed, so that the later draws do not depend on which
    // mark the scheme reads. A start of 2 gives four sockets the forms 2, 0, 1 and 2.
    const uint32_t first = dice.Below(kForms);
    std::vector<sim::BadBlockForm> forms;
    for (size_t n = 0; n < job.sockets.size(); ++n)
        forms.push_back(own_mark ? sim::BadBlockForm::kZeroed
                                 : static_cast<sim::BadBlockForm>((first + n) % kForms));
    return forms;
}

// A page takes the state machine from no poll at all to many.
uint32_t RandomPolls(Dice& dice) {
    return dice.OneOf(Blocks{0, 1, 4, 16, dice.Below(300)});
}

// Counts whole blocks only, no more than the device has and at least 1, so that a draw below the
// result always has block 0 to choose.
uint32_t ImageBlocks(const Job& job) {
    const Geometry shape = job.device->Shape();
    return std::max<uint64_t>(1, std::min<uint64_t>(shape.blocks, job.image.size() / shape.BlockBytes()));
}

}  // namespace

// The seeds are consecutive, which a caller needs if it treats odd and even ones differently. With
// 3 rounds and a first seed of 10, a usual count of 2 gives seeds 10 to 15.
std::vector<uint32_t> Seeds(uint32_t usual) {
    std::vector<uint32_t> seeds(usual * FromEnvironment("GANGNAND_ROUNDS"));
    std::iota(seeds.begin(), seeds.end(), FromEnvironment("GANGNAND_FIRST_SEED"));
    return seeds;
}

// Each character of the name is a word of the seed sequence, with the seed as the last one. So the
// same seed gives different jobs their own draws, and a job can be repeated alone without running
// those before it.
Dice::Dice(std::string_view job_name, uint32_t seed) {
    std::vector<uint32_t> words(job_name.begin(), job_name.end());
    words.push_back(seed);
    std::seed_seq sequence(words.begin(), words.end());
    m_engine.seed(sequence);
}

// Cuts the device from block 1 to its last block into adjoining areas without overlap. A new area
// starts at each edge that the settings suggest and wherever the usual run's chip changes between
// written and not written. Starts at 1, 10 and 1004 on 1024 blocks give 1-9, 10-1003 and
// 1004-1023. Block 0 belongs to no area and so is never drawn as bad.
std::vector<Area> LayoutAreas(const Job& job, const sim::NandChip& usual) {
    const uint32_t blocks = job.device->Shape().blocks;
    // A factory-bad block counts as not written whatever it holds, so it parts the written blocks
    // on either side of it.
    const auto written = [&](uint32_t block) { return !usual.IsFactoryBad(block) && !usual.IsErased(block); };
    std::set<uint32_t> firsts{1};
    for (const uint32_t edge : AreaEdges(job)) {
        if (edge > 1 && edge < blocks) firsts.insert(edge);
    }
    for (uint32_t block = 2; block < blocks; ++block) {
        if (written(block) != written(block - 1)) firsts.insert(block);
    }
    std::vector<Area> areas;
    for (auto first = firsts.begin(); first != firsts.end(); ++first) {
        const auto next = std::next(first);
        areas.push_back({*first, next == firsts.end() ? blocks - 1 : *next - 1});
    }
    return areas;
}

Blocks RandomBadBlocks(const Job& job, Dice& dice, std::span<const Area> areas) {
    const uint32_t blocks = job.device->Shape().blocks;
    // Half the device at most may go bad, whatever the limit says, which leaves the filling loop
    // below enough good blocks to find.
    const uint32_t most = std::min(MostBadBlocks(job), blocks / 2);
    const uint32_t wanted = dice.OneIn(3) ? most : 1 + dice.Below(std::min(most, 6U));
    const Blocks edges = AreaEdges(job);

    std::set<uint32_t> bad;
    // Where there are more areas than the limit allows, they take turns from a random one on.
    const uint32_t from = dice.Below(areas.size());
    // Each area gets one bad block, at its first, its last or a random place, even if that makes
    // more than `wanted`; only `most` ends it early. With 5 areas, a limit of 3 and a start at 4,
    // areas 4, 0 and 1 get theirs.
    for (size_t n = 0; n < areas.size() && bad.size() < most; ++n) {
        const Area& area = areas[(from + n) % areas.size()];
        bad.insert(
            dice.OneOf(Blocks{area.first, area.last, area.first + dice.Below(area.last - area.first + 1)}));
    }
    // Fills up to `wanted` with blocks near an edge, anywhere, among the first 16 or among the
    // last 6. The set swallows repeats, so the loop counts distinct blocks and not attempts.
    while (bad.size() < wanted) {
        const uint32_t anchor = dice.OneOf(
            Blocks{dice.OneOf(edges), dice.Below(blocks), dice.Below(16), blocks - 1 - dice.Below(6)});
        // This may wrap below zero, which the loop allows for by comparing the distance from
        // `first` instead of an end. Anchor 1 less 2 with a run of 3 visits 4294967295, 0 and 1,
        // and only block 1 is taken.
        const uint32_t first = anchor - dice.Below(3);
        const uint32_t run = dice.OneIn(3) ? 1 + dice.Below(5) : 1;
        for (uint32_t block = first; block - first < run && bad.size() < wanted; ++block) {
            if (block > 0 && block < blocks) bad.insert(block);
        }
    }
    return {bad.begin(), bad.end()};
}

std::string RandomPins(Dice& dice) {
    return sim::kPinSets.at(dice.Below(sim::kPinSets.size())).name;
}

std::string DrawFourSockets(Job& job, Dice& dice) {
    const Job usual = job;
    const uint32_t anchor = job.sockets.front().number;
    // The job's first socket stays at the front with its own bad blocks, and the others follow in
    // order of number.
    job.sockets.resize(1);
    std::string text;
    for (uint32_t number = 1; number <= kNumSockets; ++number) {
        if (number == anchor) continue;
        job.sockets.push_back({number, RandomBadBlocks(usual, dice)});
        text += Format(", socket %u: ", number) + Listed(job.sockets.back().bad_blocks);
    }
    return text;
}

std::string DrawFourSockets(Job& job, Dice& dice, const std::vector<Area>& areas, uint32_t turn) {
    const Job usual = job;
    sim::SocketJob own = job.sockets.front();
    // Never socket 1, which therefore always gets random bad blocks.
    own.number = 2 + dice.Below(kNumSockets - 1);
    job.sockets = {own};
    std::string text = Format(", the job's socket as socket %u", own.number);
    for (uint32_t number = 1, n = 0; number <= kNumSockets; ++number) {
        if (number == own.number) continue;
        std::vector<Area> share;
        // The three other sockets share out the areas, so that each area is hit on one of them
        // unless the limit of bad blocks is reached. With a turn of 1 they get areas 1, 4, 7, then
        // 2, 5, 8, then 0, 3, 6; the next turn moves every share on by one.
        for (size_t k = 0; k < areas.size(); ++k) {
            if (k % 3 == (n + turn) % 3) share.push_back(areas[k]);
        }
        ++n;
        job.sockets.push_back({number, RandomBadBlocks(usual, dice, share)});
        text += Format(", socket %u: ", number) + Listed(job.sockets.back().bad_blocks);
    }
    return text;
}

// The job itself is left alone until Apply. What is not drawn here keeps the job's own value.
Draw RandomDraw(const Job& job, Dice& dice, bool byte_order) {
    Draw draw{.board = job.board, .host = job.host, .forms = {}, .text = {}};
    const uint32_t device_blocks = job.device->Shape().blocks;
    // A 16-bit scheme's tables follow the byte order, which its checks do not.
    if (byte_order && job.device->Shape().bus_width == 8) draw.board.low_byte_first = dice.OneIn(2);
    // The last choice is a window larger than the whole device.
    draw.board.window_blocks = dice.OneOf(Blocks{1, 2, 3, 16, device_blocks + 1});
    // More room than a scheme needs changes nothing; the hostile test tries less.
    if (dice.OneIn(4)) draw.board.work_space_blocks *= 2;
    if (dice.OneIn(4)) draw.host.failure_answer = sim::FailureAnswer::kStopAtFirstFailure;
    if (dice.OneIn(2)) draw.host.switch_off = sim::SwitchOff::kAtNextOperation;
    draw.forms = RandomForms(job, dice);
    draw.board.pins = RandomPins(dice);
    draw.board.controller = 1 + dice.Below(2);
    draw.board.wait_states =
        sim::Controller::kFpgaWaitStates + dice.Below(16 - sim::Controller::kFpgaWaitStates);
    draw.board.fpga.program_polls = RandomPolls(dice);
    draw.board.fpga.compare_polls = RandomPolls(dice);

    draw.text = Format(
        "%s first, windows of %u, work space of %u blocks; host answers %s, switches off %s; "
        "bad blocks",
        draw.board.low_byte_first ? "low" : "high", draw.board.window_blocks, draw.board.work_space_blocks,
        sim::kFailureAnswerNames.at(static_cast<size_t>(draw.host.failure_answer)),
        sim::kSwitchOffNames.at(static_cast<size_t>(draw.host.switch_off)));
    for (const sim::BadBlockForm form : draw.forms)
        draw.text += std::string(" ") + sim::kBadBlockFormNames.at(static_cast<size_t>(form));
    draw.text += Format("; adapter %s, controller board %u with %u wait states, busy for %u and %u polls",
                        draw.board.pins.c_str(), draw.board.controller, draw.board.wait_states,
                        draw.board.fpga.program_polls, draw.board.fpga.compare_polls);
    return draw;
}

std::string AddRandomStop(Job& job, Dice& dice) {
    using enum Operation;
    std::vector<Operation> operations;
    // Identification is no candidate for a stop. If nothing else is left, the host is not changed.
    std::ranges::copy_if(job.operations, std::back_inserter(operations),
                         [](Operation operation) { return operation != kIdentify; });
    if (operations.empty()) return "no stop";
    const uint32_t blocks = ImageBlocks(job);
    job.host.stop_in = dice.OneOf(operations);
    // Many schemes visit only part of the image in some operations.
    job.host.stop_at_block = dice.OneOf(Blocks{0, 1, dice.Below(blocks / 2 + 1), blocks / 2});
    return Format("stop in the %s at block %u", sim::NameOf(*job.host.stop_in), job.host.stop_at_block);
}

std::string AddRandomDeselection(Job& job, Dice& dice) {
    std::string text;
    // The list's own value is the index here, so the erase list draws from the whole device and
    // the program list only from the image's blocks, where leaving one out can matter.
    const std::array<uint32_t, 2> within{job.device->Shape().blocks, ImageBlocks(job)};
    for (const BLOCK_SEL_E list : {BLOCK_SEL_ERASE, BLOCK_SEL_PROG}) {
        std::vector<uint32_t>& blocks = job.host.deselected.at(list);
        for (uint32_t n = 1 + dice.Below(3); n > 0; --n) blocks.push_back(dice.Below(within.at(list)));
        text += Format("%s blocks%s not selected for %s", text.empty() ? "" : "; ", Listed(blocks).c_str(),
                       list == BLOCK_SEL_ERASE ? "erase" : "the others");
    }
    return text;
}

std::string MakeRandomRunOutlastItsPolls(Job& job, Dice& dice) {
    sim::FpgaModel& fpga = job.board.fpga;
    if (!fpga.IsAccelerated()) {
        // Only the version and revision are replaced; the polls drawn earlier stay, and one of
        // them is raised below.
        const sim::FpgaModel accelerated = sim::FpgaModel::Accelerated(3 + dice.Below(4));
        fpga = {accelerated.version, accelerated.revision, fpga.program_polls, fpga.compare_polls};
    }
    // Just one of the two goes one poll past its limit. The sweep tells which by comparing the
    // program polls with their limit, and expects a failure only if such a run took place.
    const bool program = dice.OneIn(2);
    (program ? fpga.program_polls : fpga.compare_polls) =
        (program ? kMostProgramPolls : kMostComparePolls) + 1;
    return Format("on an accelerated FPGA of revision %u, a %s outlasts its polls", fpga.revision,
                  program ? "program" : "compare");
}

void Apply(const Draw& draw, Job& job) {
    job.board = draw.board;
    job.host = draw.host;
    // Sockets beyond the forms keep their own form, and spare forms are ignored.
    for (size_t n = 0; n < job.sockets.size() && n < draw.forms.size(); ++n)
        job.sockets[n].bad_block_form = draw.forms[n];
}

std::string AddRandomFault(Job& job, sim::SocketJob& socket, Dice& dice) {
    const Geometry shape = job.device->Shape();
    const uint32_t block = dice.Below(shape.blocks);
    sim::ChipFaults& faults = socket.faults;
    switch (dice.Below(5)) {
        case 0: faults.fail_program.insert(block); return Format("program fails in block %u", block);
        case 1: faults.fail_erase.insert(block); return Format("erase fails in block %u", block);
        case 2: {
            // A braced list is evaluated from left to right, so the page, byte and bit come from
            // the same draws with every compiler. As arguments of a function call their order
            // would be open.
            const sim::FlippedBit bit{block, dice.Below(shape.pages_per_block), dice.Below(shape.PageBytes()),
                                      dice.Below(8)};
            faults.flipped_bits.push_back(bit);
            return Format("bit %u of byte %u flipped in block %u, page %u", bit.bit, bit.byte, block,
                          bit.page);
        }
        case 3:
            faults.wrong_id_from = 1 + dice.Below(600);
            return Format("wrong ID from read %u", *faults.wrong_id_from);
        default: faults.stuck_busy = true; return "busy for ever";
    }
}

std::string ChangeDataSetting(Job& job, Dice& dice) {
    if (job.data_settings.empty()) return "no raw setting";
    auto entry = job.data_settings.begin();
    std::advance(entry, dice.Below(job.data_settings.size()));
    const uint32_t length = dice.OneOf(
        Blocks{0, 1, 2, 3, dice.Below(kMaxSettingDataBytes), kMaxSettingDataBytes - 1, kMaxSettingDataBytes});
    const uint8_t fill = dice.OneOf(Blocks{0x00, 0xFF, dice.Below(256)});
    // Bytes that fit are kept, and the fill shows only where the setting grows: 4 bytes cut to 2
    // keep their first two, whatever the fill.
    entry->second.resize(length, fill);
    return Format("\"%s\" of %u bytes", entry->first.c_str(), length);
}

// Blocks 3 and 7 give "{ 3 7 }", and an empty list gives "{ }".
std::string Listed(const Blocks& blocks) {
    std::string text;
    for (const uint32_t block : blocks) text += " " + std::to_string(block);
    return "{" + text + " }";
}

}  // namespace test
