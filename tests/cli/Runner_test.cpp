/*
 * Drives cli::Run with small job files in a temporary folder and checks three things: the exit
 * status, the text on the two streams, and the files left under out/. A test makes one folder and
 * may call Run in it several times, so a later call meets what earlier ones left there; the tests
 * of replacing, keeping and refusing results rest on this. Status 0 means that every socket
 * passed, 1 that some socket failed, and 2 that the job was refused or an error stopped it. The
 * last tests start the runner as a process of its own, because they have to stop and kill it while
 * it writes.
 */
#include "cli/Runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <tuple>

#include "cli/Files.h"
#include "tests/cli/RunnerSupport.h"

namespace fs = std::filesystem;

namespace test {
namespace {

// A block of the toy device has 4 pages of 512 main and 16 spare bytes, 2112 bytes in all. Chip
// files keep each page's spare bytes right behind its main bytes, so offsets into them count 528
// to a page.
constexpr size_t kBlock = 4 * 528;

// Googletest makes a new fixture for each test, so the folder, the image and the streams are
// shared between the calls of one test but not between tests.
class Runner : public testing::Test {
protected:
    Runner() {
        // That is 4324 bytes: blocks 0 and 1 in full and 100 bytes of the first page of a third
        // block. On a chip without bad blocks the data ends at byte 100 of block 2, and the tests
        // expect 0xFF from there on.
        m_image.resize(2 * kBlock + 100);  // it ends in mid-page
        Write("image.bin", {m_image.begin(), m_image.end()});
    }

    // The name may lead into a subfolder, but that folder must exist already: the stream
    // underneath makes none, and a failed open is not reported.
    void Write(const std::string& name, const std::string& text) const { m_temp.Write(name, text); }
    ByteVector Read(const std::string& name) const { return m_temp.Read(name); }

    // Callers' arguments go in front of the job file and --out. Both streams are emptied first, so
    // what a test reads afterwards is from its latest call, while out/ is left as the call before
    // made it. A test that needs another folder for --out has to call cli::Run itself.
    int Run(const std::string& job, std::vector<std::string> arguments = {}) {
        Write("job.toml", job);
        arguments.insert(arguments.end(), {m_folder / "job.toml", "--out", m_folder / "out"});
        m_out.str("");
        m_err.str("");
        return cli::Run(arguments, m_out, m_err);
    }

    // The results under out/, beside the runner's record of them.
    size_t FilesWritten() const {
        // Iterating over a missing folder would throw, and a job refused early may not have made
        // out/.
        if (!fs::exists(m_folder / "out")) return 0;
        // Only direct entries are counted, and folders among them: out/set2 adds one however many
        // files it holds. A leftover temporary file would count too, which is what the tests of
        // interrupted runs rely on.
        return std::ranges::count_if(
            fs::directory_iterator(m_folder / "out"),
            [](const fs::directory_entry& entry) { return entry.path().filename() != cli::kResultRecord; });
    }

    // Every file under out/, by its path, with what it holds or where it leads.
    std::map<fs::path, std::string> Snapshot() const {
        // Two snapshots are equal if the same paths hold the same bytes, so comparing one from
        // before a refused job with one from after shows that nothing was added, removed or
        // rewritten. The runner's own record is included. The folder out/ must exist.
        std::map<fs::path, std::string> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_folder / "out")) {
            // Links are tested first because is_regular_file follows them: a link to a file would
            // otherwise be stored as that file's bytes, and swapping one for the other would go
            // unseen.
            if (entry.is_symlink()) {
                files[entry.path()] = "-> " + fs::read_symlink(entry.path()).string();
            } else if (entry.is_regular_file()) {
                // Read takes names relative to the temporary folder, while the iterator gives full
                // paths.
                const ByteVector bytes = Read(fs::relative(entry.path(), m_folder).c_str());
                files[entry.path()] = {bytes.begin(), bytes.end()};
            } else {
                files[entry.path()] = "folder";
            }
        }
        return files;
    }

    TemporaryFolder m_temp;
    // Refers into m_temp, so m_temp has to be declared above it: members are built in order of
    // declaration.
    const fs::path& m_folder = m_temp.Path();
    ByteVector m_image = PatternImage(kSmallPages, 3);
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(Runner, ProgramsTheListedSocketsAndSavesTheirChips) {
    // Top-level keys such as image have to come before kToyDevice, which opens tables of its own.
    // It starts with a line break, so the text in front needs none, and it ends inside [settings],
    // so a bare key put right after it becomes a setting.
    ASSERT_EQ(Run("image = 'image.bin'" + kToyDevice +
                  "[[socket]]\nnumber = 3\nbad_blocks = [1]\n[[socket]]\nnumber = 1"),
              0)
        << m_err.str();
    EXPECT_NE(m_out.str().find("\nSkt3 bad blocks= < 1> 1,\n"), std::string::npos);
    // The verdicts come in order of socket number, although the job lists socket 3 first.
    EXPECT_TRUE(
        m_out.str().ends_with("identify: done\nerase: done\nblank-check: done\nprogram: done\nverify: "
                              "done\nsocket 1: pass\nsocket 3: pass\n"));
    EXPECT_EQ(m_err.str(), "");

    // Socket 3 has its block 1 bad, and a bad block reads as zeros. The image's second block
    // therefore moves on to block 2 and its last 100 bytes to block 3; the rest of the 16 blocks,
    // 33792 bytes in all, is erased.
    ByteVector expected = m_image;
    expected.insert(expected.begin() + kBlock, kBlock, 0x00);
    expected.resize(16 * kBlock, 0xFF);
    EXPECT_EQ(Read("out/socket3.bin"), expected);
    EXPECT_EQ(FilesWritten(), 2U);
}

TEST_F(Runner, ReadsTheLowestSocketThatTakesPartAroundItsBadBlocks) {
    // This run only makes a master chip with a bad block 1. Its dump is moved out of out/, where
    // it would be an earlier run's result and the next job could not read it.
    ASSERT_EQ(Run("image = 'image.bin'" + kToyDevice + "[[socket]]\nnumber = 1\nbad_blocks = [1]"), 0);
    fs::rename(m_folder / "out/socket1.bin", m_folder / "master.bin");
    const std::string sockets = "[[socket]]\nnumber = 4\n[[socket]]\nnumber = 2\ncontents = 'master.bin'\n";
    // The job does not say that block 1 of the master is bad; that has to be found from the dump.
    // The image comes back without the gap, its second block right behind the first, and filled up
    // with 0xFF to 16 blocks.
    ASSERT_EQ(Run("operations = ['read']" + kToyDevice + sockets), 0) << m_err.str();
    m_image.resize(16 * kBlock, 0xFF);
    EXPECT_EQ(Read("out/image.bin"), m_image);

    // Socket 2 is refused at power-up, so the blank chip in socket 4 is read, and only socket 2 fails.
    fs::remove(m_folder / "out/image.bin");
    // The added key belongs to socket 2, the last table in the text. The image of the run before
    // was deleted, so the blank one compared below must come from this run.
    EXPECT_EQ(Run("operations = ['read']" + kToyDevice + sockets + "bad_blocks = [0]"), 1);
    EXPECT_EQ(Read("out/image.bin"), ByteVector(16 * kBlock, 0xFF));
    EXPECT_TRUE(m_out.str().ends_with("socket 2: FAIL (power-up, block -, page -)\nsocket 4: pass\n"))
        << m_out.str();
}

TEST_F(Runner, NamesWhereEachSocketFailed) {
    const std::string sockets = R"(
[[socket]]
number = 1
fail_erase = [9]
[[socket]]
number = 2
flipped_bits = [[2, 0, 50, 0]]
[[socket]]
number = 3
bad_blocks = [0]
[[socket]]
number = 4)";
    // Each socket goes wrong at a different stage. Block 9 lies beyond the image, but erase covers
    // it all the same. The flipped bit is in byte 50 of block 2, page 0, within the 100 bytes of
    // image there, so verify meets it.
    EXPECT_EQ(Run("image = 'image.bin'\noperations = ['erase', 'program', 'verify']" + kToyDevice + sockets),
              1);
    EXPECT_TRUE(m_out.str().ends_with(
        "socket 1: FAIL (erase, block 9, page 0)\nsocket 2: FAIL (verify, block 2, page 0)\n"
        "socket 3: FAIL (power-up, block -, page -)\nsocket 4: pass\n"))
        << m_out.str();
    // Failed chips are saved as well, even the one refused at power-up.
    EXPECT_EQ(FilesWritten(), 4U);
    // Refused at power-up, no block is at fault; block 0 is named where it is.
    EXPECT_EQ(Run("image = 'image.bin'" + kToyDevice + "[[socket]]\nnumber = 1\nfail_erase = [0]"), 1);
    EXPECT_TRUE(m_out.str().ends_with("socket 1: FAIL (erase, block 0, page 0)\n")) << m_out.str();

