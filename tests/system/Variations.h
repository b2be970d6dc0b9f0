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

// Runs, the edges of the areas that the job's settings name, the top of the device, and as many as
// the limit allows.
Blocks RandomBadBlocks(const Job& job, Dice& dice);

std::string Listed(const Blocks& blocks);

// One of the socket adapters a board can carry.
std::string RandomPins(Dice& dice);

}  // namespace test
