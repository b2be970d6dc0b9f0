/*
 * Splits debug text into event-log lines, routes formatted messages to that log or the debug
 * console, and keeps a list of live allocations. The list changes only when callers report to it;
 * a dump reads it without altering it.
 */
#include "platform/Diagnostics.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Host.h"
#include "platform/LM_Phapi.h"
#include "platform/Os.h"
#include "platform/Text.h"

namespace {

constexpr size_t kMaxFileNameLength = 100;

struct MallocInfo {
    const void* address;
    uint32_t line;
    std::string file;
};

constinit std::vector<MallocInfo> allocations;

}  // namespace

void Post2EvtLog(const char* text) {
    constexpr std::string_view kLineEnds = "\r\n";
    LM_Phapi::Get();
    for (std::string_view rest = text; !rest.empty();) {
        // Length 0 means a line end is next: it is dropped and nothing posted. "ab\r\ncd" posts
        // "ab", skips two characters, then posts "cd".
        const size_t length = std::min({rest.find_first_of(kLineEnds), rest.size(), kLogLineLength});
        if (length > 0) Host().EvtLogPost(std::string(rest.substr(0, length)).c_str());
        rest.remove_prefix(std::max<size_t>(length, 1));
    }
}

void vx_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatArgs(format, args);
    va_end(args);
    // Messages from before initialization go to the console.
    if (LM_Phapi::m_initialized && theLM_Phapi.DebugToEvtLog()) {
        Post2EvtLog(text.c_str());
    } else {
        os::debug_write(text.c_str());
    }
}

void AddMallocInfo(const void* address, uint32_t line, const char* file) {
    allocations.push_back({address, line, std::string(std::string_view(file).substr(0, kMaxFileNameLength))});
}

void RemoveMallocInfo(const void* address) {
    // Only the oldest entry with this address goes; an unknown address is reported and changes
    // nothing.
    const auto found = std::ranges::find(allocations, address, &MallocInfo::address);
    if (found == allocations.end()) return DebugPrint("DynPtrArray::Remove: element not in list\n");
    allocations.erase(found);
}

void DumpMallocInfo() {
    DebugPrint("DumpMallocInfo:\n");
    for (const MallocInfo& info : allocations) {
        const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.address));
        DebugPrint("MALLOC: p=0x%X, %s line %d\n", address, info.file.c_str(), info.line);
    }
}

void ClearMallocInfo() {
    // Assigning a new vector also gives back the storage, which clear() would keep.
    allocations = std::vector<MallocInfo>();
}