    EXPECT_EQ(Run("image = 'image.bin'" + kToyDevice + "[[socket]]\nnumber = 1\nfail_program = [0]"), 1);
    // The verdict comes straight after the failed program: with its only socket lost, the job does
    // not go on to verify.
    EXPECT_TRUE(m_out.str().ends_with("program: failed\nsocket 1: FAIL (program, block 0, page 1)\n"))
        << m_out.str();
}

TEST_F(Runner, AfterARaisedErrorNoSocketPassesAndNothingIsSaved) {
    // The extra key lands in [settings], the table that kToyDevice leaves open. The job file
    // itself is well formed, so the value is turned down by the algorithm while it initializes and
    // not by the reader of the job.
    const std::string job =
        "image = 'image.bin'" + kToyDevice + "'Verify Level' = 75\n[[socket]]\nnumber = 1";
    EXPECT_EQ(Run(job), 2);
    EXPECT_EQ(m_err.str(), "error 553 (..\\stdnand:1615): Unexpected setting for Verify Level\n");
    // A raised error gives status 2, as a refused job does, but the verdicts are still printed. In
    // a refused job the output stays empty.
    EXPECT_TRUE(m_out.str().ends_with("socket 1: FAIL (initialize, block -, page -)\n"));
    EXPECT_EQ(FilesWritten(), 0U);

    EXPECT_EQ(Run(job, {"--debug"}), 2);
    // With --debug the error stream carries a trace besides the error line, so the text is
    // searched for and not compared whole.
    EXPECT_NE(m_err.str().find("StdNand dtor\n"), std::string::npos);
}

TEST_F(Runner, ABadJobGetsOneLineWithTheFileTheKeyAndWhatIsExpected) {
    // It starts with a line break so that it can follow text whose last line is still open.
    const std::string socket = "\n[[socket]]\nnumber = 1\n";
    const std::string image = "image = 'image.bin'\n";
    // Each message is the start of what must follow the file's name. Some cases sit just past a
    // limit: 0x100000000 is one more than 4294967295, and block 2048 is one more than 2047. In the
    // size case two pages give room for 4224 bytes, and the image's 4324 are 100 too many. The key
    // with an escaped line break is shown with a space in its place, since a real break would
    // split the message in two.
    const std::vector<std::pair<std::string, const char*>> cases{
        {"image = ", "line 1, column 9: "},
        {"imgae = 'x'" + socket, "imgae: unknown key; expected one of \"image\""},
        {socket, "image: expected a file name"},
        {"image = 'missing.bin'" + socket, "image: expected a readable file"},
        {"image = '.'" + socket, "image: expected a readable file"},
        {image + "[device]\nimage_blocks = 1\npages_per_block = 2" + socket,
         "image: expected at most 4224 bytes"},
        {image + "operations = ['erase', 'burn']" + socket, "operations[1]: expected one of \"identify\""},
        {image + "board = 3" + socket, "board: expected a table"},
        {image + "[board]\nwindow_blocks = 0" + socket, "board.window_blocks: expected a number from 1 to"},
        {image + "[board]\nlow_byte_first = 1" + socket, "board.low_byte_first: expected true or false"},
        {image + "[board]\npins = 'wired'" + socket, "board.pins: expected one of \"legacy\", \"routed\""},
        {image + "[device]\nmain_bytes = 1000" + socket,
         "device.main_bytes: expected a multiple of 512 from 512 to 8192"},
        {image + "[device]\nblocks = 16.0" + socket, "device.blocks: expected a number"},
        {image + "[settings]\n\"A\\nB\" = 1" + socket, "settings.A B: unknown setting"},
        {image + "[settings]\n\"Verify Level\" = 0x100000000" + socket,
         "settings.Verify Level: expected a number from 0 to 4294967295"},
        {image + "[settings]\nEPIAInf1 = [1, 256]" + socket,
         "settings.EPIAInf1[1]: expected a number from 0 to 255"},
        {image, "socket: expected at least one"},
        {image + socket + socket, "socket[1].number: expected each socket only once"},
        {image + "[[socket]]\nbad_blocks = []", "socket[0].number: expected a number from 1 to 4"},
        {image + socket + "bad_blocks = [2048]", "socket[0].bad_blocks[0]: expected a number from 0 to 2047"},
        {image + socket + "flipped_bits = [[1, 2, 3]]",
         "socket[0].flipped_bits[0]: expected [block, page, byte, bit]"},
        {image + socket + "contents = 'missing.bin'", "socket[0].contents: expected a readable file"},
    };
    for (const auto& [job, message] : cases) {
        EXPECT_EQ(Run(job), 2) << message;
        EXPECT_TRUE(m_err.str().starts_with((m_folder / "job.toml: ").string() + message)) << m_err.str();
        EXPECT_EQ(std::ranges::count(m_err.str(), '\n'), 1) << m_err.str();
        // Nothing was printed, so no operation had started when the job was refused.
        EXPECT_EQ(m_out.str(), "");
    }
}

