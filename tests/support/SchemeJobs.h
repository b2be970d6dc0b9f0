// The job tables: for every scheme at least one small job that all sockets pass, each with other bad
// blocks. A family's tests run its jobs as they stand; tests/system runs all of them again with other
// bad blocks, boards, faults and hostile input.
#pragma once

#include <ostream>
#include <set>

#include "tests/support/Support.h"

namespace test {

struct SchemeJobEntry {
    const char* name;  // letters, digits and underscores; unique over all families
    Job (*make)();
    // Looks at the chips after the job has passed.
    void (*check)(Programmer& programmer);
    // For a scheme that does one of these by design: why.
    const char* writes_bad_blocks = nullptr;
    const char* programs_twice = nullptr;
    const char* drops_pages = nullptr;  // of the image, depending on the bad blocks
    // What a read brings back from a socket holds pages built for that socket's bad blocks, which no
    // socket with other bad blocks can be verified against.
    const char* reads_own_pages = nullptr;
};

inline void PrintTo(const SchemeJobEntry& entry, std::ostream* out) {
    *out << entry.name;
}

// const JobTable table{{"PalmOne", PalmOneJob, CheckPalmOne}, ...};
struct JobTable {
    JobTable(std::initializer_list<SchemeJobEntry> entries);
};

// Those of all tables in this test program.
const std::vector<SchemeJobEntry>& SchemeJobs();

inline std::string NameOfJob(const testing::TestParamInfo<SchemeJobEntry>& info) {
    return info.param.name;
}

// No data went into a bad block and no page was programmed twice, unless the entry says so.
testing::AssertionResult WasTreatedWell(const sim::NandChip& chip, const SchemeJobEntry& entry);

// Identify to read, and a verify of what was read.
const std::vector<Operation>& EveryOperation();

// Bytes that are neither the image's nor erased, for the host's image before a read: a page that the
// read leaves as it is keeps them, so a read that brings back nothing cannot pass for one that works.
ByteVector UnlikeTheImage(ConstBytes image);

// The image's pages, by their main areas, that are found anywhere in the chip's good blocks.
std::set<sim::PageNumber> ImagePagesOn(const sim::NandChip& chip, ConstBytes image);

// What a read of `chip` made of `image`: every page of the image that the chip holds came back to its
// own place. A page the chip holds twice, such as a boot block's copy, may come back twice.
testing::AssertionResult ReadBack(const sim::NandChip& chip, ConstBytes image, ConstBytes read);

}  // namespace test
