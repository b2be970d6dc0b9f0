// The host's copy of the image, kept as pages of the pool that the chips draw on, so that a chip page
// programmed from the image and the image's page are one piece of memory.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/PagePool.h"

namespace sim {

class Image {
public:
    // `page_bytes` is the device's page, main and spare, so that image pages line up with chip pages.
    Image(std::shared_ptr<PagePool> pool, uint32_t page_bytes);

    uint64_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear() { Resize(0); }

    // Grows with zeros, as a vector does.
    void Resize(uint64_t bytes);
    void Append(ConstBytes bytes);
    // Both within the image.
    void Read(uint64_t offset, Bytes to) const;
    void Write(uint64_t offset, ConstBytes bytes);

    std::vector<uint8_t> Contents() const;
    Image& operator=(const std::vector<uint8_t>& bytes);
    bool operator==(const std::vector<uint8_t>& bytes) const;

private:
    // The bytes of chunk `n` from `first` on, `count` of them, replaced.
    void Replace(size_t n, uint32_t first, ConstBytes bytes);

    std::shared_ptr<PagePool> m_pool;
    uint32_t m_page_bytes;
    uint64_t m_size = 0;
    std::vector<SharedPage> m_pages;  // all full but the last
};

}  // namespace sim