// A file that toml++ cannot take, or one it takes whose keys are wrong: either way one line names the
// place, and no input ends the runner any other way.
class MalformedJobs : public Runner {
protected:
    // With syntax_error set, the job must be refused with a line and column. Without it, the job
    // may also be refused by key, or be usable after all and end in any way a proper job can.
    void ExpectOneLineThatSaysWhere(const std::string& job, bool syntax_error) {
        const int status = Run(job);
        const std::string file = (m_folder / "job.toml: ").string();
        const std::string& err = m_err.str();
        // The form of an error raised by the algorithm: a number, a source and line in
        // parentheses, then some text that is not blank, all on one line.
        static const std::regex raised(R"(error [0-9]+ \([^)]+:[0-9]+\): [^\n]*[^ \n][^\n]*\n)");
        // A mutation may leave a usable job, whose end is the algorithm's.
        if (!syntax_error && (status != 2 || !err.starts_with(file))) {
            // Status 2 without the job file's name in front has to be a raised error. A refusal of
            // the job goes on to the stricter checks below.
            EXPECT_TRUE(status == 0 || status == 1 || std::regex_match(err, raised)) << Shown(job) << err;
            return;
        }
        // A failed ASSERT leaves this helper but not the test that called it; a caller that wants
        // to stop has to ask HasFatalFailure.
        ASSERT_EQ(status, 2) << Shown(job);
        ASSERT_TRUE(err.starts_with(file)) << Shown(job) << err;
        EXPECT_EQ(std::ranges::count(err, '\n'), 1) << Shown(job) << err;
        static const std::regex at_line(R"(line [0-9]+, column [0-9]+: [^\n]+\n)");
        static const std::regex at_key(R"([^ \n:][^\n:]*: [^\n]+\n)");
        const std::string place = err.substr(file.size());
        // After the file's name comes either a line and column or a key. The key form counts only
        // where the text may be valid TOML.
        EXPECT_TRUE(std::regex_match(place, at_line) || (!syntax_error && std::regex_match(place, at_key)))
            << Shown(job) << err;
        EXPECT_EQ(m_out.str(), "") << Shown(job);
    }

    // Makes a job of arbitrary bytes readable in a failure message. The cast to uint8_t matters
    // where char is signed: byte 0x80 would otherwise reach the format as a negative int and print
    // as FFFFFF80.
    static std::string Shown(const std::string& job) {
        std::string shown;
        for (const char c : job)
            shown += c >= ' ' && c <= '~' ? std::string(1, c) : Format("\\x%02X", uint8_t(c));
        return "job: \"" + shown + "\"\n";
    }
};

TEST_F(MalformedJobs, EveryFirstByteOfATableHeaderGivesTheLineAndColumn) {
    for (const std::string& job : {std::string("["), std::string("[="), std::string("[=]"),
                                   std::string("[[socket]]\nnumber = 1\n[#socket]"),
                                   std::string("[[socket]]\nnumber = 1\nbad_blocks = [3, }]")})
        ExpectOneLineThatSaysWhere(job, true);
    for (uint32_t byte = 0; byte < 256; ++byte) {
        // That makes 256 times 6 jobs, none of them valid TOML. The endings break off, go on to
        // another line, or complete a UTF-8 sequence: after byte 0xEF the last one gives the byte
        // order mark EF BB BF behind the bracket. Building the string from a single char also lets
        // byte 0 through, where a C string would end.
        for (const char* rest : {"", "\n[[socket]]\nnumber = 1\n", "=]\n", "\x80]", "\xA1]", "\xBB\xBF]"})
            ExpectOneLineThatSaysWhere("[" + std::string(1, char(byte)) + rest, true);
    }
}

TEST_F(MalformedJobs, SeededMutationsOfAJobAndOfByteStrings) {
    const std::string usual = "image = 'image.bin'\noperations = ['erase', 'program', 'verify', 'read']" +
                              kToyDevice +
                              "[[socket]]\nnumber = 3\nbad_blocks = [1, 4]\n[[socket]]\nnumber = 1\n";
    const std::string syntax = "[]{}=,.\"'#\n \t+-_:0x1e";
    // A fixed seed makes runs repeatable with the same build. Another standard library may draw
    // other numbers from it, since uniform_int_distribution is not specified to the bit, so a
    // failure shows the job's text and not its number.
    std::mt19937 dice(13);
    // Gives 0 to n - 1, so n must not be 0. Callers pass size() + 1 for a position, which also
    // works for an empty job and allows the place behind the last byte.
    const auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(dice); };
    // Half of the draws are characters with a meaning in TOML, which get further into the parser
    // than random bytes do.
    const auto some_byte = [&] { return below(2) == 0 ? syntax[below(syntax.size())] : char(below(256)); };
    for (uint32_t seed = 0; seed < 3000; ++seed) {
        // A quarter of the jobs, 750 of 3000, grow from nothing into short byte strings; the
        // others are a good job with one to four changes.
        std::string job = seed % 4 == 0 ? std::string() : usual;
        for (size_t n = 1 + below(4); n > 0; --n) {
            const size_t at = below(job.size() + 1);
            switch (below(5)) {
                case 0: job.insert(at, 1, some_byte()); break;
                case 1:
                    // The position may be one past the end, where there is no byte to change;
                    // insert, erase and substr accept it.
                    if (at < job.size()) job[at] = some_byte();
                    break;
                case 2: job.erase(at, below(8)); break;
                // Copies up to 39 bytes from one place to another, which can double keys and table
                // headers.
                case 3: job.insert(at, job.substr(below(job.size() + 1), below(40))); break;
                default: job.resize(at);
            }
        }
        ExpectOneLineThatSaysWhere(job, false);
        if (HasFatalFailure()) return;
    }
}

