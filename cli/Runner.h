// The simulated host's front panel.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cli {

enum ExitStatus : int {
    kAllPassed = 0,
    kSomethingFailed = 1,  // a socket or an operation
    kError = 2,            // raised by the algorithm, or the job is unusable
};

// The arguments come without the program's name.
int Run(std::vector<std::string> arguments, std::ostream& out, std::ostream& err);

}  // namespace cli
