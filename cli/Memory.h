// Whether a job's memory can be had: what it will hold, against what the process may still take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/JobFile.h"

namespace cli {

// MemAvailable of a /proc/meminfo text, in bytes: what the machine can still give without
// swapping. None when the text does not hold it.
std::optional<uint64_t> AvailableIn(std::string_view meminfo);

// What /proc/self/statm says the process has mapped, in pages: all of it, and its data.
struct Mapped {
    uint64_t all;
    uint64_t data;
};
std::optional<Mapped> MappedIn(std::string_view statm);

// The least of what the machine has available and what the address-space and data limits leave
// beside what is mapped already. None when nothing is known.
std::optional<uint64_t> MemoryLeft();

// What running the job will take, its image and the chips' contents included.
uint64_t MemoryNeeded(const JobFile& file);

// Throws UnusableJob, with both figures in MiB, when the job needs more than is left. Answers what
// it needs.
uint64_t RefuseWhatCannotBeHeld(const std::string& job_file, const JobFile& file);

// The line for a job that ran out of memory all the same; `needed` once the job was read.
std::string RanOutOfMemory(const std::string& job_file, std::optional<uint64_t> needed);

}  // namespace cli
