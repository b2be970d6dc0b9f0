// What the runner's tests share: a folder of their own for the job and its files, and the small
// device that most of their jobs name.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/support/Support.h"

namespace test {

// Made empty under the system's temporary folder, and removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string name = std::filesystem::temp_directory_path() / "gangnand-XXXXXX";
        if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("no temporary folder: " + name);
        m_path = name;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() { std::filesystem::remove_all(m_path); }

    const std::filesystem::path& Path() const { return m_path; }

    // Answers the file's path.
    std::filesystem::path Write(const std::string& name, std::string_view bytes) const {
        std::ofstream(m_path / name, std::ios::binary) << bytes;
        return m_path / name;
    }

    ByteVector Read(const std::string& name) const {
        std::ifstream file(m_path / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

private:
    std::filesystem::path m_path;
};

// 16 blocks of 4 small pages on the standard FPGA, under "Skip Bad Blocks"; a job adds its sockets.
inline const std::string kToyDevice = R"(
[board]
fpga = "standard"
pins = "host-alt"
[device]
blocks = 16
pages_per_block = 4
main_bytes = 512
spare_bytes = 16
max_bad_blocks = 3
[settings]
"Bad block handling type" = 0x01
)";

}  // namespace test
