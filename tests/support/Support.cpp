#include "tests/support/Support.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace test {
namespace {

std::string Describe(const Outcome& outcome) {
    std::ostringstream text;
    if (const auto& error = outcome.error)
        text << "error " << error->code << " (" << error->file << ":" << error->line << "): " << error->what()
             << "; ";
    if (outcome.operation_failed) text << "an operation failed; ";
    for (const std::string& fault : outcome.protocol_faults) text << "protocol fault: " << fault << "; ";
    for (const auto& [number, fault] : outcome.failed) {
        if (!fault.report) continue;
        text << "socket " << number << " failed in " << fault.step << " at block " << fault.report->Block()
             << ", page " << fault.report->Page() << "; ";
    }
    return outcome.AllPassed() ? "all passed" : text.str();
}

testing::AssertionResult Expect(bool holds, const Outcome& outcome) {
    return testing::AssertionResult(holds) << Describe(outcome);
}

// Any register cycle that the FPGA would not take fails the test that issued it.
const bool protocol_faults_fail_tests = [] {
    sim::Fpga::on_protocol_fault = [](const std::string& fault) {
        ADD_FAILURE() << "protocol fault: " << fault;
    };
    return true;
}();

}  // namespace

ProtocolFaultsExpected::ProtocolFaultsExpected()
    : m_saved(std::exchange(sim::Fpga::on_protocol_fault,
                            [this](const std::string& fault) { faults.push_back(fault); })) {}

ProtocolFaultsExpected::~ProtocolFaultsExpected() {
    sim::Fpga::on_protocol_fault = std::move(m_saved);
}

ByteVector PatternImage(const Geometry& geometry, uint32_t blocks) {
    ByteVector image(blocks * geometry.BlockBytes(), kErased);
    uint32_t state = 1;
    for (size_t page = 0; page < image.size(); page += geometry.PageBytes()) {
        for (uint8_t& byte : std::span(image).subspan(page, geometry.main_bytes)) {
            state = state * 1664525 + 1013904223;
            byte = state >> 24;
        }
    }
    return image;
}

Bytes PageIn(ByteVector& image, const Geometry& geometry, uint32_t block, uint32_t page) {
    const size_t offset = block * geometry.BlockBytes() + size_t{page} * geometry.PageBytes();
    if (image.size() < offset + geometry.PageBytes()) image.resize(offset + geometry.PageBytes(), kErased);
    return std::span(image).subspan(offset, geometry.PageBytes());
}

Job SchemeJob(uint32_t scheme, const Geometry& geometry, uint32_t image_blocks,
              const std::vector<Blocks>& bad_blocks) {
    Job job{.image = PatternImage(geometry, image_blocks),
            .operations = {Operation::kErase, Operation::kProgram, Operation::kVerify},
            .board = {.fpga = sim::FpgaModel::Standard()},
            .device = geometry,
            .settings = {{kSchemeSetting, scheme}}};
    for (uint32_t n = 0; n < bad_blocks.size(); ++n) job.sockets.push_back({n + 1, bad_blocks[n]});
    return job;
}

void SetQmpPartitions(Job& job, const std::vector<PartitionSettings>& partitions) {
    for (uint32_t n = 0; n < 16; ++n) {
        const PartitionSettings partition =
            n < partitions.size() ? partitions[n] : PartitionSettings{kNoBlock, kNoBlock, 0};
        const std::string name = "QMP Partition " + std::to_string(n + 1);
        job.settings[name + " Start"] = partition.start;
        job.settings[name + " End"] = partition.end;
        job.settings[name + " Length"] = partition.length;
    }
}

ByteVector Hex(std::string_view text) {
    std::istringstream digits{std::string(text)};
    ByteVector bytes;
    for (unsigned byte = 0; digits >> std::hex >> byte;) bytes.push_back(byte);
    return bytes;
}

ByteVector BytesAt(ConstBytes bytes, size_t offset, size_t count) {
    if (offset + count > bytes.size()) throw std::out_of_range("BytesAt");
    return {bytes.begin() + offset, bytes.begin() + offset + count};
}

