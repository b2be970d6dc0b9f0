// What the module needs of the real-time OS. The linker picks the implementation:
// platform/target on the programmer, the simulator everywhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace os {

using ProcessId = uint32_t;

// The first word of every signal buffer.
struct Signal {
    uint32_t number;
};

struct ProcessDeclaration {
    const char* name;
    void (*entry)();
    uint32_t stack_bytes;
    uint32_t priority;
};

Signal* alloc(size_t bytes, uint32_t number);
// The buffer passes to the receiver, who frees it.
void send(Signal* signal, ProcessId to);
// Waits for a signal with one of these numbers, or for any when none is given. Others stay queued.
Signal* receive(std::span<const uint32_t> numbers = {});
ProcessId sender(Signal* signal);
void free_buf(Signal* signal);

// The process does not run until it is started.
ProcessId create_process(const ProcessDeclaration& process);
void start(ProcessId process);
void stop(ProcessId process);
ProcessId current_process();

// Sets up the module's heap, then runs its static initialisers in link order.
void start_runtime();
// Ends every process of the module.
void end_module();

void delay(uint32_t milliseconds);
// Wraps around.
uint32_t microseconds();
void debug_write(const char* text);

}  // namespace os
