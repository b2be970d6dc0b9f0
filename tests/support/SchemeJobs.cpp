#include "tests/support/SchemeJobs.h"

namespace test {
namespace {

std::vector<SchemeJobEntry>& AllEntries() {
    static std::vector<SchemeJobEntry> entries;
    return entries;
}

testing::AssertionResult Complaint(const sim::PageNumber& at, const char* what) {
    return testing::AssertionFailure()
           << "block " << at.block << ", page " << at.page << " was programmed " << what;
}

}  // namespace

JobTable::JobTable(std::initializer_list<SchemeJobEntry> entries) {
    AllEntries().insert(AllEntries().end(), entries);
}

const std::vector<SchemeJobEntry>& SchemeJobs() {
    return AllEntries();
}

testing::AssertionResult WasTreatedWell(const sim::NandChip& chip, const SchemeJobEntry& entry) {
    if (entry.writes_bad_blocks == nullptr && !chip.programmed_while_bad.empty())
        return Complaint(*chip.programmed_while_bad.begin(), "although the block is bad");
    if (entry.programs_twice == nullptr && !chip.programmed_twice.empty())
        return Complaint(*chip.programmed_twice.begin(), "twice");
    return testing::AssertionSuccess();
}

}  // namespace test
