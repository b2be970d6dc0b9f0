// The OS layer on the programmer. The kernel's entry points stay undefined in the module and are
// bound when it is loaded; a port adapts the declarations below to its kernel.
#include "platform/Os.h"

#include <algorithm>
#include <array>

namespace kernel {
extern "C" {
os::Signal* alloc(size_t bytes, uint32_t number);
void send(os::Signal** signal, os::ProcessId to);
os::Signal* receive(const uint32_t* selection);  // a count, then that many signal numbers
os::ProcessId sender(os::Signal** signal);
void free_buf(os::Signal** signal);
os::ProcessId current_process();
void delay(uint32_t milliseconds);
os::ProcessId os_create_process(const char* name, void (*entry)(), uint32_t stack_bytes, uint32_t priority);
void os_start(os::ProcessId process);
void os_stop(os::ProcessId process);
void os_heap_init();
void os_end_module();
uint32_t os_microseconds();
void os_debug_write(const char* text);
}
}  // namespace kernel

// The bounds of the static initialisers, from the linker script.
using Initialiser = void (*)();
extern "C" const Initialiser lm_init_begin[];
extern "C" const Initialiser lm_init_end[];

namespace os {

Signal* alloc(size_t bytes, uint32_t number) {
    return kernel::alloc(bytes, number);
}

void send(Signal* signal, ProcessId to) {
    kernel::send(&signal, to);
}

Signal* receive(std::span<const uint32_t> numbers) {
    std::array<uint32_t, 8> selection{};
    selection[0] = std::min(numbers.size(), selection.size() - 1);
    std::copy_n(numbers.begin(), selection[0], selection.begin() + 1);
    return kernel::receive(selection.data());
}

ProcessId sender(Signal* signal) {
    return kernel::sender(&signal);
}

void free_buf(Signal* signal) {
    kernel::free_buf(&signal);
}

ProcessId create_process(const ProcessDeclaration& process) {
    return kernel::os_create_process(process.name, process.entry, process.stack_bytes, process.priority);
}

void start(ProcessId process) {
    kernel::os_start(process);
}

void stop(ProcessId process) {
    kernel::os_stop(process);
}

ProcessId current_process() {
    return kernel::current_process();
}

void start_runtime() {
    kernel::os_heap_init();
    for (const Initialiser* run = &lm_init_begin[0]; run != &lm_init_end[0]; ++run) (*run)();
}

void end_module() {
    kernel::os_end_module();
}

void delay(uint32_t milliseconds) {
    kernel::delay(milliseconds);
}

uint32_t microseconds() {
    return kernel::os_microseconds();
}

void debug_write(const char* text) {
    kernel::os_debug_write(text);
}

}  // namespace os