TEST_F(Runner, TheFolderHoldsThisRunsResultsOrNone) {
    const std::string read = "operations = ['read']" + kToyDevice;
    const std::string sets = "[[set]]\n[[set.socket]]\nnumber = 2\n[[set]]\n[[set.socket]]\nnumber = 3\n";
    ASSERT_EQ(Run(read + "[[socket]]\nnumber = 1\n[[socket]]\nnumber = 4\n" + sets), 0) << m_err.str();
    // Five entries: socket1.bin, socket4.bin, image.bin and the folders set2 and set3. The
    // top-level sockets are the first set and are saved in out/ itself, so the [[set]] tables
    // count from 2.
    ASSERT_EQ(FilesWritten(), 5U);
    ASSERT_TRUE(fs::exists(m_folder / "out/set2/socket2.bin") && fs::exists(m_folder / "out/set3/image.bin"));
    // The user's own files, beside the results and above them, and the temporary files of killed runs.
    const std::vector<const char*> mine{"out/notes.txt",
                                        "out/socket5.bin",
                                        "out/set2/notes.txt",
                                        "socket1.bin",
                                        "out/.socket1.bin.tmp",
                                        "out/.socket5.bin.1.tmp",
                                        "out/.socket1.bin.1.tmpx",
                                        "out/socket1.bin.1.tmp",
                                        "out/set2/.notes.txt.1.tmp"};
    // These names come close to the runner's own but are not: a temporary file is a dot, a
    // result's name, a number and .tmp. Here the number or the dot is missing, the ending differs,
    // or the name inside is no result's, as with socket5.bin where sockets go up to 4.
    for (const char* name : mine) Write(name, "mine");
    const std::vector<const char*> left{"out/.socket1.bin.4194304.tmp", "out/.image.bin.1.tmp",
                                        "out/set3/.socket3.bin.77.tmp"};
    for (const char* name : left) Write(name, "left");

    // This job has one socket, no further sets and no read, so all but one of the earlier results
    // have no successor. They must go, or the folder would mix the results of two runs.
    EXPECT_EQ(Run("image = 'image.bin'" + kToyDevice + "[[socket]]\nnumber = 1"), 0) << m_err.str();
    EXPECT_EQ(Read("out/socket1.bin").size(), 16 * kBlock);
    for (const char* name : {"out/socket4.bin", "out/image.bin", "out/set2/socket2.bin", "out/set2/image.bin",
                             "out/set3/socket3.bin", "out/set3/image.bin"})
        EXPECT_FALSE(fs::exists(m_folder / name)) << name;
    for (const char* name : left) EXPECT_FALSE(fs::exists(m_folder / name)) << name;
    for (const char* name : mine) EXPECT_EQ(Read(name), ByteVector({'m', 'i', 'n', 'e'})) << name;
    // The new socket1.bin, six of the user's files directly in out/, and the folders set2 and
    // set3. The emptied set3 stays and is counted.
    EXPECT_EQ(FilesWritten(), 9U);

    EXPECT_EQ(Run(read + "'Verify Level' = 75\n[[socket]]\nnumber = 1"), 2);
    // The error comes after the old results were cleared, so the folder holds none, rather than
    // those of an earlier job.
    EXPECT_FALSE(fs::exists(m_folder / "out/socket1.bin"));
    // A set's folder with a user's file in it has to stay.
    EXPECT_TRUE(fs::is_directory(m_folder / "out/set2"));
    EXPECT_EQ(FilesWritten(), 8U);
}

