// Seeded variations of a job. The same seed gives the same job on every machine.
#pragma once

#include <random>

#include "tests/support/SchemeJobs.h"

namespace test {

// Seeds run from GANGNAND_FIRST_SEED (1) for `usual` times GANGNAND_ROUNDS (1).
std::vector<uint32_t> Seeds(uint32_t usual);

class Dice {
public:
    Dice(std::string_view job_name, uint32_t seed);

    uint32_t Below(uint64_t limit) { return limit == 0 ? 0 : m_engine() % limit; }
    bool OneIn(uint32_t n) { return Below(n) == 0; }

    template <class T>
    T OneOf(const std::vector<T>& choices) {
        return choices.at(Below(choices.size()));
    }

private:
    std::mt19937 m_engine;
};

// Stretches of blocks that a layout treats alike, from block 1 to the top: cut at the edges that the
// job's settings name, and wherever the usual run goes from a written block to one it left alone, which
// is where a partition's data gives way to its reserve, and a table follows the image.
struct Area {
    uint32_t first;
    uint32_t last;
};
std::vector<Area> LayoutAreas(const Job& job, const sim::NandChip& usual);

// One in each of the areas, as far as the limit allows, then runs, the edges of the areas that the
// job's settings name, the top of the device, and as many as the limit allows.
Blocks RandomBadBlocks(const Job& job, Dice& dice, std::span<const Area> areas = {});

std::string Listed(const Blocks& blocks);

// One of the socket adapters a board can carry.
std::string RandomPins(Dice& dice);

// The job's own first socket, and the three others with random bad blocks. Answers what it did.
std::string DrawFourSockets(Job& job, Dice& dice);
// The same, but the job's own socket moves to socket 2, 3 or 4, so that a read, which is of the
// lowest-numbered socket, reads one with random bad blocks. Each area gets a bad block on one of the
// three, the n-th socket of them taking every third area from the `turn`-th on.
std::string DrawFourSockets(Job& job, Dice& dice, const std::vector<Area>& areas, uint32_t turn);

// How the seeded job's chips and host behave. Each describes itself for the trace.
struct Draw {
    sim::Board board;
    sim::HostPolicy host;
    std::vector<sim::BadBlockForm> forms;  // by socket, in the job's order
    std::string text;
};

// Both byte orders when `byte_order` is set, windows of one block to more than the device, the host's
// two answers and both moments of switching a socket off, and a form of bad block for each socket that
// the scheme's mark reading allows, each form on one of the three sockets after the first. Then an
// adapter, a controller board of either type with enough wait states, and a state machine that is busy
// for a while after each start, within the module's limits. The board keeps its FPGA, whose
// accelerated self-test is slow.
Draw RandomDraw(const Job& job, Dice& dice, bool byte_order);
void Apply(const Draw& draw, Job& job);

// The most status reads for which the module waits for a page, as the state machine's polls: one more
// and every page times out.
constexpr uint32_t kMostProgramPolls = 1000000;
constexpr uint32_t kMostComparePolls = 100000;

// The host's trouble: a stop that the operator asks for in one of the job's operations, at a block
// near the start or within the first half of the image, and blocks taken out of either selection list.
// Each answers what it did.
std::string AddRandomStop(Job& job, Dice& dice);
std::string AddRandomDeselection(Job& job, Dice& dice);
// The accelerated FPGA, of any revision, whose state machine stays busy beyond the module's patience,
// for programs or for compares.
std::string MakeRandomRunOutlastItsPolls(Job& job, Dice& dice);

// One fault of the chip's own: a program or erase that fails, a flipped bit, a wrong ID or a busy line.
std::string AddRandomFault(Job& job, sim::SocketJob& socket, Dice& dice);

// A raw setting of the job, at any length it may have.
std::string ChangeDataSetting(Job& job, Dice& dice);

}  // namespace test
