// Runs code in a child process under a real address-space limit, as `ulimit -v` sets one.
#pragma once

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>

namespace test {

// What the process has mapped now.
inline uint64_t MappedBytes() {
    uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

// What a child process answers where the limit does not hold: under a sanitizer, which cannot work
// within one, or under an emulator, which does not pass it on.
constexpr int kLimitNotEnforced = 125;
// What it answers when an exception left the body.
constexpr int kEscaped = 124;

// Lets the process map no more than `bytes` in all. False where such a limit does not hold.
inline bool LimitAddressSpace(uint64_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#endif
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_AS, &limit) != 0) return false;
    void* beyond = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (beyond == MAP_FAILED) return true;
    munmap(beyond, bytes);
    return false;
}

// Runs `body` in a child process; its answer is the child's exit status. Answers the child's wait
// status, or none when the body answered kLimitNotEnforced.
inline std::optional<int> StatusOfChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        // Whatever happens, the child must not go on with the tests.
        int answer = kEscaped;
        try {
            answer = body();
        } catch (...) {
        }
        _exit(answer);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kLimitNotEnforced) return std::nullopt;
    return status;
}

}  // namespace test
