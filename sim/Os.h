// The real-time OS: processes are threads with a signal queue each. While one exists it serves
// platform/Os.h. The thread that made it is the host's process.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Os.h"

namespace sim {

// A thread with a stack of the size it is given. Under an address-space limit every stack counts
// whole, and the system's default one is megabytes.
class Thread {
public:
    Thread() = default;
    // Throws std::bad_alloc when the thread cannot be had: its stack is what the system lacks.
    Thread(size_t stack_bytes, std::function<void()> body);
    Thread(Thread&& other) noexcept : m_id(other.m_id), m_joinable(std::exchange(other.m_joinable, false)) {}
    Thread& operator=(Thread&& other) noexcept;
    ~Thread() { Join(); }

    bool Joinable() const { return m_joinable; }
    void Join();

private:
    pthread_t m_id{};
    bool m_joinable = false;
};

class Os {
public:
    // Each process's own, however little the module declares: the host's code runs on it too, and
    // this is what MemoryNeeded counts for each.
    static constexpr size_t kStackBytes = 512 << 10;
    static constexpr size_t kModuleProcesses = 2;

    Os();
    Os(const Os&) = delete;
    Os& operator=(const Os&) = delete;
    ~Os();  // NOLINT(bugprone-exception-escape): see Os.cpp

    // The loader. Starting returns once every process of the module waits for a signal.
    void StartModule(void (*main)());
    // With signal 252.
    void EndModule();
    os::ProcessId FindProcess(std::string_view name);

    // For the host: lets the module work until it waits again, then takes the oldest signal sent to
    // the host. Null when there is none, so an unanswered request never hangs a test. What ended a
    // process of the module other than its stop (no memory for a thread, say) is thrown here, and by
    // StartModule, on the host's process.
    os::Signal* TakeAnswer();
    size_t LiveSignals();

    std::string console;
    std::function<void(const char* text)> on_console;  // takes the text instead, when set
    uint32_t microseconds = 0;                         // the OS clock, which wraps
    uint64_t nanoseconds = 0;  // the programmer's time (sim/Clock.h); the OS clock moves with it

    // platform/Os.h
    os::Signal* Alloc(size_t bytes, uint32_t number);
    void Send(os::Signal* signal, os::ProcessId to);
    os::Signal* Receive(std::span<const uint32_t> numbers);
    os::ProcessId Sender(os::Signal* signal);
    void Free(os::Signal* signal);
    os::ProcessId Create(const os::ProcessDeclaration& declaration);
    void Start(os::ProcessId id);
    void Stop(os::ProcessId id);
    void StopModule();
    void DebugWrite(const char* text);

private:
    struct Process {
        os::ProcessDeclaration declaration{};
        Thread thread{};
        std::deque<os::Signal*> queue{};
        bool running = false;  // started, and neither waiting nor ended
        bool waiting = false;
        bool stopped = false;
    };

    struct Buffer {
        std::vector<std::max_align_t> memory;
        os::ProcessId sender;
    };

    void Run(os::ProcessId id, void (*entry)());
    void Wake(Process& process);
    void WaitUntilIdle(std::unique_lock<std::mutex>& lock);
    void RethrowFailure();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Process> m_processes;  // by id
    std::map<os::Signal*, Buffer> m_buffers;
    std::exception_ptr m_failure;  // the first, until the host has seen it
};

}  // namespace sim
