/*
 * Keeps a byte string as a row of pooled pages and splits each read or write at the page borders.
 * Pages are full except perhaps the last, whose own length marks the image's end, so dividing an
 * offset by the page size finds its page. A change builds a new page and interns it in place of
 * the old one.
 */
#include "sim/Image.h"

#include <algorithm>
#include <cstring>

namespace sim {

// The page size is a divisor throughout, so 0 is raised to 1.
Image::Image(std::shared_ptr<PagePool> pool, uint32_t page_bytes)
    : m_pool(std::move(pool)), m_page_bytes(std::max<uint32_t>(page_bytes, 1)) {}

void Image::Replace(size_t n, uint32_t first, ConstBytes bytes) {
    // The change is made on a copy, since the pooled page may also be in use by a chip or
    // elsewhere in the image.
    std::vector<uint8_t> page(*m_pages.at(n));
    if (page.size() < first + bytes.size()) page.resize(first + bytes.size(), 0);
    std::ranges::copy(bytes, page.begin() + first);
    m_pages[n] = m_pool->Intern(page);
}

void Image::Resize(uint64_t bytes) {
    if (bytes <= m_size) {
        m_pages.resize((bytes + m_page_bytes - 1) / m_page_bytes);
        // Read and the comparison go by the last page's own length, so it has to be cut as well.
        // With 4-byte pages, shrinking to 10 keeps 3 pages and cuts the third to 2 bytes.
        if (const uint32_t tail = bytes % m_page_bytes; tail != 0) {
            const std::vector<uint8_t>& last = *m_pages.back();
            m_pages.back() = m_pool->Intern(ConstBytes(last).first(tail));
        }
        m_size = bytes;
        return;
    }
    const std::vector<uint8_t> zeros(m_page_bytes, 0);
    while (m_size < bytes) Append(ConstBytes(zeros).first(std::min<uint64_t>(bytes - m_size, m_page_bytes)));
}

void Image::Append(ConstBytes bytes) {
    while (!bytes.empty()) {
        const uint32_t in_last = m_size % m_page_bytes;
        // Tops up a partial page before starting a new one: with 4-byte pages and size 6, five
        // bytes go in as 2 and then 3.
        const size_t count = std::min<size_t>(bytes.size(), m_page_bytes - in_last);
        if (in_last == 0) {
            m_pages.push_back(m_pool->Intern(bytes.first(count)));
        } else {
            Replace(m_pages.size() - 1, in_last, bytes.first(count));
        }
        m_size += count;
        bytes = bytes.subspan(count);
    }
}

void Image::Read(uint64_t offset, Bytes to) const {
    while (!to.empty()) {
        const std::vector<uint8_t>& page = *m_pages.at(offset / m_page_bytes);
        const uint32_t first = offset % m_page_bytes;
        const size_t count = std::min<size_t>(to.size(), page.size() - first);
        std::memcpy(to.data(), page.data() + first, count);
        offset += count;
        to = to.subspan(count);
    }
}

void Image::Write(uint64_t offset, ConstBytes bytes) {
    while (!bytes.empty()) {
        const size_t n = offset / m_page_bytes;
        const uint32_t first = offset % m_page_bytes;
        const ConstBytes page(*m_pages.at(n));
        const size_t count = std::min<size_t>(bytes.size(), page.size() - first);
        // Rewriting the same bytes leaves the shared page in place and saves a copy.
        if (!std::ranges::equal(page.subspan(first, count), bytes.first(count))) {
            Replace(n, first, bytes.first(count));
        }
        offset += count;
        bytes = bytes.subspan(count);
    }
}

std::vector<uint8_t> Image::Contents() const {
    std::vector<uint8_t> bytes(m_size);
    Read(0, bytes);
    return bytes;
}

Image& Image::operator=(const std::vector<uint8_t>& bytes) {
    clear();
    Append(bytes);
    return *this;
}

bool Image::operator==(const std::vector<uint8_t>& bytes) const {
    // Equal sizes also keep the subspans below within `bytes`.
    if (bytes.size() != m_size) return false;
    for (size_t n = 0; n < m_pages.size(); ++n) {
        const ConstBytes page(*m_pages[n]);
        if (!std::ranges::equal(page, ConstBytes(bytes).subspan(n * m_page_bytes, page.size()))) return false;
    }
    return true;
}

}  // namespace sim
