#include "cli/Runner.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "bbm/SchemeRegistry.h"
#include "cli/Files.h"
#include "cli/JobFile.h"
#include "cli/Memory.h"
#include "sim/Programmer.h"

namespace cli {
namespace {

struct Options {
    std::string job;
    std::string out_dir;
    bool debug = false;
    bool list_schemes = false;
};

// The algorithm's texts end with or without a line feed, and a job's may hold anything.
std::string OneLine(std::string text) {
    std::ranges::replace_if(
        text, [](char c) { return c == '\n' || c == '\r'; }, ' ');
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

void ListSchemes(std::ostream& out) {
    for (const BadBlockMgr::QueryFn query : RegisteredSchemes()) {
        const BB_SCHEME_DESC scheme = DescribeScheme(query).value();
        out << Format("0x%02X  %s\n", scheme._BBUniqueID, scheme._BBSchemeName);
    }
}

std::string Verdict(const sim::Outcome& outcome, uint32_t socket) {
    if (outcome.Passed(socket)) return "pass";
    const auto& [step, report] = outcome.failed.at(socket);
    if (!report) return Format("FAIL (%s, block -, page -)", step.c_str());
    return Format("FAIL (%s, block %u, page %u)", step.c_str(), report->Block(), report->Page());
}

// Where --out keeps a set's files: the first set's at the top, the second's in set2/ and so on.
std::string SetFolder(uint32_t set) {
    return set == 1 ? "" : Format("set%u", set);
}

// Everything the runner writes into --out. Each run first removes these, and nothing else, so that
// the folder holds that run's results or none at all.
std::string SocketFile(uint32_t socket) {
    return Format("socket%u.bin", socket);
}
constexpr const char* kImageFile = "image.bin";
constexpr uint32_t kMostSets = 3;

std::vector<std::string> OwnOutputs() {
    std::vector<std::string> names;
    for (uint32_t set = 1; set <= kMostSets; ++set) {
        const std::string folder = set == 1 ? "" : SetFolder(set) + "/";
        names.push_back(folder + kImageFile);
        for (uint32_t socket = 1; socket <= kNumSockets; ++socket)
            names.push_back(folder + SocketFile(socket));
    }
    return names;
}

void SaveResults(sim::Programmer& programmer, const std::vector<uint32_t>& sockets, bool image_was_read,
                 OutputFolder& folder) {
    const sim::Geometry shape = programmer.Shape();
    for (const uint32_t socket : sockets) {
        const sim::NandChip& chip = programmer.Chip(socket);
        folder.Write(SocketFile(socket), uint64_t{shape.blocks} * shape.pages_per_block, [&](uint64_t n) {
            return chip.Page(n / shape.pages_per_block, n % shape.pages_per_block);
        });
    }
    if (image_was_read) {
        folder.Write(kImageFile, uint64_t{shape.ImageBlocks()} * shape.pages_per_block, [&](uint64_t n) {
            std::vector<uint8_t> page(shape.PageBytes());
            programmer.host.CopyImage(n * page.size(), page);
            return page;
        });
    }
    folder.Commit();
}

std::vector<uint32_t> NumbersOf(const std::vector<sim::SocketJob>& set) {
    std::vector<uint32_t> sockets;
    for (const sim::SocketJob& socket : set) sockets.push_back(socket.number);
    std::ranges::sort(sockets);
    return sockets;
}

// The second set's results go to set2/ under --out, and so on; its verdicts begin "set 2, ".
int RunSet(sim::Programmer& programmer, uint32_t set, const std::vector<uint32_t>& sockets,
           const Options& options, std::ostream& out, std::ostream& err) {
    bool image_was_read = false;
    programmer.on_operation = [&](sim::Operation operation, bool succeeded) {
        out << sim::NameOf(operation) << (succeeded ? ": done" : ": failed") << std::endl;
        if (operation == sim::Operation::kRead) image_was_read = succeeded;
    };
    const sim::Outcome outcome = programmer.Run();

    if (const auto& error = outcome.error) {
        err << OneLine(Format("error %u (%s:%u): %s", error->code, error->file.c_str(), error->line,
                              error->what()))
            << "\n";
    } else if (!options.out_dir.empty()) {
        OutputFolder folder(std::filesystem::path(options.out_dir) / SetFolder(set));
        SaveResults(programmer, sockets, image_was_read, folder);
    }
    for (const std::string& fault : outcome.protocol_faults) err << "protocol fault: " << fault << "\n";
    const std::string prefix = set == 1 ? "" : Format("set %u, ", set);
    for (const uint32_t socket : sockets)
        out << prefix << "socket " << socket << ": " << Verdict(outcome, socket) << "\n";
    return outcome.error ? kError : outcome.AllPassed() ? kAllPassed : kSomethingFailed;
}

int RunJob(const Options& options, std::optional<uint64_t>& needed, std::ostream& out, std::ostream& err) {
    if (!options.out_dir.empty()) OutputFolder(options.out_dir).RemoveEarlier(OwnOutputs());
    JobFile file = ReadJobFile(options.job);
    needed = RefuseWhatCannotBeHeld(options.job, file);
    const std::vector<std::vector<sim::SocketJob>> later_sets = file.job.later_sets;
    const std::vector<uint32_t> sockets = NumbersOf(file.job.sockets);

    sim::Programmer programmer(std::move(file.job));
    if (file.image) LoadImage(file.image->file, file.image->limit, "image_blocks", programmer.host.image);
    for (const auto& [socket, contents] : file.contents) LoadChip(contents, programmer.Chip(socket));

    programmer.host.on_log = [&](const std::string& line) { out << OneLine(line) << std::endl; };
    programmer.os.on_console = [&](const char* text) { err << (options.debug ? text : ""); };
    int status = RunSet(programmer, 1, sockets, options, out, err);
    for (uint32_t n = 0; n < later_sets.size() && status != kError; ++n) {
        programmer.ReplaceChips(later_sets[n]);
        for (const auto& [socket, contents] : file.later_contents.at(n))
            LoadChip(contents, programmer.Chip(socket));
        status = std::max(status, RunSet(programmer, n + 2, NumbersOf(later_sets[n]), options, out, err));
    }
    programmer.Unload();
    return status;
}

}  // namespace

int Run(std::vector<std::string> arguments, std::ostream& out, std::ostream& err) {
    Options options;
    std::optional<uint64_t> needed;  // once the job is read
    CLI::App app("Runs a NAND programming job on the simulated four-socket programmer.", "gangnand");
    auto* job = app.add_option("JOB.toml", options.job, "The job file");
    app.add_option("--out", options.out_dir, "Write the chips, and what was read, to this folder")
        ->type_name("DIR");
    app.add_flag("--debug", options.debug, "Show the debug console on standard error");
    app.add_flag("--schemes", options.list_schemes, "List the bad-block schemes")->excludes(job);

    try {
        std::ranges::reverse(arguments);
        app.parse(arguments);
        if (!options.list_schemes && job->empty()) throw CLI::RequiredError("A job file");
        if (options.list_schemes) ListSchemes(out);
        const int status = options.list_schemes ? kAllPassed : RunJob(options, needed, out, err);
        if (!out.flush()) throw UnusableJob("standard output: cannot be written");
        return status;
    } catch (const CLI::ParseError& error) {
        return app.exit(error, out, err) == 0 ? kAllPassed : kError;
    } catch (const UnusableJob& error) {
        err << OneLine(error.what()) << "\n";
    } catch (const std::bad_alloc&) {
        err << RanOutOfMemory(options.job, needed) << "\n";
    }
    return kError;
}

}  // namespace cli
