// Small jobs to start a test from, and ways to look at the chips afterwards. Sockets go by the
// operator's number, so socket 4 is index 0.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "sim/Programmer.h"

namespace test {

using sim::Geometry;
using sim::Job;
using sim::Operation;
using sim::Outcome;
using sim::Programmer;
using ByteVector = std::vector<uint8_t>;
using Blocks = std::vector<uint32_t>;

constexpr const char* kSchemeSetting = "Bad block handling type";

// 16 blocks of 4 pages, 3 of which may be bad.
constexpr Geometry kLargePages{.blocks = 16, .pages_per_block = 4, .max_bad_blocks = 3};
constexpr Geometry kSmallPages{
    .blocks = 16, .pages_per_block = 4, .main_bytes = 512, .spare_bytes = 16, .max_bad_blocks = 3};

constexpr Geometry With16Bits(Geometry geometry) {
    geometry.bus_width = 16;
    return geometry;
}

// Every page has a main area like no other's and a blank spare area.
ByteVector PatternImage(const Geometry& geometry, uint32_t blocks);
// A page of an image, to put a header or a table into. The image grows, blank, to hold it.
Bytes PageIn(ByteVector& image, const Geometry& geometry, uint32_t block, uint32_t page = 0);

// Erase, program and verify of a pattern image, on the standard FPGA, which has no slow self-test.
// Socket n gets the n-th list of bad blocks.
Job SchemeJob(uint32_t scheme, const Geometry& geometry, uint32_t image_blocks,
              const std::vector<Blocks>& bad_blocks = {{}});

// "QMP Partition n Start", End and Length from 1 up, and unused entries up to 16.
struct PartitionSettings {
    uint32_t start;
    uint32_t end;
    uint32_t length;
};
void SetQmpPartitions(Job& job, const std::vector<PartitionSettings>& partitions);

// Hex("CE FA 00")
ByteVector Hex(std::string_view text);
ByteVector BytesAt(ConstBytes bytes, size_t offset, size_t count);
ByteVector Filled(size_t count, uint8_t value = kErased);
ByteVector PairsSwapped(ByteVector bytes);

ByteVector ImagePage(Programmer& programmer, uint32_t block, uint32_t page);

// The error that a call raises; one with code and line 0 when it raises none.
sim::HostError ErrorOf(const std::function<void()>& call);

// Without each of the settings in turn, the job raises "Missing parameter", each time at another line.
testing::AssertionResult EachMissingHasALineOfItsOwn(const Job& job,
                                                     const std::vector<const char*>& settings);

// These say what they found instead.

testing::AssertionResult AllPass(const Outcome& outcome);
// No error was raised, and exactly these sockets were reported.
testing::AssertionResult OnlyFail(const Outcome& outcome, const std::vector<uint32_t>& sockets);
// The error has a text that is more than blanks.
bool HasText(const sim::HostError& error);
// The error's text contains `text` and is not blank; a line of 0 stands for any.
testing::AssertionResult Raised(const Outcome& outcome, uint32_t code, std::string_view text = "",
                                uint32_t line = 0);

// Collects the protocol faults of its lifetime instead of failing the test for them.
class ProtocolFaultsExpected {
public:
    ProtocolFaultsExpected();
    ~ProtocolFaultsExpected();
    ProtocolFaultsExpected(const ProtocolFaultsExpected&) = delete;
    ProtocolFaultsExpected& operator=(const ProtocolFaultsExpected&) = delete;
    std::vector<std::string> faults;

private:
    std::function<void(const std::string&)> m_saved;
};

// The physical block holds the image block, except perhaps in some pages.
testing::AssertionResult HoldsBlock(Programmer& programmer, uint32_t socket, uint32_t physical,
                                    uint32_t logical, const Blocks& except_pages = {});
// Image blocks `first_logical` and up lie in these physical blocks.
testing::AssertionResult HoldsBlocks(Programmer& programmer, uint32_t socket, const Blocks& physical,
                                     uint32_t first_logical = 0);
// The good blocks that are not erased, ascending.
Blocks WrittenBlocks(Programmer& programmer, uint32_t socket);

}  // namespace test
