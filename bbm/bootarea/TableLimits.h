// Checks for Initialize that the schemes with replacement tables have in common.
#pragma once

#include <cstdint>

#include "platform/Host.h"

namespace table_limits {

// Their entries hold block numbers in 16 bits.
constexpr uint32_t kMostBlocks = 0x10000;

inline void RequireBlocksAtMost(uint32_t dev_blocks, uint32_t most, ErrorSite site) {
    if (dev_blocks <= most) return;
    Raise(ERR_ALG_CONFIG, site, "The device has %u blocks; the table can name at most %u", dev_blocks, most);
}

inline void RequirePagesPerBlock(uint32_t pages, uint32_t needed, ErrorSite site) {
    if (pages >= needed) return;
    Raise(ERR_ALG_CONFIG, site, "Blocks have %u pages; the table needs at least %u", pages, needed);
}

inline void RequireSpareBytes(uint32_t bytes, uint32_t needed, ErrorSite site) {
    if (bytes >= needed) return;
    Raise(ERR_ALG_CONFIG, site, "The spare area has %u bytes; the table needs at least %u", bytes, needed);
}

}  // namespace table_limits
