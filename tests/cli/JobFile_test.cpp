// The runner with a job file: what it refuses before anything runs, and what its lines say of a job.
#include "cli/JobFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "cli/Runner.h"
#include "tests/cli/RunnerSupport.h"

namespace fs = std::filesystem;

namespace test {
namespace {

const fs::path kExamples = GANGNAND_EXAMPLES;

class JobFile : public testing::Test {
protected:
    fs::path Write(const std::string& name, const std::string& text) const {
        return m_temp.Write(name, text);
    }

    int Run(const std::string& job) {
        m_out.str("");
        m_err.str("");
        return cli::Run({Write("job.toml", job)}, m_out, m_err);
    }

    // Exit 2, and one line that starts with the file and `message`.
    testing::AssertionResult Refused(const std::string& job, const std::string& message) {
        const int status = Run(job);
        const std::string expected = (m_folder / "job.toml: ").string() + message;
        if (status != 2 || !m_err.str().starts_with(expected) || std::ranges::count(m_err.str(), '\n') != 1 ||
            !m_out.str().empty())
            return testing::AssertionFailure() << "exit " << status << ", " << m_err.str() << m_out.str();
        return testing::AssertionSuccess();
    }

    TemporaryFolder m_temp;
    const fs::path& m_folder = m_temp.Path();
    std::ostringstream m_out;
    std::ostringstream m_err;
};

const std::string kToyJob = R"(
operations = ['identify', 'erase']
[device]
blocks = 16
pages_per_block = 4
main_bytes = 512
spare_bytes = 16
max_bad_blocks = 3
[[socket]]
number = 1
[settings]
"Bad block handling type" = 0x01
)";

TEST_F(JobFile, RefusesASettingThatNothingReadsAndNamesTheOneItResembles) {
    for (const auto& [setting, message] : std::vector<std::pair<std::string, std::string>>{
             {"\"Verify level\" = 10",
              "settings.Verify level: unknown setting, which nothing would read; "
              "did you mean \"Verify Level\"?"},
             {"\"QMP Partition 17 Stat\" = 1",
              "settings.QMP Partition 17 Stat: unknown setting, which nothing "
              "would read; did you mean \"QMP Partition 17 Start\"?"},
             {"\"QMP Partition 01 Start\" = 1",
              "settings.QMP Partition 01 Start: unknown setting, which nothing "
              "would read; did you mean \"QMP Partition 1 Start\"?"},
             {"Colour = 1", "settings.Colour: unknown setting, which nothing would read\n"},
         }) {
        EXPECT_TRUE(Refused(kToyJob + setting, message)) << setting;
    }
    // Any scheme's settings are taken, whichever scheme runs, and a partition may have any number.
    for (const char* setting : {"\"QMP Partition 17 Start\" = 1", "\"PocketMory 300 Option\" = 2",
                                "\"BBM RB: Move Read Blocks\" = 1", "EPIAInf2 = [1, 2]"}) {
        EXPECT_EQ(Run(kToyJob + setting), 0) << setting << m_err.str();
    }
}

// Values that the algorithm would pass over without a word.
TEST_F(JobFile, RefusesAValueOutOfItsRangeOrOfAnotherForm) {
    for (const auto& [setting, message] : std::vector<std::pair<std::string, std::string>>{
             {"\"BB: mark position\" = 16", "settings.BB: mark position: expected a number from 0 to 15"},
             {"\"BB: max allowed\" = 16", "settings.BB: max allowed: expected a number from 0 to 15"},
             {"\"BB: mark mask\" = 0x10000", "settings.BB: mark mask: expected a number from 0 to 65535"},
             {"\"Verify Level\" = [1, 2]", "settings.Verify Level: expected a number, not a list"},
             {"EPIAInf1 = 3", "settings.EPIAInf1: expected a list of bytes"},
             {"\"Special BB flag\" = 0x10000", "settings.Special BB flag: expected a number from 0 to 65535"},
             {"\"Hardware ECC\" = 2", "settings.Hardware ECC: expected a number from 0 to 1"},
             {"\"Fill bad block with zero\" = 0xFF",
              "settings.Fill bad block with zero: expected a number from 0 to 1"},
         }) {
        EXPECT_TRUE(Refused(kToyJob + setting, message)) << setting;
    }
    // A 16-bit bus has half as many words in its spare area.
    std::string wide = kToyJob;
    wide.insert(wide.find("[device]\n") + 9, "bus_width = 16\n");
    EXPECT_TRUE(Refused(wide + "\"BB: mark position\" = 8",
                        "settings.BB: mark position: expected a number from 0 to 7"));
    for (const char* setting :
         {"\"BB: mark position\" = 15", "\"BB: max allowed\" = 15", "\"BB: mark mask\" = 0xFF",
          "\"Hardware ECC\" = 1", "\"Special BB flag\" = 0xFFFF"})
        EXPECT_EQ(Run(kToyJob + setting), 0) << setting << m_err.str();
}

TEST_F(JobFile, RefusesAJobThatDoesNothing) {
    std::string job = kToyJob;
    job.replace(0, job.find('\n', 1), "\noperations = []");
    EXPECT_TRUE(Refused(job, "operations: expected at least one operation"));
}

// The error's line is all that most operators read, so it names the page; the details follow it.
TEST_F(JobFile, AMarkInTheImageIsRefusedWithThePageThatCarriesIt) {
    ByteVector image = PatternImage(kSmallPages, 3);
    PageIn(image, kSmallPages, 2, 1)[512 + 5] = 0x00;
    Write("image.bin", {image.begin(), image.end()});
    std::string job = kToyJob;
    job.replace(0, job.find('\n', 1), "\nimage = 'image.bin'\noperations = ['erase', 'program']");

    EXPECT_EQ(Run(job), 2);
    EXPECT_TRUE(m_err.str().starts_with(
        "error 553 (..\\stdnand:1954): Datafile has invalid bad block mark: blk=2, page=1; m_DataWidth = 8"))
        << m_err.str();
    EXPECT_EQ(Run(job + "\"Check BB Marker In DataFile\" = 0"), 0) << m_err.str();
}

// A skip keeps room for the most bad blocks, so it places 13 of these 16 blocks; data in the others is
// told of once a program, whatever the windows, and erased blocks there are not.
TEST_F(JobFile, ImageBlocksWithDataThatTheSchemeLeavesOutAreTold) {
    std::string job = kToyJob;
    job.replace(0, job.find('\n', 1), "\nimage = 'image.bin'\noperations = ['erase', 'program', 'verify']");
    job += "[board]\nwindow_blocks = 2\n";
    const auto told = [&](const ByteVector& image) {
        Write("image.bin", {image.begin(), image.end()});
        EXPECT_EQ(Run(job), 0) << m_err.str();
        std::string lines;
        for (size_t at = m_out.str().find("Image blocks"); at != std::string::npos;
             at = m_out.str().find("Image blocks", at + 1))
            lines += m_out.str().substr(at, m_out.str().find('\n', at) + 1 - at);
        return lines;
    };
    ByteVector image = PatternImage(kSmallPages, 16);
    EXPECT_EQ(
        told(image),
        "Image blocks 13 to 15 hold data, but the scheme placed only 13 of the image's 16 blocks: those "
        "were not programmed\n");
    std::fill_n(image.begin() + 13 * kSmallPages.BlockBytes(), kSmallPages.BlockBytes(), kErased);
    std::fill_n(image.begin() + 15 * kSmallPages.BlockBytes() + 1, kSmallPages.BlockBytes() - 1, kErased);
    EXPECT_NE(told(image).find("Image blocks 14 to 15 hold"), std::string::npos) << m_out.str();
    EXPECT_NE(m_out.str().find("\nprogram: done, 13 of the image's 16 blocks placed\n"), std::string::npos);
    std::fill_n(image.begin() + 13 * kSmallPages.BlockBytes(), 3 * kSmallPages.BlockBytes(), kErased);
    EXPECT_EQ(told(image), "");
    EXPECT_NE(m_out.str().find("\nprogram: done, 13 of the image's 16 blocks placed\n"), std::string::npos);
    EXPECT_EQ(told(PatternImage(kSmallPages, 13)), "");
    EXPECT_NE(m_out.str().find("\nprogram: done\n"), std::string::npos);

    // The reserve and its block map take the top of the device.
    std::ifstream file(kExamples / "ftl.toml");
    job.assign(std::istreambuf_iterator<char>(file), {});
    job.replace(job.find("image = "), job.find('\n', job.find("image = ")) - job.find("image = "),
                "image = 'image.bin'");
    EXPECT_EQ(
        told(PatternImage({}, 16)),
        "Image blocks 12 to 15 hold data, but the scheme placed only 12 of the image's 16 blocks: those "
        "were not programmed\n");
    EXPECT_NE(m_out.str().find("\nprogram: done, 12 of the image's 16 blocks placed\n"), std::string::npos);
}

// Only block 2's last page is programmed, and it fails. The module reads its status when it starts
// the next page: at the block's end on the accelerated FPGA, with the next block on the standard one,
// and after the window with no address at all.
TEST_F(JobFile, AProgramFailureNamesThePageAfterTheOneThatFailed) {
    ByteVector image = PatternImage(kSmallPages, 4);
    std::fill_n(image.begin() + 2 * kSmallPages.BlockBytes(), 3 * kSmallPages.PageBytes(), kErased);
    Write("image.bin", {image.begin(), image.end()});
    const std::string job = "image = 'image.bin'\noperations = ['erase', 'program']" +
                            kToyJob.substr(kToyJob.find("\n[device]")) + "\"Skip Free Pages\" = 1\n";
    const std::string socket = "fail_program = [2]\n";
    for (const auto& [board, verdict] : std::vector<std::pair<std::string, std::string>>{
             {"fpga = 'accelerated'", "FAIL (program, block 2, page 4)"},
             {"fpga = 'standard'", "FAIL (program, block 3, page 0)"},
             {"fpga = 'standard'\nwindow_blocks = 3", "FAIL (program, block -, page -)"},
         }) {
        std::string with = job;
        with.insert(with.find("[[socket]]\nnumber = 1\n") + 22, socket);
        EXPECT_EQ(Run(with + "[board]\n" + board), 1) << board << m_err.str();
        EXPECT_TRUE(m_out.str().ends_with("socket 1: " + verdict + "\n")) << board << "\n" << m_out.str();
    }
}

// The accelerated FPGA's compare result is read as the next page starts, and at the block's end.
TEST_F(JobFile, AVerifyFailureNamesThePageThatTheModuleReported) {
    const std::string job = "image = 'image.bin'\noperations = ['erase', 'program', 'verify']" +
                            kToyJob.substr(kToyJob.find("\n[device]"));
    const ByteVector image = PatternImage(kSmallPages, 4);
    Write("image.bin", {image.begin(), image.end()});
    for (const auto& [board, page, verdict] : std::vector<std::tuple<std::string, uint32_t, std::string>>{
             {"fpga = 'accelerated'", 1, "FAIL (verify, block 2, page 2)"},
             {"fpga = 'accelerated'", 3, "FAIL (verify, block 2, page 3)"},
             {"fpga = 'standard'", 1, "FAIL (verify, block 2, page 1)"},
         }) {
        std::string with = job;
        with.insert(with.find("[[socket]]\nnumber = 1\n") + 22,
                    Format("flipped_bits = [[2, %u, 50, 0]]\n", page));
        EXPECT_EQ(Run(with + "[board]\n" + board), 1) << board << m_err.str();
        EXPECT_TRUE(m_out.str().ends_with("socket 1: " + verdict + "\n")) << board << "\n" << m_out.str();
    }
}

// The example's second partition, misspelt, was left out on every socket, and every socket passed.
TEST_F(JobFile, TheMediaTekExampleWritesItsSecondPartitionAndRefusesItMisspelt) {
    std::ifstream file(kExamples / "mediatek.toml");
    std::string job{std::istreambuf_iterator<char>(file), {}};
    const size_t image = job.find("image = ");
    ASSERT_NE(image, std::string::npos);
    job.replace(image, job.find('\n', image) - image, "image = 'image.bin'");
    const ByteVector pattern = PatternImage({}, 10);
    Write("image.bin", {pattern.begin(), pattern.end()});

    std::string misspelt = job;
    const size_t size = misspelt.find("\"Partition 1 Data Size\"");
    ASSERT_NE(size, std::string::npos);
    misspelt.replace(size + 20, 2, "se");
    EXPECT_TRUE(Refused(misspelt,
                        "settings.Partition 1 Data Sise: unknown setting, which nothing would read; "
                        "did you mean \"Partition 1 Data Size\"?"));

    cli::JobFile read = cli::ReadJobFile(Write("job.toml", job));
    read.job.image = pattern;
    Programmer programmer(read.job);
    ASSERT_TRUE(AllPass(programmer.Run()));
    // Image blocks 4 to 9 from the tenth good block up: socket 2's block 2 and 11 are bad, socket 3's 5 to 7.
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {10, 11, 12, 13, 14, 15}, 4));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {12, 13, 14, 15, 16, 17}, 4));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {13, 14, 15, 16, 17, 18}, 4));
}

}  // namespace
}  // namespace test
