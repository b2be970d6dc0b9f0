// Aids for whoever debugs an algorithm on the programmer.
#pragma once

#include <cstdint>

extern "C" {
// Posts a text of any length to the event log, line by line and cut to the log's width.
void Post2EvtLog(const char* text);
// To the event log when the job sets "Debug Messages in Eventlog", else to the debug console.
[[gnu::format(printf, 1, 2)]] void vx_printf(const char* format, ...);
}

// A list of live allocations, for hunting leaks.
void AddMallocInfo(const void* address, uint32_t line, const char* file);
void RemoveMallocInfo(const void* address);
void DumpMallocInfo();
void ClearMallocInfo();
