// How the runner finds what memory it may take, and what it does when a job needs more.
#include "cli/Memory.h"

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli/Runner.h"
#include "tests/cli/RunnerSupport.h"
#include "tests/support/AddressSpace.h"

namespace fs = std::filesystem;

namespace test {
namespace {

// Checks how the runner reads its memory figures and how it behaves when memory is short. Two
// tests feed text straight to the parsers. The others write a job and its data to a temporary
// folder and run it, first inside the test process, then as a separate program under a series of
// address-space limits. That last test needs a process of its own for each limit, since the limit
// would otherwise bind the test itself.
TEST(Memory, TakesWhatIsAvailableFromTheKernelsMemoryInformation) {
    const std::string before = "MemTotal:       24677376 kB\nMemFree:        17816576 kB\n";
    const std::string after = "Buffers:          262144 kB\nCached:          5767168 kB\n";
    // The text is in kilobytes and the result in bytes, so 1 kB gives 1024. A number that does not
    // fit 64 bits gives no value, but one that overflows only when turned into bytes is capped:
    // both of the last rows expect 2^64 - 1024, where a plain shift of 2^55 would leave 0.
    const std::vector<std::pair<std::string, std::optional<uint64_t>>> cases{
        {before + "MemAvailable:   23508992 kB\n" + after, 23508992ULL << 10},
        {"MemAvailable:   1 kB\n" + before, 1024},
        {before + after, std::nullopt},
        {"", std::nullopt},
        // Odd spacing, the last line without its end, a line end of two bytes.
        {before + "MemAvailable:\t\t 2048 kB \n", 2048 << 10},
        {before + "MemAvailable:2048kB", 2048 << 10},
        {before + "MemAvailable:  2048 kB\r\n" + after, 2048 << 10},
        {"  MemAvailable : 3 kB\n", 3 << 10},
        // Not the key, or not a number of kilobytes.
        {before + "MemAvailableSoon: 5 kB\nHugeMemAvailable: 6 kB\n", std::nullopt},
        {before + "MemAvailable: many kB\n", std::nullopt},
        {before + "MemAvailable: 12 MB\n", std::nullopt},
        {before + "MemAvailable: -12 kB\n", std::nullopt},
        {before + "MemAvailable: 99999999999999999999 kB\n", std::nullopt},
        {"MemAvailable: 36028797018963967 kB\n", 36028797018963967ULL << 10},
        {"MemAvailable: 36028797018963968 kB\n", ~0ULL << 10},
    };
    for (const auto& [text, available] : cases) EXPECT_EQ(cli::AvailableIn(text), available) << text;
}

TEST(Memory, TakesWhatIsMappedFromTheProcesssOwnCounts) {
    using Counts = std::pair<uint64_t, uint64_t>;
    // Turns the result into a pair of the first and sixth fields, so that one comparison covers
    // both and a refused text stays distinct from zero counts.
    const auto mapped = [](std::string_view text) -> std::optional<Counts> {
        const std::optional<cli::Mapped> found = cli::MappedIn(text);
        if (!found) return std::nullopt;
        return std::pair{found->all, found->data};
    };
    EXPECT_EQ(mapped("5286 1794 1538 63 0 433 0\n"), Counts(5286, 433));
    EXPECT_EQ(mapped("  7  1 1 1 0 2 0"), Counts(7, 2));
    EXPECT_EQ(mapped("5286 1794 1538 63 0\n"), std::nullopt);
    EXPECT_EQ(mapped(""), std::nullopt);
    // The bad field is the third, which is not among the two returned; the text is refused all the
    // same.
    EXPECT_EQ(mapped("5286 1794 x 63 0 433 0\n"), std::nullopt);
}

class MemoryOfAJob : public testing::Test {
protected:
    void Write(const std::string& name, std::string_view bytes) const { m_temp.Write(name, bytes); }

