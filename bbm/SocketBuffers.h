// What a scheme keeps for each socket, in host memory. Both are empty until one is assigned to them,
// which a scheme does in Initialize.
#pragma once

#include "bbm/PageData.h"
#include "platform/HostBuffer.h"

// Pages that a scheme builds: `count` for each socket, erased at first.
class SocketPages {
public:
    SocketPages() = default;
    explicit SocketPages(uint32_t page_bytes, uint32_t count = 1, const OutOfMemory& failure = {});

    Bytes Page(uint32_t socket, uint32_t index = 0);
    // A fresh start for one page: all 0xFF, or a copy of another.
    Bytes Erased(uint32_t socket, uint32_t index = 0);
    Bytes CopyOf(ConstBytes page, uint32_t socket, uint32_t index = 0);
    // All of a socket's pages, one behind the other.
    Bytes All(uint32_t socket) { return m_pages[socket]; }

    // The answer of PageDataGet that gives every socket its own page `index`.
    PageData Data(uint32_t index = 0);

private:
    uint32_t m_page_bytes = 0;
    PerSocket<HostBuffer<uint8_t>> m_pages;
};

// The physical block of every logical block; kNoBlock until one is set.
class BlockMaps {
public:
    BlockMaps() = default;
    explicit BlockMaps(uint32_t blocks, const OutOfMemory& failure = {});

    // For a new set of devices.
    void Clear();
    // A logical block beyond the map has no block; giving it one raises ERR_ALG_INTERNAL.
    uint32_t Get(uint32_t socket, uint32_t logical) const;
    void Set(uint32_t socket, uint32_t logical, uint32_t physical);
    void Set(uint32_t logical, const SocketBlocks& physical);
    // The answer of BlockNumTranslate.
    SocketBlocks Translate(uint32_t logical) const;

private:
    PerSocket<HostBuffer<uint32_t>> m_maps;
};
