#include "cli/Results.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace fs = std::filesystem;

namespace cli {

std::string SetFolder(uint32_t set) {
    return set == 1 ? "" : "set" + std::to_string(set);
}

std::string SocketFile(uint32_t socket) {
    return "socket" + std::to_string(socket) + ".bin";
}

namespace {

// Held while a run uses a folder, and removed by it. A run of a later release that finds none, or
// one that a killed run left, takes it all the same.
constexpr const char* kLockFile = ".gangnand.lock";

// Every name the runner writes into a result folder. Each run first removes those of these that an
// earlier run recorded as written, and nothing else.
std::vector<std::string> OwnNames() {
    std::vector<std::string> names{kImageFile};
    for (uint32_t socket = 1; socket <= 4; ++socket) names.push_back(SocketFile(socket));
    return names;
}

bool Writes(const std::vector<SetResults>& sets, uint32_t set, const std::string& name) {
    if (set > sets.size()) return false;
    const SetResults& results = sets[set - 1];
    return (results.image && name == kImageFile) ||
           std::ranges::any_of(results.sockets, [&](uint32_t socket) { return name == SocketFile(socket); });
}

[[noreturn]] void Refuse(const fs::path& path, const std::string& expected) {
    throw UnusableJob(path.string() + ": --out: expected " + expected);
}

[[noreturn]] void RefuseLink(const fs::path& path, const char* what) {
    std::error_code error;
    const fs::path target = fs::read_symlink(path, error);
    Refuse(path, std::string(what) + " of the runner's own, not a link (to " + target.string() + ")");
}

[[noreturn]] void RefuseUnwritable(const fs::path& folder, const std::string& reason) {
    Refuse(folder, "a folder that can be written (" + reason + ")");
}

// Answers the input that `path` is, by the file itself rather than by its name.
const InputFile* InputAt(const fs::path& path, const std::vector<InputFile>& inputs) {
    for (const InputFile& input : inputs) {
        std::error_code error;
        if (fs::equivalent(path, input.path, error)) return &input;
    }
    return nullptr;
}

void RefuseIfInput(const fs::path& path, const std::vector<InputFile>& inputs) {
    if (const InputFile* input = InputAt(path, inputs)) {
        throw UnusableJob(input->origin + ": expected a file that --out does not remove or replace, but " +
                          input->path.string() + " is the result file " + path.string());
    }
}

}  // namespace

class ResultFolders::Lock {
public:
    Lock(const fs::path& folder, const std::vector<InputFile>& inputs) : m_path(folder / kLockFile) {
        RefuseIfInput(m_path, inputs);
        // A run that ends removes the file while another may have it open; the lock that counts is
        // the one on the file that still bears the name.
        for (uint32_t attempt = 0; !m_guard; ++attempt) {
            const int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0 && errno == ELOOP) RefuseLink(m_path, "a lock file");
            if (fd < 0) RefuseUnwritable(folder, std::strerror(errno));
            if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                close(fd);
                if (error == EWOULDBLOCK) Refuse(folder, "a folder that no other run is using");
                RefuseUnwritable(folder, std::strerror(error));
            }
            struct stat held {};
            struct stat named {};
            if (fstat(fd, &held) == 0 && lstat(m_path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino) {
                m_fd = fd;
                m_guard.emplace(m_path);
            } else {
                close(fd);
                if (attempt == 10) Refuse(folder, "a folder that no other run is using");
            }
        }
    }
    Lock(Lock&& other) noexcept
        : m_path(std::move(other.m_path)),
          m_fd(std::exchange(other.m_fd, -1)),
          m_guard(std::move(other.m_guard)) {
        other.m_guard.reset();
    }
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
        if (m_fd < 0) return;
        unlink(m_path.c_str());
        close(m_fd);
    }

private:
    fs::path m_path;
    int m_fd = -1;
    std::optional<RemovedOnInterrupt> m_guard;
};

