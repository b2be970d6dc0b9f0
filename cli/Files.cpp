/*
 * Reads a job's input files and writes its result files, reporting what goes wrong with them as
 * UnusableJob. Input goes through Reader, which checks the size against a limit before a byte is
 * read. Output goes through OutputFolder: Write fills a temporary file beside the result, Commit
 * records the files and then renames them, and the destructor removes what was not committed.
 * RemovedOnInterrupt claims and frees slots in a table shared with the signal handler, which
 * unlinks the files of armed slots once RemoveFilesOnInterrupt has installed it.
 */
#include "cli/Files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace fs = std::filesystem;

namespace cli {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The size is taken once, at opening, and counts down as Read hands out bytes. A file that shrinks
// afterwards ends in a read error, and bytes added later are not read. The InputFile is kept by
// reference and must outlive the reader.
class Reader {
public:
    Reader(const InputFile& input, uint64_t limit, const char* limit_name) : m_input(input) {
        std::error_code error;
        m_remaining = fs::file_size(input.path, error);
        if (error) Unreadable(error.message());
        m_file.reset(std::fopen(input.path.c_str(), "rb"));
        if (!m_file) Unreadable(std::strerror(errno));
        if (m_remaining > limit) {
            throw UnusableJob(input.origin + ": expected at most " + std::to_string(limit) + " bytes (" +
                              limit_name + "), but " + input.path.string() + " has " +
                              std::to_string(m_remaining));
        }
    }

    uint64_t Remaining() const { return m_remaining; }

    // Answers the part of the buffer that was filled.
    Bytes Read(Bytes buffer) {
        // Clamped first, so that the single fread must deliver the whole piece: with 100 bytes
        // left and a buffer of 2112 it asks for 100. At the end of the file the answer is empty.
        buffer = buffer.first(std::min<uint64_t>(buffer.size(), m_remaining));
        if (!buffer.empty() && std::fread(buffer.data(), buffer.size(), 1, m_file.get()) != 1)
            Unreadable("read error");
        m_remaining -= buffer.size();
        return buffer;
    }

private:
    [[noreturn]] void Unreadable(const std::string& reason) const {
        throw UnusableJob(m_input.origin + ": expected a readable file (" + m_input.path.string() + ": " +
                          reason + ")");
    }

    const InputFile& m_input;
    File m_file{nullptr, std::fclose};
    uint64_t m_remaining = 0;
};

}  // namespace

std::vector<uint8_t> ReadFile(const InputFile& file, uint64_t limit, const char* limit_name) {
    std::vector<uint8_t> bytes;
    Reader reader(file, std::min<uint64_t>(limit, bytes.max_size()), limit_name);
    bytes.resize(reader.Remaining());
    reader.Read(bytes);
    return bytes;
}

void LoadImage(const InputFile& file, uint64_t limit, const char* limit_name, sim::Image& image) {
    Reader reader(file, limit, limit_name);
    // Cleared only once the file is open and within its limit, so that a refused file leaves the
    // earlier image as it was.
    image.clear();
    // At most 1 MiB at a time: a file of 2.5 MiB arrives as two full pieces and one of half a MiB.
    std::vector<uint8_t> buffer(std::min<uint64_t>(reader.Remaining(), 1 << 20));
    while (reader.Remaining() > 0) image.Append(reader.Read(buffer));
}

uint64_t CheckFile(const InputFile& file, uint64_t limit, const char* limit_name) {
    return Reader(file, limit, limit_name).Remaining();
}

void LoadChip(const InputFile& file, sim::NandChip& chip) {
    const sim::ChipModel& model = chip.Model();
    Reader reader(file, model.blocks * model.BlockBytes(), "the chip's size");
    std::vector<uint8_t> buffer(model.PageBytes());
    // n counts pages through the whole chip: with 64 pages per block, page 130 is page 2 of block
    // 2. A file shorter than the chip ends the loop early and leaves the later pages untouched.
    for (uint32_t n = 0; reader.Remaining() > 0; ++n)
        chip.SetPage({n / model.pages_per_block, n % model.pages_per_block}, reader.Read(buffer));
}

