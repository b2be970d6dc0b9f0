#include "bbm/mediatek/MtkFileTransPages.h"

#include <algorithm>

#include "bbm/Fields.h"

namespace mtk {
namespace {

constexpr uint32_t kBootCopies = 8;
constexpr uint32_t kBootEntries = 6;
constexpr Le16 kBootEntry{50};
constexpr uint32_t kBootCopyBytes = 64;

constexpr uint32_t kListSlots = 10;
constexpr uint32_t kSlotBytes = 16;
constexpr Le32 kSlotBlock{8};
constexpr uint32_t kSlotTag = 12;
constexpr uint32_t kListCount = 160;

constexpr Le32 kMapEntry{0};

const char* TagOf(uint32_t map_flag, bool knows_resb) {
    if (map_flag == 1) return "ENFB";
    return map_flag == 2 && knows_resb ? "RESB" : nullptr;
}

}  // namespace

void PutBootPage(Bytes main, const SocketMap& map, uint32_t boot_size) {
    for (uint32_t copy = 0; copy < kBootCopies; ++copy) {
        for (uint32_t j = 1; j <= kBootEntries; ++j) {
            const Le16 entry = kBootEntry.At(copy * kBootCopyBytes / 2 + (j - 1));
            entry.Put(main, j < boot_size ? map(j) & 0xFFFF : 0);
        }
    }
}

void PutListPage(Bytes main, const FileTransLayout& layout, const SocketMap& map,
                 const ListPageFormat& format) {
    for (uint32_t slot = 0; slot < kListSlots; ++slot) {
        const uint32_t k = format.first + slot;
        const FileTransPartition& partition = layout.partitions.at(k);
        kSlotBlock.At(slot, kSlotBytes).Put(main, k < layout.code_parts ? map(partition.start) : 0);
        if (const char* tag = TagOf(partition.map_flag, format.knows_resb))
            PutText(main, kSlotTag + kSlotBytes * slot, tag);
    }
    const uint32_t count = layout.code_parts - format.first;
    if (format.count_bytes == 2) {
        Le16{kListCount}.Put(main, count);
    } else {
        Le32{kListCount}.Put(main, count);
    }
}

bool IsMapPage(const FileTransPartition& partition, uint32_t page, uint32_t entries_per_page) {
    return uint64_t{page} * entries_per_page <= partition.size;
}

void PutMapPage(Bytes main, const FileTransPartition& partition, uint32_t page, uint32_t entries_per_page,
                const SocketMap& map) {
    PutMapEntries(main, {partition.start, partition.size}, uint64_t{page} * entries_per_page,
                  entries_per_page, map);
}

void PutMapEntries(Bytes main, const MapTable& table, uint64_t first, uint32_t entries_per_page,
                   const SocketMap& map) {
    const uint64_t end = std::min<uint64_t>(first + entries_per_page, table.size);
    for (uint64_t n = first; n < end; ++n) {
        const uint64_t logical = table.start + 1 + n;
        kMapEntry.At(static_cast<uint32_t>(n - first))
            .Put(main, logical < kNoBlock ? map(static_cast<uint32_t>(logical)) : kNoBlock);
    }
}

}  // namespace mtk