// A job or a folder that cannot be used is refused before anything is removed, and before the job
// runs: the last run's results are all still there.
TEST_F(Runner, AJobOrAFolderThatCannotBeUsedCostsTheEarlierResultsNothing) {
    const std::string job = "image = 'image.bin'" + kToyDevice + "[[socket]]\nnumber = 1\n";
    const std::string two_sets = job + "[[set]]\n[[set.socket]]\nnumber = 2\n";
    ASSERT_EQ(Run(two_sets), 0) << m_err.str();
    fs::create_directory(m_folder / "other");
    Write("other/socket1.bin", "earlier");
    Write("other/set2", "not a folder");
    fs::create_directories(m_folder / "folders/socket1.bin");
    // The earlier run had sockets 1 and 2, so no run wrote this file. It blocks a job that uses
    // socket 1 alone, because any result's name is checked and not just those the job would write.
    Write("out/socket3.bin", "a dump of the user's, by a result's name");
    const auto before = Snapshot();
    const std::string out = m_folder / "out";
    // The file out/socket3.bin is in the way in every case that names out, yet mistakes in the job
    // are reported instead: the job and the files it reads are checked before the folder. Text
    // added to the job's end belongs to its last table, so the same contents key is reported under
    // socket[0] in one case and under set[0].socket[0] in another.
    for (const auto& [text, arguments, message] :
         std::vector<std::tuple<std::string, std::vector<std::string>, std::string>>{
             {"imgae = 'image.bin'" + job.substr(job.find('\n')),
              {"--out", out},
              "job.toml: imgae: unknown key"},
             {job, {"--out", ""}, "--out: expected the name of a folder"},
             {job,
              {"--out", m_folder / "image.bin"},
              "image.bin: --out: expected a folder that can be written ("},
             {job,
              {"--out", m_folder / "image.bin/out"},
              "image.bin/out: --out: expected a folder that can be written ("},
             {job,
              {"--out", m_folder / "folders"},
              "folders/socket1.bin: --out: expected a result file, not a folder\n"},
             {two_sets,
              {"--out", m_folder / "other"},
              "other/set2: --out: expected a folder for set 2's results\n"},
             {job + "contents = 'missing.bin'\n",
              {"--out", out},
              "job.toml: socket[0].contents: expected a readable file (" +
                  (m_folder / "missing.bin").string() + ": No such file or directory)"},
             {job,
              {"--out", out},
              "out/socket3.bin: --out: expected a result of an earlier run there, but no run wrote this "
              "file: "
              "move it elsewhere\n"},
             {two_sets + "contents = 'folders'\n",
              {"--out", out},
              "job.toml: set[0].socket[0].contents: expected a readable file (" +
                  (m_folder / "folders").string() + ": Is a directory)"},
         }) {
        Write("job.toml", text);
        std::vector<std::string> all{m_folder / "job.toml"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        m_out.str("");
        m_err.str("");
        // Called directly because Run would add a --out of its own.
        EXPECT_EQ(cli::Run(all, m_out, m_err), 2) << message;
        EXPECT_NE(m_err.str().find(message), std::string::npos) << m_err.str();
        EXPECT_EQ(std::ranges::count(m_err.str(), '\n'), 1) << m_err.str();
        EXPECT_EQ(m_out.str(), "") << message;
        EXPECT_TRUE(Snapshot() == before) << message;
    }
}

// The user may keep the image and the dumps of real chips in the folder: a job that would remove
// or replace one of them is refused, by the file and not by how its name is spelt.
TEST_F(Runner, NeverRemovesOrReplacesAFileThatTheJobReads) {
    const std::string read = "operations = ['read']" + kToyDevice;
    ASSERT_EQ(
        Run(read + "[[socket]]\nnumber = 1\n[[socket]]\nnumber = 2\n[[set]]\n[[set.socket]]\nnumber = 3"), 0)
        << m_err.str();
    // The same file under a second name: comparing paths, even resolved ones, would not show that
    // linked.bin is the result socket2.bin.
    fs::create_hard_link(m_folder / "out/socket2.bin", m_folder / "linked.bin");
    // A link to a set's folder, so that alias/socket3.bin is that set's result by another path.
    fs::create_directory_symlink(m_folder / "out/set2", m_folder / "alias");
    Write("out/mine.bin", {m_image.begin(), m_image.end()});
    const auto before = Snapshot();

    const std::string program = kToyDevice + "[[socket]]\nnumber = 1\n";
    // Some of these inputs would be overwritten and others just removed. The job with linked.bin
    // has no socket 2, but clearing away the earlier results would delete socket2.bin. The message
    // gives the input as the job spells it, and then the result it turned out to be.
    for (const auto& [job, key, input, result] :
         std::vector<std::tuple<std::string, const char*, const char*, const char*>>{
             {"image = 'out/image.bin'" + program, "image", "out/image.bin", "out/image.bin"},
             {"image = 'out/../out/image.bin'" + program, "image", "out/../out/image.bin", "out/image.bin"},
             {"image = 'linked.bin'" + program, "image", "linked.bin", "out/socket2.bin"},
             {read + "[[socket]]\nnumber = 4\ncontents = 'out/socket1.bin'", "socket[0].contents",
              "out/socket1.bin", "out/socket1.bin"},
             {"image = 'image.bin'" + program +
                  "[[set]]\n[[set.socket]]\nnumber = 2\ncontents = 'alias/socket3.bin'",
              "set[0].socket[0].contents", "alias/socket3.bin", "out/set2/socket3.bin"},
         }) {
        EXPECT_EQ(Run(job), 2) << input;
        EXPECT_EQ(m_err.str(), (m_folder / "job.toml: ").string() + key +
                                   ": expected a file that --out does not remove or replace, but " +
                                   (m_folder / input).string() + " is the result file " +
                                   (m_folder / result).string() + "\n");
        EXPECT_EQ(m_out.str(), "") << input;
        EXPECT_TRUE(Snapshot() == before) << input;
    }
    // A file of the user's own name is no result, and the job may read it.
    EXPECT_EQ(Run("image = 'out/mine.bin'" + program), 0) << m_err.str();
    EXPECT_EQ(Read("out/mine.bin"), m_image);
}

// Nothing is written or removed through a link that the runner did not make, though the folder that
// --out names may be one.
TEST_F(Runner, NeitherWritesNorRemovesThroughALink) {
    fs::create_directories(m_folder / "elsewhere");
    Write("elsewhere/socket1.bin", "theirs");
    Write("elsewhere/image.bin", "theirs too");
    fs::create_directory(m_folder / "out");
    const std::string job = "image = 'image.bin'" + kToyDevice + "[[socket]]\nnumber = 1";
    for (const auto& [link, target, what] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"out/set2", "elsewhere", "a folder"},
             {"out/set3", "elsewhere", "a folder"},
             {"out/socket1.bin", "elsewhere/socket1.bin", "a result file"},
             {"out/image.bin", "elsewhere/image.bin", "a result file"},
         }) {
        // The target is a full path, as the message repeats what the link holds. Links to set2 and
        // set3 are refused although this job has no further sets.
        fs::create_symlink(m_folder / target, m_folder / link);
        EXPECT_EQ(Run(job), 2) << link;
        EXPECT_EQ(m_err.str(), (m_folder / link).string() + ": --out: expected " + what +
                                   " of the runner's own, not a link (to " + (m_folder / target).string() +
                                   ")\n");
        EXPECT_EQ(m_out.str(), "");
        EXPECT_TRUE(fs::is_symlink(m_folder / link));
        // The lengths of "theirs" and "theirs too"; a saved chip would have 33792 bytes.
        EXPECT_EQ(Read("elsewhere/socket1.bin").size(), 6U);
        EXPECT_EQ(Read("elsewhere/image.bin").size(), 10U);
        // Each link is taken away again, so that the next turn meets only its own.
        fs::remove(m_folder / link);
    }

    // The folder itself may be a link; the files there that no run wrote stay as they are.
    fs::create_directory_symlink(m_folder / "elsewhere", m_folder / "mine");
    Write("job.toml", job);
    m_err.str("");
    // Here --out itself is a link, which is allowed. What stops the run is image.bin, which no run
    // wrote; the job has no read and would not write that name itself.
    EXPECT_EQ(cli::Run({m_folder / "job.toml", "--out", m_folder / "mine"}, m_out, m_err), 2);
    EXPECT_EQ(m_err.str(), (m_folder / "mine/image.bin").string() +
                               ": --out: expected a result of an earlier run there, but no run wrote this "
                               "file: move it elsewhere\n");
    EXPECT_EQ(Read("elsewhere/socket1.bin").size(), 6U);
    fs::remove(m_folder / "elsewhere/socket1.bin");
    fs::remove(m_folder / "elsewhere/image.bin");
    // With both files gone the same command succeeds, and the chip arrives in the folder that the
    // link leads to.
    EXPECT_EQ(cli::Run({m_folder / "job.toml", "--out", m_folder / "mine"}, m_out, m_err), 0) << m_err.str();
    EXPECT_EQ(Read("elsewhere/socket1.bin").size(), 16 * kBlock);
}

