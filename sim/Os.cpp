#include "sim/Os.h"

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "sim/Clock.h"

namespace {

constexpr os::ProcessId kHostProcess = 0;
constexpr os::ProcessId kMainProcess = 1;
constexpr uint32_t kEndModule = 252;

// Unwinds a process that was stopped while it waited.
struct ProcessStopped {};

sim::Os* kernel = nullptr;
thread_local os::ProcessId this_process = kHostProcess;

}  // namespace

namespace sim {

Thread::Thread(size_t stack_bytes, std::function<void()> body) {
    using Body = std::function<void()>;
    auto owned = std::make_unique<Body>(std::move(body));
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) throw std::bad_alloc();
    pthread_attr_setstacksize(&attributes, stack_bytes);
    const auto run = [](void* body) -> void* {
        (*std::unique_ptr<Body>(static_cast<Body*>(body)))();
        return nullptr;
    };
    const int failed = pthread_create(&m_id, &attributes, run, owned.get());
    pthread_attr_destroy(&attributes);
    if (failed != 0) throw std::bad_alloc();
    static_cast<void>(owned.release());  // the thread's now
    m_joinable = true;
}

Thread& Thread::operator=(Thread&& other) noexcept {
    Join();
    m_id = other.m_id;
    m_joinable = std::exchange(other.m_joinable, false);
    return *this;
}

void Thread::Join() {
    if (std::exchange(m_joinable, false)) pthread_join(m_id, nullptr);
}

Os::Os() : m_processes(1) {
    if (kernel != nullptr) throw std::logic_error("only one simulated programmer can exist at a time");
    kernel = this;
    // The processes take turns, so they can share one heap. A heap of its own would reserve 64 MiB of
    // address space for each, which the job then lacks under an address-space limit.
    mallopt(M_ARENA_MAX, 1);
}

// A simulator that cannot end its own threads can only end the test program.
Os::~Os() {  // NOLINT(bugprone-exception-escape)
    EndModule();
    kernel = nullptr;
}

void Os::StartModule(void (*main)()) {
    Start(Create({.name = "7F3D2E18", .entry = main, .stack_bytes = 0x1000, .priority = 20}));
    std::unique_lock lock(m_mutex);
    WaitUntilIdle(lock);
    RethrowFailure();
}

void Os::EndModule() {
    if (m_processes.size() <= kMainProcess) return;
    try {
        Send(Alloc(sizeof(os::Signal), kEndModule), kMainProcess);
    } catch (const std::bad_alloc&) {
        StopModule();  // with no memory for a signal, the processes are stopped where they wait
    }
    for (Process& process : m_processes) {
        process.thread.Join();
        for (os::Signal* unread : process.queue) Free(unread);
        process.queue.clear();  // an empty deque in its place would take memory
    }
    m_processes.resize(kMainProcess);
}

os::ProcessId Os::FindProcess(std::string_view name) {
    const std::scoped_lock lock(m_mutex);
    for (os::ProcessId id = kMainProcess; id < m_processes.size(); ++id) {
        if (m_processes[id].declaration.name == name) return id;
    }
    throw std::out_of_range("no process " + std::string(name));
}

void Os::WaitUntilIdle(std::unique_lock<std::mutex>& lock) {
    m_changed.wait(lock, [&] { return std::ranges::none_of(m_processes, &Process::running); });
}

// With the lock held.
void Os::RethrowFailure() {
    if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
}

os::Signal* Os::TakeAnswer() {
    std::unique_lock lock(m_mutex);
    WaitUntilIdle(lock);
    RethrowFailure();
    auto& queue = m_processes[kHostProcess].queue;
    if (queue.empty()) return nullptr;
    os::Signal* answer = queue.front();
    queue.pop_front();
    return answer;
}

size_t Os::LiveSignals() {
    const std::scoped_lock lock(m_mutex);
    return m_buffers.size();
}

os::Signal* Os::Alloc(size_t bytes, uint32_t number) {
    Buffer buffer{std::vector<std::max_align_t>(bytes / sizeof(std::max_align_t) + 1), this_process};
    auto* signal = new (buffer.memory.data()) os::Signal{number};
    const std::scoped_lock lock(m_mutex);
    m_buffers.emplace(signal, std::move(buffer));
    return signal;
}

void Os::Send(os::Signal* signal, os::ProcessId to) {
    const std::scoped_lock lock(m_mutex);
    m_buffers.at(signal).sender = this_process;
    m_processes.at(to).queue.push_back(signal);
    Wake(m_processes[to]);
}