namespace {

// What the signal handler may touch: paths in fixed storage, and atomic flags.
struct InterruptSlot {
    // taken gives the slot to one owner; armed tells the handler that the path is complete.
    std::atomic<bool> taken{false};
    std::atomic<bool> armed{false};
    std::array<char, PATH_MAX> path{};
};
std::array<InterruptSlot, 32> g_interrupt_slots;
// An atomic with a lock could block the handler for good, if the signal came while the lock was
// held.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void RemoveAndEnd(int signal) {
    for (InterruptSlot& slot : g_interrupt_slots) {
        if (slot.armed.load()) unlink(slot.path.data());
    }
    // The handler was reset on entry, so the signal ends the process as it would have.
    raise(signal);
}

}  // namespace

RemovedOnInterrupt::RemovedOnInterrupt(const fs::path& path) : m_slot(-1) {
    const std::string& text = path.native();
    // A length of exactly PATH_MAX is refused too, since the terminator needs a byte.
    if (text.size() >= PATH_MAX) throw UnusableJob(text + ": --out: expected a shorter path");
    for (size_t n = 0; n < g_interrupt_slots.size() && m_slot < 0; ++n) {
        // exchange answers the earlier value, so false means that this object has just claimed the
        // slot, even if two threads try at once.
        if (!g_interrupt_slots[n].taken.exchange(true)) m_slot = static_cast<int>(n);
    }
    if (m_slot < 0) throw std::logic_error("more files in the making than there are slots for");
    InterruptSlot& slot = g_interrupt_slots[m_slot];
    std::ranges::copy(text, slot.path.begin());
    slot.path[text.size()] = '\0';
    // Armed last, so that the handler never unlinks a half-copied path.
    slot.armed.store(true);
}

// The moved-from object keeps -1 and owns nothing. Otherwise its destructor would free a slot
// still in use, for instance when m_pending grows.
RemovedOnInterrupt::RemovedOnInterrupt(RemovedOnInterrupt&& other) noexcept
    : m_slot(std::exchange(other.m_slot, -1)) {}

RemovedOnInterrupt::~RemovedOnInterrupt() {
    if (m_slot < 0) return;
    // Disarmed before it is given up, so that the next owner copies its path into a slot that the
    // handler passes over.
    g_interrupt_slots[m_slot].armed.store(false);
    g_interrupt_slots[m_slot].taken.store(false);
}

void RemoveFilesOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

std::string TemporaryName(const std::string& name, int pid) {
    return "." + name + "." + std::to_string(pid) + ".tmp";
}

bool IsTemporaryOf(const std::string& file, const std::vector<std::string>& names) {
    constexpr std::string_view kEnd = ".tmp";
    for (const std::string& name : names) {
        const std::string start = "." + name + ".";
        // The length must leave at least one character for the pid. For "a.bin", ".a.bin.123.tmp"
        // leaves "123" and matches, while ".a.bin..tmp" leaves nothing and does not.
        if (file.size() <= start.size() + kEnd.size() || !file.starts_with(start) || !file.ends_with(kEnd))
            continue;
        const std::string_view pid(file.begin() + start.size(), file.end() - kEnd.size());
        if (std::ranges::all_of(pid, [](char c) { return c >= '0' && c <= '9'; })) return true;
    }
    return false;
}

OutputFolder::OutputFolder(fs::path folder) : m_folder(std::move(folder)) {}

OutputFolder::~OutputFolder() {
    std::error_code ignored;
    // The guards in m_pending are destroyed after this body, so the files stay covered against a
    // signal until they are gone. After a complete Commit the list is empty.
    for (const Pending& pending : m_pending) fs::remove(TemporaryFor(pending.name), ignored);
}

fs::path OutputFolder::TemporaryFor(const std::string& name) const {
    // In the result's own folder, so that the renaming replaces a name and copies no data.
    return m_folder / TemporaryName(name, getpid());
}

void OutputFolder::Fail(const std::string& name, const std::string& reason) const {
    throw UnusableJob((m_folder / name).string() + ": --out: expected a file that can be written (" + reason +
                      ")");
}