ByteVector Filled(size_t count, uint8_t value) {
    return ByteVector(count, value);
}

ByteVector PairsSwapped(ByteVector bytes) {
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) std::swap(bytes[at], bytes[at + 1]);
    return bytes;
}

ByteVector ImagePage(Programmer& programmer, uint32_t block, uint32_t page) {
    const Geometry geometry = programmer.Shape();
    ByteVector bytes(geometry.PageBytes());
    programmer.host.CopyImage(block * geometry.BlockBytes() + uint64_t{page} * bytes.size(), bytes);
    return bytes;
}

sim::HostError ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const sim::HostError& error) {
        return error;
    }
    return {0, 0, "", "nothing was raised"};
}

testing::AssertionResult EachMissingHasALineOfItsOwn(const Job& job,
                                                     const std::vector<const char*>& settings) {
    std::map<uint32_t, std::string> lines;
    for (const char* setting : settings) {
        Job without = job;
        without.settings.erase(setting);
        const Outcome outcome = Programmer(without).Run();
        if (!Raised(outcome, ERR_ALG_CONFIG, "Missing parameter: " + std::string(setting)))
            return testing::AssertionFailure()
                   << "without " << setting << ": " << Raised(outcome, 0).message();
        const auto [at, added] = lines.emplace(outcome.error->line, setting);
        if (!added) {
            return testing::AssertionFailure()
                   << setting << " and " << at->second << " are both missed at line " << at->first;
        }
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult AllPass(const Outcome& outcome) {
    return Expect(outcome.AllPassed(), outcome);
}

testing::AssertionResult OnlyFail(const Outcome& outcome, const std::vector<uint32_t>& sockets) {
    const bool all_reported = std::ranges::all_of(
        sockets, [&](uint32_t n) { return !outcome.Passed(n) && outcome.failed.at(n).report; });
    return Expect(!outcome.error && all_reported && outcome.failed.size() == sockets.size(), outcome);
}

bool HasText(const sim::HostError& error) {
    return std::string_view(error.what()).find_first_not_of(" \t\r\n") != std::string_view::npos;
}

testing::AssertionResult Raised(const Outcome& outcome, uint32_t code, std::string_view text, uint32_t line) {
    const auto& error = outcome.error;
    // An error without a text leaves the operator nothing to act on, so it never counts as expected.
    return Expect(error && error->code == code && HasText(*error) &&
                      std::string_view(error->what()).find(text) != std::string_view::npos &&
                      (line == 0 || error->line == line),
                  outcome);
}

testing::AssertionResult HoldsBlock(Programmer& programmer, uint32_t socket, uint32_t physical,
                                    uint32_t logical, const Blocks& except_pages) {
    for (uint32_t page = 0; page < programmer.Shape().pages_per_block; ++page) {
        if (std::ranges::count(except_pages, page) > 0) continue;
        const ByteVector found = programmer.Chip(socket).Page(physical, page);
        const auto differs = std::ranges::mismatch(found, ImagePage(programmer, logical, page)).in1;
        if (differs == found.end()) continue;
        return testing::AssertionFailure()
               << "socket " << socket << ", block " << physical << ", page " << page
               << " differs from image block " << logical << " at byte " << differs - found.begin()
               << (IsBlank(found) ? " (it is blank)" : "");
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult HoldsBlocks(Programmer& programmer, uint32_t socket, const Blocks& physical,
                                     uint32_t first_logical) {
    for (uint32_t n = 0; n < physical.size(); ++n) {
        if (auto result = HoldsBlock(programmer, socket, physical[n], first_logical + n); !result)
            return result;
    }
    return testing::AssertionSuccess();
}

Blocks WrittenBlocks(Programmer& programmer, uint32_t socket) {
    const sim::NandChip& chip = programmer.Chip(socket);
    Blocks written;
    for (uint32_t block = 0; block < chip.Model().blocks; ++block) {
        if (!chip.IsFactoryBad(block) && !chip.IsErased(block)) written.push_back(block);
    }
    return written;
}

}  // namespace test
