// The job file; the README describes its keys.
#pragma once

#include <map>
#include <optional>

#include "cli/Files.h"
#include "sim/Job.h"

namespace cli {

struct ImageFile {
    InputFile file;
    uint64_t limit;  // what the device's image blocks hold
    uint64_t bytes;
};

struct JobFile {
    sim::Job job;  // without its image, which is read straight into the programmer
    std::optional<ImageFile> image;
    std::map<uint32_t, InputFile> contents;  // by socket number: what the chip holds at the start
    std::vector<std::map<uint32_t, InputFile>> later_contents;  // the same for each later set
};

// Throws UnusableJob with one line: the file, the key and what is expected there.
JobFile ReadJobFile(const std::filesystem::path& path);

}  // namespace cli
