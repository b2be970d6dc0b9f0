/*
 * Weighs an estimate of a job's memory against what the process may still take, and throws before
 * the simulation is built if the job does not fit. The parsers take text rather than paths;
 * MemoryLeft feeds them the two /proc files and joins their figures with the resource limits. A
 * figure that cannot be had is an empty optional and sets no bound, so when none is known no job
 * is refused. Sizes are compared in bytes, after the KiB and page counts have been converted.
 */
#include "cli/Memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "platform/Text.h"
#include "sim/Programmer.h"

namespace cli {
namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A whole number and nothing after it but `unit`, if that is given.
std::optional<uint64_t> NumberIn(std::string_view text, std::string_view unit = {}) {
    uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // A number too large for 64 bits also sets the error, so it gives none rather than a cut-off
    // value.
    if (error != std::errc() || end == text.data()) return std::nullopt;
    const std::string_view rest = Trimmed(text.substr(end - text.data()));
    // The unit may be absent: with "kB" given, both "8123 kB" and "8123" answer 8123, while "8123
    // MB" answers none.
    if (!rest.empty() && rest != unit) return std::nullopt;
    return number;
}

// A file that cannot be opened gives an empty text, which both parsers answer with none.
std::string ReadAll(const char* path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
}

// What a limit leaves beside what is in use; none without a limit.
std::optional<uint64_t> LeftUnder(int resource, uint64_t used) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    // Use may already be above the limit, where the unsigned difference would wrap to a huge
    // figure; it counts as 0 instead.
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

std::optional<uint64_t> Least(std::optional<uint64_t> a, std::optional<uint64_t> b) {
    if (!a || !b) return a ? a : b;
    return std::min(*a, *b);
}

unsigned long long MiB(uint64_t bytes) {
    return bytes >> 20;
}

}  // namespace

std::optional<uint64_t> AvailableIn(std::string_view meminfo) {
    constexpr uint64_t kMostKiB = std::numeric_limits<uint64_t>::max() >> 10;
    while (!meminfo.empty()) {
        const size_t end = std::min(meminfo.find('\n'), meminfo.size());
        const std::string_view line = meminfo.substr(0, end);
        // A last line without a line feed has `end` at the text's size, and removing one character
        // more than there are is undefined.
        meminfo.remove_prefix(std::min(end + 1, meminfo.size()));
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || Trimmed(line.substr(0, colon)) != "MemAvailable") continue;
        if (const std::optional<uint64_t> kib = NumberIn(Trimmed(line.substr(colon + 1)), "kB"))
            return std::min(*kib, kMostKiB) << 10;
    }
    return std::nullopt;
}

std::optional<Mapped> MappedIn(std::string_view statm) {
    // size resident shared text lib data dirty
    std::array<uint64_t, 6> fields{};
    // Reading stops after the sixth number: "2500 900 700 40 0 600 0" gives 2500 for all and 600
    // for data. Fewer than six numbers give none.
    for (uint64_t& field : fields) {
        statm = Trimmed(statm);
        const std::optional<uint64_t> number = NumberIn(statm.substr(0, statm.find(' ')));
        if (!number) return std::nullopt;
        field = *number;
        statm.remove_prefix(std::min(statm.find(' '), statm.size()));
    }
    return Mapped{.all = fields[0], .data = fields[5]};
}

std::optional<uint64_t> MemoryLeft() {
    std::optional<uint64_t> left = AvailableIn(ReadAll("/proc/meminfo"));
    if (const std::optional<Mapped> mapped = MappedIn(ReadAll("/proc/self/statm"))) {
        const uint64_t page = sysconf(_SC_PAGESIZE);
        left = Least(left, LeftUnder(RLIMIT_AS, mapped->all * page));
        left = Least(left, LeftUnder(RLIMIT_DATA, mapped->data * page));
    }
    return left;
}

uint64_t MemoryNeeded(const JobFile& file) {
    const auto bytes_of = [](const std::map<uint32_t, InputFile>& contents) {
        uint64_t bytes = 0;
        for (const auto& [socket, input] : contents) {
            std::error_code unreadable;  // loading the file says so
            // On failure file_size answers the largest value of its type, so the error must be
            // tested before the size is added.
            const uint64_t size = std::filesystem::file_size(input.path, unreadable);
            bytes += unreadable ? 0 : size;
        }
        return bytes;
    };
    std::vector<uint64_t> contents{bytes_of(file.contents)};
    for (const auto& set : file.later_contents) contents.push_back(bytes_of(set));
    return sim::Programmer::MemoryNeeded(file.job, file.image ? file.image->bytes : 0, contents);
}

uint64_t RefuseWhatCannotBeHeld(const std::string& job_file, const JobFile& file) {
    const uint64_t needed = MemoryNeeded(file);
    const std::optional<uint64_t> left = MemoryLeft();
    // A job that needs exactly what is left still passes.
    if (left && needed > *left) {
        throw UnusableJob(
            Format("%s: this job needs about %llu MiB of memory to simulate, but only %llu MiB are available",
                   job_file.c_str(), MiB(needed), MiB(*left)));
    }
    return needed;
}

std::string RanOutOfMemory(const std::string& job_file, std::optional<uint64_t> needed) {
    if (!needed) return job_file + ": memory ran out while the job was read";
    return Format("%s: memory ran out: this job needs about %llu MiB of memory to simulate", job_file.c_str(),
                  MiB(*needed));
}

}  // namespace cli
