#include "cli/Files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace fs = std::filesystem;

namespace cli {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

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
    image.clear();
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
    for (uint32_t n = 0; reader.Remaining() > 0; ++n)
        chip.SetPage({n / model.pages_per_block, n % model.pages_per_block}, reader.Read(buffer));
}

OutputFolder::OutputFolder(fs::path folder) : m_folder(std::move(folder)) {
    std::error_code error;
    fs::create_directories(m_folder, error);
    if (error)
        throw UnusableJob(m_folder.string() + ": --out: expected a folder that can be written (" +
                          error.message() + ")");
}

OutputFolder::~OutputFolder() {
    std::error_code ignored;
    for (const std::string& name : m_pending) fs::remove(TemporaryFor(name), ignored);
}

fs::path OutputFolder::TemporaryFor(const std::string& name) const {
    return m_folder / ("." + name + "." + std::to_string(getpid()) + ".tmp");
}

void OutputFolder::Fail(const std::string& name, const std::string& reason) const {
    throw UnusableJob((m_folder / name).string() + ": --out: expected a file that can be written (" + reason +
                      ")");
}

void OutputFolder::RemoveEarlier(const std::vector<std::string>& names) const {
    for (const std::string& name : names) {
        std::error_code error;
        if (fs::is_directory(fs::symlink_status(m_folder / name, error))) continue;
        fs::remove(m_folder / name, error);
        if (error) Fail(name, error.message());
    }
}

void OutputFolder::Write(const std::string& name, uint64_t pages,
                         const std::function<std::vector<uint8_t>(uint64_t)>& page) {
    // Found now, it cannot stop the renaming half-way.
    if (std::error_code ignored; fs::is_directory(m_folder / name, ignored)) Fail(name, "it is a folder");
    File file(std::fopen(TemporaryFor(name).c_str(), "wbx"), std::fclose);
    if (!file) Fail(name, std::strerror(errno));
    m_pending.push_back(name);
    for (uint64_t n = 0; n < pages; ++n) {
        const std::vector<uint8_t> bytes = page(n);
        if (std::fwrite(bytes.data(), bytes.size(), 1, file.get()) != 1) Fail(name, std::strerror(errno));
    }
    if (std::fclose(file.release()) != 0) Fail(name, std::strerror(errno));
}

void OutputFolder::Commit() {
    for (const std::string& name : m_pending) {
        std::error_code error;
        fs::rename(TemporaryFor(name), m_folder / name, error);
        if (error) Fail(name, error.message());
    }
    m_pending.clear();
}

}  // namespace cli
