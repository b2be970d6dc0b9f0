// The files that a job reads and writes. All have the image's layout: main-plus-spare pages in block
// order.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/Image.h"
#include "sim/NandChip.h"

namespace cli {

// what() is the whole message for the user.
struct UnusableJob : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct InputFile {
    std::filesystem::path path;
    std::string origin;  // how messages about it begin: the job file and the key
};

// Throws UnusableJob when the file cannot be read or is longer than `limit`, which is `limit_name`.
std::vector<uint8_t> ReadFile(const InputFile& file, uint64_t limit, const char* limit_name);

// The image, streamed into the host's pages, so that it is never held twice. Throws as ReadFile does.
void LoadImage(const InputFile& file, uint64_t limit, const char* limit_name, sim::Image& image);
// Answers the file's size, or throws as ReadFile does.
uint64_t CheckFile(const InputFile& file, uint64_t limit, const char* limit_name);

// Page by page, so that blank pages never take memory. Factory-bad blocks stay as they are.
void LoadChip(const InputFile& file, sim::NandChip& chip);

// A file of the runner's own that goes, if the process is interrupted, for as long as this lives.
// Nothing but a path is kept for the signal handler, which only unlinks.
class RemovedOnInterrupt {
public:
    explicit RemovedOnInterrupt(const std::filesystem::path& path);
    RemovedOnInterrupt(RemovedOnInterrupt&& other) noexcept;
    RemovedOnInterrupt& operator=(RemovedOnInterrupt&&) = delete;
    ~RemovedOnInterrupt();

private:
    int m_slot;
};

// Makes SIGINT, SIGTERM and SIGHUP remove those files before they end the process as they would.
void RemoveFilesOnInterrupt();

// The temporary name of a result while it is written: ".socket1.bin.<pid>.tmp".
std::string TemporaryName(const std::string& name, int pid);
// True for a temporary name of one of `names`, whatever its pid.
bool IsTemporaryOf(const std::string& file, const std::vector<std::string>& names);

// What the runner wrote into a result folder, by name and by file, so that a later run removes those
// files and no file of the user's that bears a result's name. One line a file: "name device inode".
constexpr const char* kResultRecord = ".gangnand.results";

struct RecordedResult {
    std::string name;
    uint64_t device;
    uint64_t inode;
};

// The folder's record; none when there is none. Throws UnusableJob when it is a link.
std::vector<RecordedResult> ReadResultRecord(const std::filesystem::path& folder);
// Whether `path`, a file of `folder`, is the file that the record lists under its name.
bool IsRecordedResult(const std::vector<RecordedResult>& record, const std::filesystem::path& path);

// Files are written under temporary names and renamed only once all of them are complete. The folder
// is one that ResultFolders checked; neither a result nor a temporary file is written through a link.
class OutputFolder {
public:
    explicit OutputFolder(std::filesystem::path folder);
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder();

    void Write(const std::string& name, uint64_t pages,
               const std::function<std::vector<uint8_t>(uint64_t n)>& page);
    void Commit();

private:
    struct Pending {
        std::string name;
        RemovedOnInterrupt guard;
    };

    std::filesystem::path TemporaryFor(const std::string& name) const;
    void Record(const std::string& name) const;
    [[noreturn]] void Fail(const std::string& name, const std::string& reason) const;

    std::filesystem::path m_folder;
    std::vector<Pending> m_pending;
};

}  // namespace cli