// A half-written file never takes the place of a result: there is none, and other files stay.
TEST_F(Runner, PowersUpFurtherSetsOfChipsInTurnAndSavesEachInAFolderOfItsOwn) {
    const std::string sets = R"(
[[socket]]
number = 1
[[set]]
[[set.socket]]
number = 2
bad_blocks = [1]
[[set]]
[[set.socket]]
number = 1
fail_program = [0])";
    // Status 1 although two of the three sets pass: a single failed socket decides it.
    EXPECT_EQ(Run("image = 'image.bin'" + kToyDevice + sets), 1) << m_err.str();
    // Sockets of the first set are named without a set number; later ones carry theirs. Each set
    // runs through all the operations and gets its verdicts before the next begins.
    EXPECT_NE(m_out.str().find("verify: done\nsocket 1: pass\n"), std::string::npos) << m_out.str();
    EXPECT_NE(m_out.str().find("verify: done\nset 2, socket 2: pass\n"), std::string::npos);
    EXPECT_TRUE(m_out.str().ends_with("set 3, socket 1: FAIL (program, block 0, page 1)\n"));

    ByteVector skipped = m_image;
    skipped.insert(skipped.begin() + kBlock, kBlock, 0x00);
    skipped.resize(16 * kBlock, 0xFF);
    EXPECT_EQ(Read("out/set2/socket2.bin"), skipped);
    m_image.resize(16 * kBlock, 0xFF);
    EXPECT_EQ(Read("out/socket1.bin"), m_image);
    EXPECT_EQ(Read("out/set3/socket1.bin").size(), 16 * kBlock);
}

TEST_F(Runner, TakesTheHostsWaysAndTheFormOfBadBlocksFromTheJob) {
    const std::string job = "image = 'image.bin'" + kToyDevice;
    const std::string two = "[[socket]]\nnumber = 1\n[[socket]]\nnumber = 2\nfail_program = [0]\n";
    // With 'stop', socket 1 fails along with socket 2 though its own chip is sound, and so without
    // a block or page. Only socket 2, whose block 0 cannot be programmed, has a place to name.
    EXPECT_EQ(Run(job + "[host]\nfailure_answer = 'stop'\n" + two), 1);
    EXPECT_TRUE(
        m_out.str().ends_with("program: failed\nsocket 1: FAIL (program, block -, page -)\nsocket 2: FAIL "
                              "(program, block 0, page 1)\n"))
        << m_out.str();
    // Switched off at the next operation, the failed socket does not take its neighbour along:
    // socket 1 passes.
    EXPECT_EQ(Run(job + "[host]\nswitch_off = 'next-operation'\nwork_space_blocks = 0\n" + two), 1);
    EXPECT_TRUE(m_out.str().ends_with("socket 1: pass\nsocket 2: FAIL (program, block 0, page 1)\n"));
    EXPECT_EQ(Run(job + "[host]\nfailing_allocation = 1\n" + two), 2);
    EXPECT_EQ(m_err.str(), "error 553 (..\\stdnand:1330): No enough memory m_PrimaryBadBlockInfo_p\n");
    EXPECT_EQ(Run(job + "[host]\nstop_in = 'verify'\nstop_at_block = 1\n[[socket]]\nnumber = 1"), 1);
    EXPECT_TRUE(m_out.str().ends_with("verify: failed\nsocket 1: FAIL (verify, block -, page -)\n"));

    // Block 2 is neither erased nor programmed, so it keeps what it held.
    std::string held(2 * kBlock, '\xFF');
    // Two erased blocks, then block 2 with zeros in its main bytes and 0xFF in its spare bytes, so
    // that it does not carry the bad block mark tested further down. The file ends after 3 of the
    // 16 blocks.
    for (uint32_t page = 0; page < 4; ++page) held += std::string(512, '\0') + std::string(16, '\xFF');
    Write("held.bin", held);
    ASSERT_EQ(Run(job + "[host]\nerase_deselected = [2]\nprogram_deselected = [2]\n[[socket]]\nnumber = 1\n"
                        "contents = 'held.bin'"),
              0)
        << m_err.str();
    const ByteVector chip = Read("out/socket1.bin");
    EXPECT_TRUE(std::ranges::equal(BytesAt(chip, 0, 2 * kBlock), BytesAt(m_image, 0, 2 * kBlock)));
    // Both omissions show here: an erase would have turned the zeros to 0xFF, and programming
    // would have put the image's last 100 bytes at the start of this block.
    EXPECT_EQ(BytesAt(chip, 2 * kBlock, kBlock), ByteVector(held.begin() + 2 * kBlock, held.end()));

    ASSERT_EQ(Run(job + "[[socket]]\nnumber = 1\nbad_blocks = [1]\nbad_block_form = 'mark-over-erased'"), 0);
    EXPECT_NE(m_out.str().find("\nSkt1 bad blocks= < 1> 1,\n"), std::string::npos);
    ByteVector marked = Filled(kBlock);
    // The mark is a single zero at offset 5 of the spare bytes, in the first two pages of the
    // block: bytes 517 and 1045. With 'mark-over-erased' the rest of the block is not zeroed, yet
    // the block is still listed as bad.
    marked[512 + 5] = marked[528 + 512 + 5] = 0x00;
    EXPECT_EQ(BytesAt(Read("out/socket1.bin"), kBlock, kBlock), marked);

    const std::string socket = "\n[[socket]]\nnumber = 1\n";
    for (const auto& [text, message] : std::vector<std::pair<std::string, const char*>>{
             {"[host]\nfailure_answer = 'maybe'", "host.failure_answer: expected one of \"go-on\", \"stop\""},
             {"[host]\nstop_at_block = 3", "host.stop_at_block: expected stop_in beside it"},
             {"[host]\nprogram_deselected = [16]",
              "host.program_deselected[0]: expected a number from 0 to 15"},
             {socket + "bad_block_form = 'worn'", "socket[0].bad_block_form: expected one of \"zeroed\""},
             {socket + "[[set]]", "set[0].socket: expected at least one [[socket]] table"},
             {socket + "[[set]]\nsocket = [{number = 1}]\n[[set]]\nsocket = [{number = 1}]\n[[set]]",
              "set: expected at most 2 [[set]] tables"},
         }) {
        // Texts that start with [host] need a socket to be complete; the others bring their own.
        EXPECT_EQ(Run(job + text + (text.starts_with("[host]") ? socket : "")), 2) << message;
        EXPECT_TRUE(m_err.str().starts_with((m_folder / "job.toml: ").string() + message)) << m_err.str();
    }
}

