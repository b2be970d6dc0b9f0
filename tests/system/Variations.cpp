#include "tests/system/Variations.h"

#include <cstdlib>
#include <numeric>

namespace test {
namespace {

uint32_t FromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::stoul(text) : 1;
}

uint32_t MostBadBlocks(const Job& job) {
    const auto setting = job.settings.find("BB: max allowed");
    return setting != job.settings.end() ? setting->second : job.device->Shape().max_bad_blocks;
}

// A setting may count blocks, pages or bytes.
Blocks AreaEdges(const Job& job) {
    const Geometry shape = job.device->Shape();
    Blocks edges{1, shape.blocks - 1, shape.blocks - MostBadBlocks(job),
                 static_cast<uint32_t>(job.image.size() / shape.BlockBytes())};
    for (const auto& [name, value] : job.settings) {
        for (const uint32_t unit : {1U, shape.pages_per_block, shape.pages_per_block * shape.main_bytes}) {
            if (value / unit > 0 && value / unit < shape.blocks) edges.push_back(value / unit);
        }
    }
    return edges;
}

}  // namespace

std::vector<uint32_t> Seeds(uint32_t usual) {
    std::vector<uint32_t> seeds(usual * FromEnvironment("GANGNAND_ROUNDS"));
    std::iota(seeds.begin(), seeds.end(), FromEnvironment("GANGNAND_FIRST_SEED"));
    return seeds;
}

Dice::Dice(std::string_view job_name, uint32_t seed) {
    std::vector<uint32_t> words(job_name.begin(), job_name.end());
    words.push_back(seed);
    std::seed_seq sequence(words.begin(), words.end());
    m_engine.seed(sequence);
}

Blocks RandomBadBlocks(const Job& job, Dice& dice) {
    const uint32_t blocks = job.device->Shape().blocks;
    const uint32_t most = std::min(MostBadBlocks(job), blocks / 2);
    const uint32_t wanted = dice.OneIn(3) ? most : 1 + dice.Below(std::min(most, 6U));
    const Blocks edges = AreaEdges(job);

    std::set<uint32_t> bad;
    while (bad.size() < wanted) {
        const uint32_t anchor = dice.OneOf(
            Blocks{dice.OneOf(edges), dice.Below(blocks), dice.Below(16), blocks - 1 - dice.Below(6)});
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

std::string Listed(const Blocks& blocks) {
    std::string text;
    for (const uint32_t block : blocks) text += " " + std::to_string(block);
    return "{" + text + " }";
}

}  // namespace test
