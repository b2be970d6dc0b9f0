#include "bbm/SocketBuffers.h"

#include "bbm/Fields.h"

SocketPages::SocketPages(uint32_t page_bytes, uint32_t count, const OutOfMemory& failure)
    : m_page_bytes(page_bytes) {
    for (auto& pages : m_pages) pages = {uint64_t{page_bytes} * count, kErased, failure};
}

Bytes SocketPages::Page(uint32_t socket, uint32_t index) {
    return Slice(m_pages[socket], uint64_t{index} * m_page_bytes, m_page_bytes);
}

Bytes SocketPages::Erased(uint32_t socket, uint32_t index) {
    const Bytes page = Page(socket, index);
    FillBytes(page, kErased);
    return page;
}

Bytes SocketPages::CopyOf(ConstBytes page, uint32_t socket, uint32_t index) {
    const Bytes copy = Page(socket, index);
    PutBytes(copy, 0, page);
    return copy;
}

PageData SocketPages::Data(uint32_t index) {
    return PageData::ForEachSocket({Page(0, index), Page(1, index), Page(2, index), Page(3, index)});
}

BlockMaps::BlockMaps(uint32_t blocks, const OutOfMemory& failure) {
    for (auto& map : m_maps) map = {blocks, kNoBlock, failure};
}

void BlockMaps::Clear() {
    for (auto& map : m_maps) map.Fill(kNoBlock);
}

uint32_t BlockMaps::Get(uint32_t socket, uint32_t logical) const {
    return logical < m_maps[socket].size() ? m_maps[socket][logical] : kNoBlock;
}

void BlockMaps::Set(uint32_t socket, uint32_t logical, uint32_t physical) {
    if (logical >= m_maps[socket].size())
        Raise(ERR_ALG_INTERNAL, __LINE__, "Block %u lies outside the block map", logical);
    m_maps[socket][logical] = physical;
}

void BlockMaps::Set(uint32_t logical, const SocketBlocks& physical) {
    for (const uint32_t socket : kSockets) Set(socket, logical, physical[socket]);
}

SocketBlocks BlockMaps::Translate(uint32_t logical) const {
    return {Get(0, logical), Get(1, logical), Get(2, logical), Get(3, logical)};
}
