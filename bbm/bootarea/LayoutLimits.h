// Checks for Initialize: what a layout cannot hold is ERR_ALG_CONFIG, with the value and what would fit.
#pragma once

#include <cstdint>

#include "bbm/Partitions.h"
#include "platform/Host.h"

namespace layout_limits {

void RequireAtLeast(const char* what, uint32_t value, uint64_t least,
                    ErrorSite site = {__builtin_LINE(), __builtin_FILE()});
void RequireAtMost(const char* what, uint32_t value, uint32_t most,
                   ErrorSite site = {__builtin_LINE(), __builtin_FILE()});

// For schemes that let a partition's data run past its End, but not past the device.
void RequireDataOnDevice(const Partition& partition, uint32_t number, uint32_t dev_blocks);

// Even a block with a table takes its other pages from the image, so the image must reach every block
// of the program list.
void RequireImageReachesSelection(uint32_t img_blocks, uint32_t dev_blocks,
                                  ErrorSite site = {__builtin_LINE(), __builtin_FILE()});

}  // namespace layout_limits
