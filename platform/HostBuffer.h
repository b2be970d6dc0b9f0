// An array in the host's memory, for whatever is too large for the module's own small heap.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

#include "platform/Host.h"

// The error to raise when the host has no memory. Without a text it names the size.
struct OutOfMemory {
    constexpr OutOfMemory(HOST_ERROR_E error = ERR_NO_MEMORY,
                          ErrorSite at = {__builtin_LINE(), __builtin_FILE()}, const char* message = nullptr)
        : code(error), site(at), text(message) {}

    HOST_ERROR_E code;
    ErrorSite site;
    const char* text;
};

// Never null: raises instead.
void* HostAlloc(uint64_t bytes, const OutOfMemory& failure);

// Owns its memory and converts to a std::span. It is empty until one is assigned to it.
template <class T>
class HostBuffer {
    static_assert(std::is_trivially_destructible_v<T>);

public:
    HostBuffer() = default;

    HostBuffer(uint64_t count, const T& fill, const OutOfMemory& failure = {}) {
        if (count == 0) return;
        m_items = {static_cast<T*>(HostAlloc(count * sizeof(T), failure)), static_cast<size_t>(count)};
        std::uninitialized_fill(begin(), end(), fill);
    }

    HostBuffer(HostBuffer&& other) noexcept : m_items(std::exchange(other.m_items, {})) {}

    HostBuffer& operator=(HostBuffer&& other) noexcept {
        std::swap(m_items, other.m_items);
        return *this;
    }

    ~HostBuffer() {
        if (!empty()) Host().MemFree(data());
    }

    void Fill(const T& value) { std::fill(begin(), end(), value); }

    bool empty() const { return m_items.empty(); }
    size_t size() const { return m_items.size(); }
    T* data() { return m_items.data(); }
    const T* data() const { return m_items.data(); }
    T* begin() { return data(); }
    const T* begin() const { return data(); }
    T* end() { return data() + size(); }
    const T* end() const { return data() + size(); }
    T& operator[](size_t index) { return m_items[index]; }
    const T& operator[](size_t index) const { return m_items[index]; }

private:
    std::span<T> m_items;
};
