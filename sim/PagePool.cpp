#include "sim/PagePool.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

// Eight bytes at a time; equal pages are compared in full anyway, so the hash only has to spread.
uint64_t HashOf(ConstBytes bytes) {
    uint64_t hash = 0x9E3779B97F4A7C15 ^ bytes.size();
    size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        hash = (hash ^ word) * 0x100000001B3 + (hash >> 29);
    }
    for (; at < bytes.size(); ++at) hash = (hash ^ bytes[at]) * 0x100000001B3;
    return hash ^ hash >> 32;
}

}  // namespace

SharedPage PagePool::Intern(ConstBytes bytes) {
    const uint64_t hash = HashOf(bytes);
    auto [first, last] = m_pages.equal_range(hash);
    for (auto entry = first; entry != last; ++entry) {
        SharedPage page = entry->second.lock();
        if (page && std::ranges::equal(*page, bytes)) return page;
    }
    if (m_pages.size() >= m_forget_at) ForgetDeadPages();
    // Made apart from its count, so that its bytes go as soon as the last holder lets go, while the
    // pool still holds a weak reference.
    SharedPage page(std::make_unique<const std::vector<uint8_t>>(bytes.begin(), bytes.end()));
    m_pages.emplace(hash, page);
    return page;
}

size_t PagePool::Distinct() {
    ForgetDeadPages();
    return m_pages.size();
}

void PagePool::ForgetDeadPages() {
    std::erase_if(m_pages, [](const auto& entry) { return entry.second.expired(); });
    m_forget_at = std::max<size_t>(4096, 2 * m_pages.size());
}

}  // namespace sim
