/*
 * Turns every failed request for host memory into a raised error.
 */
#include "platform/HostBuffer.h"

#include <limits>

void* HostAlloc(uint64_t bytes, const OutOfMemory& failure) {
    // Sizes from 4294967296 up fail here without asking the host.
    void* memory = bytes <= std::numeric_limits<uint32_t>::max() ? Host().MemAlloc(bytes) : nullptr;
    if (memory != nullptr) return memory;
    if (failure.text != nullptr) Raise(failure.code, failure.site, "%s", failure.text);
    Raise(failure.code, failure.site, "The host cannot supply %llu bytes of memory",
          static_cast<unsigned long long>(bytes));
}