void OutputFolder::Write(const std::string& name, uint64_t pages,
                         const std::function<std::vector<uint8_t>(uint64_t)>& page) {
    // Found now, it cannot stop the renaming half-way.
    if (std::error_code ignored; fs::is_directory(fs::symlink_status(m_folder / name, ignored)))
        Fail(name, "it is a folder");
    // Armed before the file exists, so that no moment leaves it behind; "x" opens no link.
    m_pending.push_back({name, RemovedOnInterrupt(TemporaryFor(name))});
    File file(std::fopen(TemporaryFor(name).c_str(), "wbx"), std::fclose);
    if (!file) {
        const int error = errno;
        // Taken off the list because this object did not create the file: the destructor would
        // otherwise remove one that was already there. errno is saved first, as the removal may
        // change it.
        m_pending.pop_back();
        Fail(name, std::strerror(error));
    }
    for (uint64_t n = 0; n < pages; ++n) {
        const std::vector<uint8_t> bytes = page(n);
        if (std::fwrite(bytes.data(), bytes.size(), 1, file.get()) != 1) Fail(name, std::strerror(errno));
    }
    // Closing flushes the last buffered bytes, so a full disk may show only here. release() keeps
    // the deleter from closing the file a second time.
    if (std::fclose(file.release()) != 0) Fail(name, std::strerror(errno));
}

std::vector<RecordedResult> ReadResultRecord(const fs::path& folder) {
    const fs::path path = folder / kResultRecord;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP)
        throw UnusableJob(path.string() +
                          ": --out: expected the runner's own record of its results, not a link");
    if (fd < 0) return {};
    File file(fdopen(fd, "r"), std::fclose);
    if (!file) {
        close(fd);
        return {};
    }
    std::vector<RecordedResult> record;
    std::array<char, 64> name{};
    unsigned long long device = 0;
    unsigned long long inode = 0;
    // Reading ends at the first line that does not fit. A name must have no white space and at
    // most 63 characters to be read back whole.
    while (std::fscanf(file.get(), "%63s %llu %llu", name.data(), &device, &inode) == 3)
        record.push_back({name.data(), device, inode});
    return record;
}

bool IsRecordedResult(const std::vector<RecordedResult>& record, const fs::path& path) {
    struct stat file {};
    // lstat looks at the link itself, so a link to a recorded file does not count as that file.
    if (lstat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return false;
    const std::string name = path.filename().string();
    return std::ranges::any_of(record, [&](const RecordedResult& result) {
        return result.name == name && result.device == file.st_dev && result.inode == file.st_ino;
    });
}

// Recorded before the file takes its name: a run killed in between leaves a record of a file that
// is not there, never a result that the record does not know.
void OutputFolder::Record(const std::string& name) const {
    struct stat file {};
    // Renaming keeps device and inode, so those of the temporary file will identify the result
    // under its final name.
    if (lstat(TemporaryFor(name).c_str(), &file) != 0) Fail(name, std::strerror(errno));
    const fs::path path = m_folder / kResultRecord;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) Fail(kResultRecord, std::strerror(errno));
    const std::string line =
        name + " " + std::to_string(file.st_dev) + " " + std::to_string(file.st_ino) + "\n";
    const bool written = write(fd, line.data(), line.size()) == ssize_t(line.size());
    // Kept before close can overwrite it; the message then tells why the write failed and not how
    // the close went.
    const int error = errno;
    if (close(fd) != 0 || !written) Fail(kResultRecord, std::strerror(written ? errno : error));
}

void OutputFolder::Commit() {
    for (const Pending& pending : m_pending) Record(pending.name);
    for (const Pending& pending : m_pending) {
        std::error_code error;
        fs::rename(TemporaryFor(pending.name), m_folder / pending.name, error);
        // The list is still whole when this throws, so the destructor removes the temporary files
        // not yet renamed. Results already renamed stay, and the record knows them.
        if (error) Fail(pending.name, error.message());
    }
    m_pending.clear();
}

}  // namespace cli