// The accelerated FPGA's page state machine is busy for as long as the job says; the module waits
// 1,000,001 status reads for a program and 100,001 for a compare, and not one more. (A program at the
// limit takes a million reads a page, so that case is left to the layer's own test.)
TEST_F(Runner, TakesTheControllerBoardAndTheStateMachinesPaceFromTheJob) {
    std::string job = "image = 'image.bin'" + kToyDevice + "[[socket]]\nnumber = 1\n";
    // The 17 characters are the length of the text searched for, quotes included.
    job.replace(job.find("fpga = \"standard\""), 17, "fpga = \"accelerated\"");
    const auto board = [&](const std::string& keys) {
        std::string with = job;
        // The keys go in right behind the [board] header, 8 characters with its line break; at the
        // end of the job they would belong to the socket.
        return with.insert(with.find("[board]\n") + 8, keys + "\n");
    };
    // The two compare cases lie on either side of the limit: after 100000 busy reads the 100001st
    // still finds the page done, and one more busy read is too many. The blank check is the first
    // operation to compare, so it is the one that fails.
    for (const auto& [keys, status, ending] : std::vector<std::tuple<std::string, int, const char*>>{
             {"controller = 2\nwait_states = 2", 0, "socket 1: pass\n"},
             {"controller = 1\nwait_states = 15", 0, "socket 1: pass\n"},
             {"program_polls = 999\ncompare_polls = 100000", 0, "socket 1: pass\n"},
             {"program_polls = 1000001", 1, "\nprogram: failed\nsocket 1: FAIL (program, block 0, page "},
             {"compare_polls = 100001", 1,
              "\nblank-check: failed\nsocket 1: FAIL (blank-check, block 0, page 0"},
         }) {
        EXPECT_EQ(Run(board(keys)), status) << keys << m_err.str();
        EXPECT_NE(m_out.str().find(ending), std::string::npos) << keys << "\n" << m_out.str();
    }
    // Too few wait states, and the FPGA answers nothing.
    EXPECT_NE(Run(board("controller = 2\nwait_states = 1")), 0);

    for (const auto& [keys, message] : std::vector<std::pair<std::string, const char*>>{
             {"controller = 3", "board.controller: expected a number from 1 to 2"},
             {"wait_states = 16", "board.wait_states: expected a number from 0 to 15"},
             {"program_polls = 10000001", "board.program_polls: expected a number from 0 to 10000000"},
         }) {
        EXPECT_EQ(Run(board(keys)), 2) << keys;
        EXPECT_TRUE(m_err.str().starts_with((m_folder / "job.toml: ").string() + message)) << m_err.str();
    }
}

TEST_F(Runner, AFullDiskHarmsNoExistingFile) {
    const std::string job = "image = 'image.bin'" + kToyDevice + "[[socket]]\nnumber = 1";
    ASSERT_EQ(Run(job), 0) << m_err.str();  // an earlier result, which the run may replace
    Write("out/precious.bin", "precious");
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Stands in for a full disk: no file may grow past 4096 bytes, which is room enough for the
    // job file but not for a chip of 33792. The hard limit is kept, so the old soft limit can be
    // restored.
    const rlimit small{4096, limit.rlim_max};
    // Writing past the limit raises SIGXFSZ, which would end the test program. Once it is ignored,
    // the write fails with an error that the runner can report.
    std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const int status = Run(job);
    // Restored before any check, so that the failing writes stay confined to the one run.
    setrlimit(RLIMIT_FSIZE, &limit);

    EXPECT_EQ(status, 2);
    // The chip itself passed, and its verdict is out before the save fails; the status is 2 all
    // the same.
    EXPECT_TRUE(m_out.str().ends_with("verify: done\nsocket 1: pass\n")) << m_out.str();
    EXPECT_NE(m_err.str().find("socket1.bin: --out: expected a file that can be written"), std::string::npos)
        << m_err.str();
    EXPECT_EQ(std::ranges::count(m_err.str(), '\n'), 1) << m_err.str();
    // Neither the earlier result nor a part of the new one is left under the name, so nobody can
    // take it for this run's chip.
    EXPECT_FALSE(fs::exists(m_folder / "out/socket1.bin"));
    EXPECT_EQ(Read("out/precious.bin").size(), 8U);
    EXPECT_EQ(FilesWritten(), 1U);
}

TEST_F(Runner, AJobTooLargeToHoldIsRefusedBeforeAnythingRuns) {
    // A sparse file: it takes no room on the disk, and far more memory than any machine has.
    const uint64_t blocks = 1 << 18;
    // 262144 blocks of 64 pages of 8448 bytes are 132 GiB. The image is exactly as large as the
    // device, so it is not refused for being too long and the question of memory is reached.
    const uint64_t bytes = blocks * 64 * (8192 + 256);
    fs::resize_file(m_folder / "image.bin", bytes);
    const std::string job =
        "image = 'image.bin'\n[device]\nblocks = " + std::to_string(blocks) +
        "\npages_per_block = 64\nmain_bytes = 8192\nspare_bytes = 256\n[[socket]]\nnumber = 1";
    EXPECT_EQ(Run(job), 2);
    EXPECT_TRUE(m_err.str().starts_with((m_folder / "job.toml").string() + ": this job needs about "))
        << m_err.str();
    EXPECT_NE(m_err.str().find(" MiB of memory to simulate, but only "), std::string::npos) << m_err.str();
    EXPECT_EQ(m_out.str(), "");
    EXPECT_EQ(FilesWritten(), 0U);
}

// As for a job file, the user gets one line.
TEST_F(Runner, ListsTheSchemesOrAsksForAJob) {
    EXPECT_EQ(cli::Run({"--schemes"}, m_out, m_err), 0);
    EXPECT_TRUE(m_out.str().starts_with("0x00  None\n0x01  Skip Bad Blocks\n"));
    // No job.toml is written here: mistakes in the arguments are reported without it.
    for (const auto& [arguments, message] : std::vector<std::pair<std::vector<std::string>, const char*>>{
             {{}, "gangnand: A job file is required"},
             {{"job.toml", "--bogus"}, "gangnand: The following argument was not expected: --bogus"},
             {{"job.toml", "--out"}, "gangnand: --out: 1 required DIR missing"},
         }) {
        m_err.str("");
        EXPECT_EQ(cli::Run(arguments, m_out, m_err), 2) << message;
        EXPECT_EQ(m_err.str(), std::string(message) + " (--help lists the options)\n");
    }
}

