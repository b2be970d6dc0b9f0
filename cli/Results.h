// The folder that --out names, and what keeps the user's own files in it safe. The user may keep
// the job's image and the dumps of real chips there: the runner removes and replaces only the results
// that it recorded as written, never a file that the job reads, and nothing through a link that it did
// not make.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli/Files.h"

namespace cli {

constexpr uint32_t kMostSets = 3;

// Where a set's results go, under --out: the first set's at the top, the second's in set2/ and so on.
std::string SetFolder(uint32_t set);
std::string SocketFile(uint32_t socket);
constexpr const char* kImageFile = "image.bin";

// What one set of chips leaves in its folder.
struct SetResults {
    std::vector<uint32_t> sockets;
    bool image = false;  // what a read brought back
};

// Holds --out for the whole run. Made before anything is written, it refuses the job (throwing
// UnusableJob, with one line) when --out cannot be written, when another run holds it, when a
// result folder or file is a link, when a result would take the place of one of `inputs`, or when a
// file bears a result's name that no earlier run recorded as its own. Only then does it remove the
// results of an earlier run, and any temporary file of one that was killed,
// so that the folder holds this run's results or none.
class ResultFolders {
public:
    ResultFolders(const std::filesystem::path& out, const std::vector<SetResults>& sets,
                  const std::vector<InputFile>& inputs);
    ResultFolders(const ResultFolders&) = delete;
    ResultFolders& operator=(const ResultFolders&) = delete;
    ~ResultFolders();

    // Where the results of `set`, counted from 1, go.
    std::filesystem::path Of(uint32_t set) const;

private:
    class Lock;

    struct Folder {
        uint32_t set;
        std::filesystem::path path;
        std::vector<RecordedResult> record;  // what earlier runs wrote there
    };

    // Locks the folder of `set` for this run, and counts it among those to clear.
    void Take(uint32_t set, const std::vector<InputFile>& inputs);
    void RefuseWhatWouldBeLost(const std::vector<SetResults>& sets,
                               const std::vector<InputFile>& inputs) const;
    void RemoveEarlier(const std::vector<InputFile>& inputs) const;

    std::filesystem::path m_out;
    std::vector<Folder> m_folders;  // those that hold earlier results, and this run's
    std::vector<Lock> m_locks;
};

}  // namespace cli
