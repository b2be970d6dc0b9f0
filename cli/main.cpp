#include <csignal>
#include <iostream>

#include "cli/Files.h"
#include "cli/Runner.h"

int main(int argc, char** argv) {
    // A file size limit is then an ordinary write error, with a message and no half-written file.
    std::signal(SIGXFSZ, SIG_IGN);
    // An interrupted run leaves none of its temporary files, which may be as large as a chip.
    cli::RemoveFilesOnInterrupt();
    return cli::Run({argv + 1, argv + argc}, std::cout, std::cerr);
}