// A user without the right to write there learns it before the job runs, which takes no chip.
TEST_F(Runner, AFolderThatCannotBeWrittenIsFoundBeforeTheJobRuns) {
    const fs::perms readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    // The temporary folder is made for its owner alone. Another user has to be able to pass
    // through it to reach the job file and out/.
    fs::permissions(m_folder, readable);
    fs::create_directory(m_folder / "out");
    fs::permissions(m_folder / "out", readable & ~fs::perms::owner_write);
    Write("job.toml", "image = 'image.bin'" + kToyDevice + "[[socket]]\nnumber = 1");
    const std::vector<std::string> arguments{m_folder / "job.toml", "--out", m_folder / "out"};
    const auto as_a_user = [&] {
        constexpr uid_t kNobody = 65534;
        // Root may write regardless of permissions, so the test would prove nothing there; the
        // child gives up root first. Status 4 says that this failed.
        if (geteuid() == 0 && setuid(kNobody) != 0) std::_Exit(4);
        std::ostringstream out;
        const int status = cli::Run(arguments, out, std::cerr);
        // Status 3 tells that something was printed, which means the job had begun. _Exit runs no
        // destructors, so the child does not delete the temporary folder that the test still uses.
        std::_Exit(out.str().empty() ? status : 3);
    };
    const std::string message = "^" + (m_folder / "out").string() +
                                ": --out: expected a folder that can be written \\(Permission denied\\)\n$";
    // EXPECT_EXIT runs the call in a child process, so giving up root does not touch the other
    // tests. It matches the child's error stream, which is why the runner writes to std::cerr
    // there.
    EXPECT_EXIT(as_a_user(), testing::ExitedWithCode(2), message);
    // The lock file of a run that was killed is no way in.
    Write("out/.gangnand.lock", "");
    // Read and write for everyone, so opening the lock proves nothing about the right to write in
    // the folder. The answer must be the same as without the file.
    fs::permissions(m_folder / "out/.gangnand.lock", fs::perms::all & ~fs::perms::owner_exec &
                                                         ~fs::perms::group_exec & ~fs::perms::others_exec);
    EXPECT_EXIT(as_a_user(), testing::ExitedWithCode(2), message);
}

// The runner as a user starts it, writing chips large enough that it can be caught at it.
class RunnerProgram : public Runner {
protected:
    RunnerProgram() {
        // Each chip has 1024 blocks of 64 pages of 2112 bytes, 132 MiB, so saving one takes long
        // enough to be noticed from outside. Erasing needs no image.
        Write("large.toml", R"(operations = ['erase']
[board]
fpga = "standard"
pins = "host-alt"
[device]
blocks = 1024
pages_per_block = 64
main_bytes = 2048
spare_bytes = 64
max_bad_blocks = 20
[settings]
"Bad block handling type" = 0x01
[[socket]]
number = 1
[[socket]]
number = 2
)");
    }

    // Its event log and verdicts go nowhere.
    pid_t Start() const {
        std::vector<std::string> arguments{GANGNAND_PROGRAM};
        arguments.insert(arguments.end(), {"--out", m_folder / "out", m_folder / "large.toml"});
        std::vector<char*> argv;
        // The pointers lead into the strings of arguments, so that vector must not change from
        // here until the process is started. The list has to end in a null pointer.
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Stops it as soon as it writes a chip, and answers the temporary file.
    fs::path StopWhileItWrites(pid_t pid) const {
        for (;;) {
            std::error_code ignored;
            // Until the runner has made out/ this fails, and with an error code the iterator is
            // simply at its end. The loop then tries again.
            for (const fs::directory_entry& entry : fs::directory_iterator(m_folder / "out", ignored)) {
                if (entry.path().extension() != ".tmp") continue;
                // Stopped and not killed, the runner stays in the middle of its work: the
                // temporary file stays, and so does its hold on the folder.
                kill(pid, SIGSTOP);
                return entry.path();
            }
            int status = 0;
            // A result of 0 means that the process still runs. Otherwise it has ended before a
            // temporary file was seen, and waiting on would never finish; the empty path tells the
            // caller.
            if (waitpid(pid, &status, WNOHANG) != 0) {
                ADD_FAILURE() << "the runner ended before it wrote a chip, with status " << status;
                return {};
            }
            usleep(100);
        }
    }

    // Blocks until the process has ended. One that is stopped must first be continued or killed.
    static int WaitFor(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
};

TEST_F(RunnerProgram, AnInterruptedRunLeavesNoTemporaryFileAndHoldsTheFolderUntilThen) {
    const std::string job = "image = 'image.bin'" + kToyDevice + "[[socket]]\nnumber = 1";
    for (const int signal : {SIGINT, SIGTERM}) {
        const pid_t pid = Start();
        const fs::path temporary = StopWhileItWrites(pid);
        ASSERT_FALSE(temporary.empty());
        // A second run is refused, and takes nothing from the first.
        EXPECT_EQ(Run(job), 2);
        EXPECT_EQ(m_err.str(),
                  (m_folder / "out").string() + ": --out: expected a folder that no other run is using\n");
        EXPECT_EQ(m_out.str(), "");
        EXPECT_TRUE(fs::exists(temporary));

        // The signal stays pending while the process is stopped and takes effect once SIGCONT lets
        // it run, so the runner is still in mid-write when it arrives.
        kill(pid, signal);
        kill(pid, SIGCONT);
        const int status = WaitFor(pid);
        // The runner must die of the signal itself and not exit with a status of its own, so that
        // a shell or script can tell that it was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        // Neither the temporary file nor a finished chip is left.
        EXPECT_EQ(FilesWritten(), 0U);
    }
}

// A run that was killed outright cannot clear up after itself: the next one does.
TEST_F(RunnerProgram, TheNextRunRemovesTheTemporaryFilesOfAKilledOne) {
    const pid_t pid = Start();
    const fs::path temporary = StopWhileItWrites(pid);
    ASSERT_FALSE(temporary.empty());
    // SIGKILL ends even a stopped process, so no SIGCONT is needed, and the runner gets no chance
    // to remove anything.
    kill(pid, SIGKILL);
    WaitFor(pid);
    ASSERT_TRUE(fs::exists(temporary));

    // The killed run's hold on the folder ended with it, or this run would be refused. It is a
    // different job for a different device, and still clears up what was left.
    EXPECT_EQ(Run("image = 'image.bin'" + kToyDevice + "[[socket]]\nnumber = 1"), 0) << m_err.str();
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fs::exists(m_folder / "out/socket1.bin"));
    EXPECT_EQ(FilesWritten(), 1U);
}

}  // namespace
}  // namespace test
