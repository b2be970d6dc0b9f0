// What schemes ask of the host, with the checks that every such request needs.
#pragma once

#include <cstdint>

#include "include/Bytes.h"
#include "include/DeviceRecords.h"
#include "include/Sockets.h"
#include "platform/Host.h"

// Sockets

// False for an empty socket, a failed one, and one that is switched off for the moment.
bool TakesPart(uint32_t socket);

// The details of a failure report; nearly all schemes use these.
struct SocketFailure {
    DEV_OP_E op = AlgorithmTypes::READ;
    uint32_t address = 0;
    uint16_t data = 1;
};

// Posts the reason and reports the socket as failed. True when the host answers that the job cannot
// go on, which is then also the answer of BadBlocksReadNotify.
[[gnu::format(printf, 2, 3)]] bool ReportSocket(uint32_t socket, const char* format, ...);
[[gnu::format(printf, 3, 4)]] bool ReportSocket(uint32_t socket, const SocketFailure& failure,
                                                const char* format, ...);

// The errors 40 that several schemes raise, each with a text that says what to change.

// An image block that would go past the last block on a socket that takes part.
[[noreturn]] void RaisePastDevice(ErrorSite site, uint32_t socket, uint32_t logical, uint32_t physical,
                                  uint32_t dev_blocks);
// A request for a block or page that the scheme does not lay out.
[[noreturn]] void RaiseOutsideLayout(ErrorSite site, uint32_t logical, uint32_t page, uint32_t blocks,
                                     uint32_t pages);
// A page that lies outside the window of the image that came with the request.
[[noreturn]] void RaiseOutsideWindow(ErrorSite site, uint32_t logical, uint32_t page);

// The program list: which logical blocks are programmed, verified and blank-checked

bool IsSelected(uint32_t logical);
// From `first` up to but excluding `end`.
void SelectBlocks(uint32_t first, uint32_t end);
void DeselectBlocks(uint32_t first, uint32_t end);

// The image

// `length` image bytes from `offset` if they all lie in the window, else nothing.
Bytes WindowBytes(const ImagePageInfo& img, uint64_t offset, uint32_t length);

// Copies image bytes from anywhere, inside the current window or not. False when the image ends first.
[[nodiscard]] bool TryReadImage(uint64_t offset, Bytes to);
// The same, but raises ERR_ALG_CONFIG.
void ReadImage(uint64_t offset, Bytes to, ErrorSite site = {__builtin_LINE(), __builtin_FILE()});

// The work space

// All of it. It stays the host's, and holds anything at first.
Bytes WholeWorkSpace();
// Its first `bytes`; raises ERR_WORKSPACE_SIZE when it is smaller.
Bytes WorkSpace(uint64_t bytes, ErrorSite site = {__builtin_LINE(), __builtin_FILE()});
