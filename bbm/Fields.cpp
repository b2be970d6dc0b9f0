#include "bbm/Fields.h"

#include <cstring>

#include "platform/Host.h"

namespace {

ConstBytes AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

ConstBytes ConstSlice(ConstBytes bytes, uint64_t offset, uint64_t length) {
    if (offset > bytes.size() || length > bytes.size() - offset) {
        Raise(ERR_ALG_INTERNAL, __LINE__, "%u bytes at offset %u lie outside a buffer of %u bytes",
              static_cast<uint32_t>(length), static_cast<uint32_t>(offset),
              static_cast<uint32_t>(bytes.size()));
    }
    return bytes.subspan(offset, length);
}

Bytes Slice(Bytes bytes, uint64_t offset, uint64_t length) {
    return bytes.subspan(offset, ConstSlice(bytes, offset, length).size());
}

void PutBytes(Bytes to, uint64_t offset, ConstBytes bytes) {
    const Bytes place = Slice(to, offset, bytes.size());
    if (!place.empty()) std::memmove(place.data(), bytes.data(), place.size());
}

void FillBytes(Bytes to, uint8_t value) {
    std::ranges::fill(to, value);
}

void PutText(Bytes to, uint64_t offset, std::string_view text) {
    PutBytes(to, offset, AsBytes(text));
}

bool HasText(ConstBytes bytes, uint64_t offset, std::string_view text) {
    return std::ranges::equal(ConstSlice(bytes, offset, text.size()), AsBytes(text));
}

void ReverseUnits(Bytes bytes, uint32_t unit_bytes) {
    if (unit_bytes < 2) return;
    for (; bytes.size() >= unit_bytes; bytes = bytes.subspan(unit_bytes))
        std::ranges::reverse(bytes.first(unit_bytes));
}
