#include "tests/support/SchemeJobs.h"

#include <algorithm>
#include <map>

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

size_t FingerprintOf(ConstBytes main_area) {
    return std::hash<std::string_view>()({reinterpret_cast<const char*>(main_area.data()), main_area.size()});
}

ConstBytes MainAreaOf(ConstBytes image, const sim::ChipModel& model, size_t page) {
    return image.subspan(page * model.PageBytes(), model.main_bytes);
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

namespace test {

const std::vector<Operation>& EveryOperation() {
    static const std::vector<Operation> operations{
        Operation::kIdentify, Operation::kErase, Operation::kBlankCheck, Operation::kProgram,
        Operation::kVerify,   Operation::kRead,  Operation::kVerify};
    return operations;
}

ByteVector UnlikeTheImage(ConstBytes image) {
    constexpr uint8_t kFlipped = 0x5A;
    ByteVector bytes(image.begin(), image.end());
    for (uint8_t& byte : bytes) byte ^= kFlipped;
    return bytes;
}

std::set<sim::PageNumber> ImagePagesOn(const sim::NandChip& chip, ConstBytes image) {
    const sim::ChipModel& model = chip.Model();
    std::set<size_t> on_chip;
    for (uint32_t block = 0; block < model.blocks; ++block) {
        if (chip.IsFactoryBad(block) || chip.IsErased(block)) continue;
        for (uint32_t page = 0; page < model.pages_per_block; ++page)
            on_chip.insert(FingerprintOf(ConstBytes(chip.Page(block, page)).first(model.main_bytes)));
    }
    std::set<sim::PageNumber> found;
    for (size_t n = 0; n < image.size() / model.PageBytes(); ++n) {
        const ConstBytes main_area = MainAreaOf(image, model, n);
        if (!IsBlank(main_area) && on_chip.contains(FingerprintOf(main_area)))
            found.insert({static_cast<uint32_t>(n / model.pages_per_block),
                          static_cast<uint32_t>(n % model.pages_per_block)});
    }
    return found;
}

testing::AssertionResult ReadBack(const sim::NandChip& chip, ConstBytes image, ConstBytes read) {
    const sim::ChipModel& model = chip.Model();
    if (read.size() < image.size())
        return testing::AssertionFailure() << "the read brought back " << read.size() << " bytes only";
    // Image pages with the same main area stand for each other: the chip holds one of them, and one of
    // them must come back to its place.
    std::map<size_t, std::vector<sim::PageNumber>> alike;
    for (const sim::PageNumber& page : ImagePagesOn(chip, image)) {
        const size_t n = size_t{page.block} * model.pages_per_block + page.page;
        alike[FingerprintOf(MainAreaOf(image, model, n))].push_back(page);
    }
    for (const auto& [fingerprint, pages] : alike) {
        const bool back = std::ranges::any_of(pages, [&](const sim::PageNumber& page) {
            const size_t n = size_t{page.block} * model.pages_per_block + page.page;
            return std::ranges::equal(MainAreaOf(read, model, n), MainAreaOf(image, model, n));
        });
        if (!back) {
            return testing::AssertionFailure()
                   << "image block " << pages[0].block << ", page " << pages[0].page
                   << " is on the chip but did not come back to its place";
        }
    }
    return testing::AssertionSuccess();
}

}  // namespace test