ResultFolders::ResultFolders(const fs::path& out, const std::vector<SetResults>& sets,
                             const std::vector<InputFile>& inputs)
    : m_out(out) {
    if (out.empty()) throw UnusableJob("--out: expected the name of a folder");
    std::error_code error;
    fs::create_directories(out, error);
    if (!error && !fs::is_directory(out, error)) error = std::make_error_code(std::errc::not_a_directory);
    if (error) RefuseUnwritable(out, error.message());
    m_locks.reserve(kMostSets);
    Take(1, inputs);

    std::vector<uint32_t> to_make;
    for (uint32_t set = 2; set <= kMostSets; ++set) {
        const fs::path folder = Of(set);
        const fs::file_status status = fs::symlink_status(folder, error);
        if (fs::is_symlink(status)) RefuseLink(folder, "a folder");
        if (fs::is_directory(status)) {
            Take(set, inputs);
        } else if (set <= sets.size()) {
            if (fs::exists(status)) Refuse(folder, "a folder for set " + std::to_string(set) + "'s results");
            to_make.push_back(set);
        }
    }
    RefuseWhatWouldBeLost(sets, inputs);
    for (const uint32_t set : to_make) {
        if (!fs::create_directory(Of(set), error) && error) RefuseUnwritable(Of(set), error.message());
        Take(set, inputs);
    }
    // A lock file that a killed run left opens in a folder that cannot be written.
    for (const auto& [set, folder, record] : m_folders) {
        if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            RefuseUnwritable(folder, std::strerror(errno));
    }
    RemoveEarlier(inputs);
}

ResultFolders::~ResultFolders() = default;

fs::path ResultFolders::Of(uint32_t set) const {
    const std::string folder = SetFolder(set);
    return folder.empty() ? m_out : m_out / folder;
}

void ResultFolders::Take(uint32_t set, const std::vector<InputFile>& inputs) {
    m_locks.emplace_back(Of(set), inputs);
    m_folders.push_back({set, Of(set), ReadResultRecord(Of(set))});
}

void ResultFolders::RefuseWhatWouldBeLost(const std::vector<SetResults>& sets,
                                          const std::vector<InputFile>& inputs) const {
    for (const auto& [set, folder, record] : m_folders) {
        for (const std::string& name : OwnNames()) {
            const fs::path path = folder / name;
            std::error_code error;
            const fs::file_status status = fs::symlink_status(path, error);
            if (fs::is_symlink(status)) RefuseLink(path, "a result file");
            if (fs::is_directory(status) && Writes(sets, set, name))
                Refuse(path, "a result file, not a folder");
            if (!fs::is_regular_file(status)) continue;
            RefuseIfInput(path, inputs);
            // A dump of the user's own, which bears a result's name.
            if (!IsRecordedResult(record, path))
                Refuse(path,
                       "a result of an earlier run there, but no run wrote this file: move it elsewhere");
        }
    }
}

void ResultFolders::RemoveEarlier(const std::vector<InputFile>& inputs) const {
    const std::vector<std::string> names = OwnNames();
    for (const auto& [set, folder, record] : m_folders) {
        std::error_code error;
        // No run but this one holds the folder, so a temporary file in it is a killed run's.
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            const fs::path& path = entry.path();
            if (IsTemporaryOf(path.filename().string(), names) && entry.is_regular_file(error) &&
                !entry.is_symlink(error) && !InputAt(path, inputs))
                fs::remove(path, error);
        }
        for (const std::string& name : names) {
            if (!fs::is_regular_file(fs::symlink_status(folder / name, error))) continue;
            if (!fs::remove(folder / name, error) && error)
                Refuse(folder / name, "a result that can be removed (" + error.message() + ")");
        }
        // This run's record starts anew; it is a regular file, since reading it opened no link.
        fs::remove(folder / kResultRecord, error);
    }
}

}  // namespace cli
