#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string_view>

#include "cli/Files.h"
#include "cli/Runner.h"

namespace {

// Under a tight address-space limit the C++ runtime can run out before the runner starts: the
// libraries' own static objects allocate, and an exception that cannot itself be allocated ends the
// process through std::terminate. That is memory running out, and it is reported as such, in one
// line with exit status 2; any other way into std::terminate keeps the library's own handling.
std::terminate_handler g_usual_terminate = nullptr;

[[noreturn]] void TerminateWhenMemoryRanOut() {
    if (errno == ENOMEM && !std::current_exception()) {
        constexpr std::string_view kLine = "gangnand: memory ran out before the job could be read\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kLine.data(), kLine.size());
        _exit(2);
    }
    g_usual_terminate();
    std::abort();
}

// Before every other static object of the program, the libraries' included.
struct MemoryRunningOutReported {
    MemoryRunningOutReported() { g_usual_terminate = std::set_terminate(TerminateWhenMemoryRanOut); }
};
[[gnu::init_priority(101)]] const MemoryRunningOutReported g_memory_running_out_reported;

}  // namespace

int main(int argc, char** argv) {
    // A file size limit is then an ordinary write error, with a message and no half-written file.
    std::signal(SIGXFSZ, SIG_IGN);
    // An interrupted run leaves none of its temporary files, which may be as large as a chip.
    cli::RemoveFilesOnInterrupt();
    return cli::Run({argv + 1, argv + argc}, std::cout, std::cerr);
}
