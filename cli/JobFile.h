// The job file; the README describes its keys.
#pragma once

#include <map>

#include "cli/Files.h"
#include "sim/Job.h"

namespace cli {

struct JobFile {
    sim::Job job;
    std::map<uint32_t, InputFile> contents;  // by socket number: what the chip holds at the start
    std::vector<std::map<uint32_t, InputFile>> later_contents;  // the same for each later set
};

// Throws UnusableJob with one line: the file, the key and what is expected there.
JobFile ReadJobFile(const std::filesystem::path& path);

}  // namespace cli
