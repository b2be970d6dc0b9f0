#include "cli/Runner.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "bbm/SchemeRegistry.h"
#include "cli/Files.h"
#include "cli/JobFile.h"
#include "cli/Memory.h"
#include "cli/Results.h"
#include "sim/Programmer.h"

namespace cli {
namespace {

struct Options {
    std::string job;
    std::optional<std::string> out_dir;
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

// Whether the module's report names a page. Address 0 stands for none where no page can be at fault:
// a socket refused at power-up, marks changed by power-down, a device ID, the bad-block reading, and the
// status after a request's last page (a program failure otherwise names a page from 1 up).
bool NamesAPage(const std::string& step, const sim::Report& report) {
    if (report.address != 0) return true;
    const bool placeless_step = step == "power-up" || step == "power-down";
    const bool placeless_op = report.op == AlgorithmTypes::IDCHECK || report.op == AlgorithmTypes::BBDETECT ||
                              report.op == AlgorithmTypes::PROGRAM;
    return !placeless_step && !placeless_op;
}

std::string Verdict(const sim::Outcome& outcome, uint32_t socket) {
    if (outcome.Passed(socket)) return "pass";
    const auto& [step, report] = outcome.failed.at(socket);
    if (!report || !NamesAPage(step, *report)) return Format("FAIL (%s, block -, page -)", step.c_str());
    return Format("FAIL (%s, block %u, page %u)", step.c_str(), report->Block(), report->Page());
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

// When the scheme placed fewer blocks than the image holds: those that the program pass visited. The
// event log tells of any with data among the others.
std::string BlocksPlaced(const sim::Programmer& programmer) {
    const auto [placed, held] = programmer.ImagePlacement();
    if (placed >= held) return "";
    return Format(", %llu of the image's %llu blocks placed", static_cast<unsigned long long>(placed),
                  static_cast<unsigned long long>(held));
}

// The second set's results go to set2/ under --out, and so on; its verdicts begin "set 2, ".
int RunSet(sim::Programmer& programmer, uint32_t set, const std::vector<uint32_t>& sockets,
           ResultFolders* results, std::ostream& out, std::ostream& err) {
    bool image_was_read = false;
    programmer.on_operation = [&](sim::Operation operation, bool succeeded) {
        out << sim::NameOf(operation) << (succeeded ? ": done" : ": failed")
            << (succeeded && operation == sim::Operation::kProgram ? BlocksPlaced(programmer) : "")
            << std::endl;
        if (operation == sim::Operation::kRead) image_was_read = succeeded;
    };
    const sim::Outcome outcome = programmer.Run();

    // The verdicts come all the same when the results cannot be saved, and the reason after them.
    std::optional<std::string> unsaved;
    if (const auto& error = outcome.error) {
        err << OneLine(Format("error %u (%s:%u): %s", error->code, error->file.c_str(), error->line,
                              error->what()))
            << "\n";
    } else if (results) {
        try {
            OutputFolder folder(results->Of(set));
            SaveResults(programmer, sockets, image_was_read, folder);
        } catch (const UnusableJob& error) {
            unsaved = error.what();
        }
    }
    for (const std::string& fault : outcome.protocol_faults) err << "protocol fault: " << fault << "\n";
    const std::string prefix = set == 1 ? "" : Format("set %u, ", set);
    for (const uint32_t socket : sockets)
        out << prefix << "socket " << socket << ": " << Verdict(outcome, socket) << "\n";
    if (unsaved) err << OneLine(*unsaved) << "\n";
    return outcome.error || unsaved ? kError : outcome.AllPassed() ? kAllPassed : kSomethingFailed;
}

// Everything the job reads, which no result may take the place of.
std::vector<InputFile> InputsOf(const std::string& job_file, const JobFile& file) {
    std::vector<InputFile> inputs{{job_file, job_file}};
    if (file.image) inputs.push_back(file.image->file);
    for (const auto& [socket, contents] : file.contents) inputs.push_back(contents);
    for (const auto& set : file.later_contents) {
        for (const auto& [socket, contents] : set) inputs.push_back(contents);
    }
    return inputs;
}

std::vector<SetResults> ResultsOf(const sim::Job& job) {
    const bool reads = std::ranges::find(job.operations, sim::Operation::kRead) != job.operations.end();
    std::vector<SetResults> sets{{NumbersOf(job.sockets), reads}};
    for (const auto& set : job.later_sets) sets.push_back({NumbersOf(set), reads});
    return sets;
}

int RunJob(const Options& options, std::optional<uint64_t>& needed, std::ostream& out, std::ostream& err) {
    JobFile file = ReadJobFile(options.job);
    needed = RefuseWhatCannotBeHeld(options.job, file);
    // Only a usable job, on a folder that is this run's alone, clears the earlier results.
    std::optional<ResultFolders> results;
    if (options.out_dir) results.emplace(*options.out_dir, ResultsOf(file.job), InputsOf(options.job, file));
    const std::vector<std::vector<sim::SocketJob>> later_sets = file.job.later_sets;
    const std::vector<uint32_t> sockets = NumbersOf(file.job.sockets);

    sim::Programmer programmer(std::move(file.job));
    if (file.image) LoadImage(file.image->file, file.image->limit, "image_blocks", programmer.host.image);
    for (const auto& [socket, contents] : file.contents) LoadChip(contents, programmer.Chip(socket));

    programmer.host.on_log = [&](const std::string& line) { out << OneLine(line) << std::endl; };
    programmer.os.on_console = [&](const char* text) { err << (options.debug ? text : ""); };
    ResultFolders* folders = results ? &*results : nullptr;
    int status = RunSet(programmer, 1, sockets, folders, out, err);
    for (uint32_t n = 0; n < later_sets.size() && status != kError; ++n) {
        programmer.ReplaceChips(later_sets[n]);
        for (const auto& [socket, contents] : file.later_contents.at(n))
            LoadChip(contents, programmer.Chip(socket));
        status = std::max(status, RunSet(programmer, n + 2, NumbersOf(later_sets[n]), folders, out, err));
    }
    // What the module left allocated is found only once it is gone, after every verdict.
    const size_t earlier_faults = programmer.fpga.ProtocolFaults().size();
    programmer.Unload();
    const std::vector<std::string>& faults = programmer.fpga.ProtocolFaults();
    for (size_t n = earlier_faults; n < faults.size(); ++n) err << "protocol fault: " << faults[n] << "\n";
    return faults.size() > earlier_faults ? std::max(status, int{kSomethingFailed}) : status;
}

}  // namespace

int Run(std::vector<std::string> arguments, std::ostream& out, std::ostream& err) {
    Options options;
    std::string out_dir;
    std::optional<uint64_t> needed;  // once the job is read
    CLI::App app("Runs a NAND programming job on the simulated four-socket programmer.", "gangnand");
    auto* job = app.add_option("JOB.toml", options.job, "The job file");
    auto* out_option = app.add_option("--out", out_dir, "Write the chips, and what was read, to this folder")
                           ->type_name("DIR");
    app.add_flag("--debug", options.debug, "Show the debug console on standard error");
    app.add_flag("--schemes", options.list_schemes, "List the bad-block schemes")->excludes(job);

    try {
        std::ranges::reverse(arguments);
        app.parse(arguments);
        if (!options.list_schemes && job->empty()) throw CLI::RequiredError("A job file");
        if (out_option->count() > 0) options.out_dir = out_dir;
        if (options.list_schemes) ListSchemes(out);
        const int status = options.list_schemes ? kAllPassed : RunJob(options, needed, out, err);
        if (!out.flush()) throw UnusableJob("standard output: cannot be written");
        return status;
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return app.exit(error, out, err) == 0 ? kAllPassed : kError;
        // One line, as for a job file, where the library would add a second.
        err << "gangnand: " << OneLine(error.what()) << " (--help lists the options)\n";
    } catch (const UnusableJob& error) {
        err << OneLine(error.what()) << "\n";
    } catch (const std::bad_alloc&) {
        err << RanOutOfMemory(options.job, needed) << "\n";
    }
    return kError;
}

}  // namespace cli