    TemporaryFolder m_temp;
    // Must stay below m_temp: members are initialised in the order of declaration, and this one
    // calls m_temp.
    const fs::path& m_folder = m_temp.Path();
};

const std::string kToyJob = kToyDevice + "[[socket]]\nnumber = 1\n";

TEST_F(MemoryOfAJob, AWindowLargerThanTheDeviceIsTheWholeDevice) {
    std::string image;
    // Two blocks of four pages, each with 512 data bytes and a spare area left at 0xFF.
    for (uint32_t page = 0; page < 2 * 4; ++page) image += std::string(512, 'g') + std::string(16, '\xFF');
    Write("image.bin", image);
    std::ostringstream out;
    std::ostringstream err;
    // The image key goes in front because in TOML a key after a table header would belong to that
    // table. The window is the largest 32-bit number, so adding any block number to it would wrap.
    // If kToyDevice lost its [board] line, nothing would be replaced and the job would run without
    // this window.
    Write("job.toml", std::regex_replace("image = 'image.bin'\n" + kToyJob, std::regex("\\[board\\]\n"),
                                         "[board]\nwindow_blocks = 4294967295\n"));
    EXPECT_EQ(cli::Run({m_folder / "job.toml"}, out, err), 0) << err.str();
    EXPECT_TRUE(out.str().ends_with("verify: done\nsocket 1: pass\n")) << out.str();
}

// Four chips that hold pages of their own, each unlike any other: together far more than the runner
// holds without them. At every limit the job either passes or is refused before anything runs, with
// what it needs in MiB; it never runs out of memory on its way, nor ends on a signal.
TEST_F(MemoryOfAJob, UnderAnAddressSpaceLimitIsRefusedUpFrontOrPasses) {
    constexpr uint32_t kBlocks = 128;
    // 8192 pages of 528 bytes make a little over 4 MiB a chip, or 16.5 MiB for the four. The job
    // text below repeats the geometry and must agree with these constants.
    constexpr uint32_t kPages = kBlocks * 64;
    std::string job =
        "operations = ['read']\n[device]\nblocks = 128\npages_per_block = 64\n"
        "main_bytes = 512\nspare_bytes = 16\n[board]\nfpga = 'standard'\n"
        "[settings]\n'Bad block handling type' = 0x01\n";
    for (uint32_t socket = 1; socket <= 4; ++socket) {
        std::string chip;
        for (uint32_t page = 0; page < kPages; ++page) {
            std::string bytes(528, '\xFF');
            for (uint32_t word = 0; word < 512 / 8; ++word)
                std::snprintf(bytes.data() + 8 * word, 9, "%01u%07u", socket, page + word * kPages);
            bytes[512] = '\xFF';  // where the last number's terminator went
            chip += bytes;
        }
        Write(Format("chip%u.bin", socket), chip);
        job += Format("[[socket]]\nnumber = %u\ncontents = 'chip%u.bin'\n", socket, socket);
    }
    Write("job.toml", job);

    const std::regex refused((m_folder / "job.toml").string() +
                             ": this job needs about [0-9]+ MiB of memory to simulate, but only [0-9]+ MiB "
                             "are available\n");
    const std::string kRanOutBeforeTheJob = "gangnand: memory ran out before the job could be read\n";
    uint32_t refusals = 0;
    uint32_t passes = 0;
    // The limits must rise, since the check on passes below takes every earlier round to have had
    // less memory.
    for (uint64_t mib = 8; mib <= 64; mib += 2) {
        const std::optional<int> status = StatusOfChild([&] {
            // The output is redirected before the limit is set, and both carry over into the
            // runner that execl starts. The codes 126 and 127 are neither 0 nor 2, so a failed
            // setup cannot be taken for a pass or a refusal.
            const int out = open((m_folder / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open((m_folder / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) return 126;
            if (!LimitAddressSpace(mib << 20)) return kLimitNotEnforced;
            const std::string job_file = m_folder / "job.toml";
            execl(GANGNAND_RUNNER, GANGNAND_RUNNER, job_file.c_str(), nullptr);
            return 127;
        });
        if (!status) GTEST_SKIP() << "an address-space limit does not hold here";
        std::ifstream out_file(m_folder / "out.txt");
        std::ifstream err_file(m_folder / "err.txt");
        const std::string out{std::istreambuf_iterator<char>(out_file), {}};
        const std::string err{std::istreambuf_iterator<char>(err_file), {}};
        // The exit code means something only after a normal exit, so a signal ends the test here.
        ASSERT_TRUE(WIFEXITED(*status)) << mib << " MiB: signal " << WTERMSIG(*status) << "\n" << err;
        if (WEXITSTATUS(*status) == 0) {
            EXPECT_TRUE(
                out.ends_with("read: done\nsocket 1: pass\nsocket 2: pass\nsocket 3: pass\nsocket 4: pass\n"))
                << mib << " MiB\n"
                << out;
            ++passes;
        } else {
            EXPECT_EQ(WEXITSTATUS(*status), 2) << mib << " MiB\n" << err;
            // Under the smallest limits the C++ runtime itself runs out before the job is read.
            EXPECT_TRUE(std::regex_match(err, refused) || err == kRanOutBeforeTheJob) << mib << " MiB\n"
                                                                                      << err;
            EXPECT_EQ(out, "") << mib << " MiB";
            EXPECT_EQ(passes, 0U) << mib << " MiB: refused after a smaller limit passed";
            ++refusals;
        }
    }
    // Both outcomes must occur, or the range of limits would no longer straddle what the job needs
    // and the loop would prove only one of them.
    EXPECT_GT(refusals, 0U);
    EXPECT_GT(passes, 0U);
}

}  // namespace
}  // namespace test