void Os::Wake(Process& process) {
    if (std::exchange(process.waiting, false)) process.running = true;
    m_changed.notify_all();
}

os::Signal* Os::Receive(std::span<const uint32_t> numbers) {
    const auto wanted = [&](const os::Signal* signal) {
        return numbers.empty() || std::ranges::count(numbers, signal->number) > 0;
    };
    std::unique_lock lock(m_mutex);
    Process& self = m_processes.at(this_process);
    for (;;) {
        if (self.stopped) throw ProcessStopped();
        if (const auto found = std::ranges::find_if(self.queue, wanted); found != self.queue.end()) {
            os::Signal* signal = *found;
            self.queue.erase(found);
            return signal;
        }
        self.running = false;
        self.waiting = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !self.waiting; });
    }
}

os::ProcessId Os::Sender(os::Signal* signal) {
    const std::scoped_lock lock(m_mutex);
    return m_buffers.at(signal).sender;
}

void Os::Free(os::Signal* signal) {
    const std::scoped_lock lock(m_mutex);
    if (m_buffers.erase(signal) == 0) throw std::logic_error("signal buffer freed twice");
}

os::ProcessId Os::Create(const os::ProcessDeclaration& declaration) {
    const std::scoped_lock lock(m_mutex);
    m_processes.push_back({.declaration = declaration});
    return m_processes.size() - 1;
}

void Os::Start(os::ProcessId id) {
    const std::scoped_lock lock(m_mutex);
    Process& process = m_processes.at(id);
    // The thread changes its state only under the lock held here, so it cannot end before it runs.
    process.thread = Thread(kStackBytes, [this, id, entry = process.declaration.entry] { Run(id, entry); });
    process.running = true;
}

void Os::Run(os::ProcessId id, void (*entry)()) {
    this_process = id;
    std::exception_ptr failure;
    try {
        entry();
    } catch (const ProcessStopped&) {
        // The usual end of a process that serves for ever.
    } catch (...) {
        // Nothing on this thread can take it: the host's process gets it when it next waits.
        failure = std::current_exception();
    }
    const std::scoped_lock lock(m_mutex);
    if (!m_failure) m_failure = failure;
    m_processes[id].running = false;
    m_changed.notify_all();
}

void Os::Stop(os::ProcessId id) {
    const std::scoped_lock lock(m_mutex);
    m_processes.at(id).stopped = true;
    Wake(m_processes[id]);
}

void Os::StopModule() {
    for (os::ProcessId id = kMainProcess; id < m_processes.size(); ++id) Stop(id);
}

void Os::DebugWrite(const char* text) {
    const std::scoped_lock lock(m_mutex);
    if (on_console) return on_console(text);
    console += text;
}

uint64_t Now() {
    return kernel != nullptr ? kernel->nanoseconds : 0;
}

void PassTime(uint64_t nanoseconds) {
    if (kernel == nullptr) return;
    const uint64_t before = kernel->nanoseconds;
    kernel->nanoseconds += nanoseconds;
    kernel->microseconds += kernel->nanoseconds / 1000 - before / 1000;
}

}  // namespace sim

namespace os {

Signal* alloc(size_t bytes, uint32_t number) {
    return kernel->Alloc(bytes, number);
}

void send(Signal* signal, ProcessId to) {
    kernel->Send(signal, to);
}

Signal* receive(std::span<const uint32_t> numbers) {
    return kernel->Receive(numbers);
}

ProcessId sender(Signal* signal) {
    return kernel->Sender(signal);
}

void free_buf(Signal* signal) {
    kernel->Free(signal);
}

ProcessId create_process(const ProcessDeclaration& process) {
    return kernel->Create(process);
}

void start(ProcessId process) {
    kernel->Start(process);
}

void stop(ProcessId process) {
    kernel->Stop(process);
}

ProcessId current_process() {
    return this_process;
}

// The program that holds the simulator has a heap and has run its static initialisers already.
void start_runtime() {}

void end_module() {
    kernel->StopModule();
}

void delay(uint32_t milliseconds) {
    sim::PassTime(uint64_t{1000000} * milliseconds);
}

uint32_t microseconds() {
    return kernel->microseconds;
}

// Schemes register, and may complain, before there is a simulator.
void debug_write(const char* text) {
    if (kernel != nullptr) kernel->DebugWrite(text);
}

}  // namespace os
