// The pages that a file-translation layout writes into the code area. They are built in the 8-bit
// order of the format, over a copy of the image's page: whatever a table below leaves out keeps the
// image's bytes. All numbers are little-endian. The WCT schemes build their boot page and their
// block-map pages with these too.
#pragma once

#include <functional>

#include "bbm/mediatek/MtkFileTransLayout.h"

namespace mtk {

// One socket's map, as the pages show it: 0xFFFFFFFF for a block that has no place or lies beyond
// the map.
using SocketMap = std::function<uint32_t(uint32_t logical)>;

// Page 0 of block 0: eight copies of where the first boot blocks went.
//
//   50 + 64c + 2(j - 1)   c = 0..7, j = 1..6: u16, the low half of logical block j's place while j
//                         is below the size of partition 1, else 0
void PutBootPage(Bytes main, const SocketMap& map, uint32_t boot_size);

// The partition list: ten slots of 16 bytes for partitions `first` to `first` + 9, counted from 0.
//
//   16i + 8    u32   the place of partition k's first block, k = first + i, if it holds code; else 0
//   16i + 12   tag   "ENFB" with map flag 1, "RESB" with map flag 2 where the format knows it
//   160        u16 or u32   C - first: the code partitions from `first` on
struct ListPageFormat {
    uint32_t first;
    uint32_t count_bytes;  // 2 or 4
    bool knows_resb;
};
void PutListPage(Bytes main, const FileTransLayout& layout, const SocketMap& map,
                 const ListPageFormat& format);

// The block map of a code partition that carries one, in the pages of its first block.
//
//   4e   u32   entry n = page * E + e: the place of logical block Start + 1 + n, for n below Size
//
// E is a quarter of the main area in bus words. So the last entry names the block behind the partition.
// The page in which the table ends gets what is left; the page that starts exactly at its end is built
// with no entries; later pages are the image's.
bool IsMapPage(const FileTransPartition& partition, uint32_t page, uint32_t entries_per_page);
void PutMapPage(Bytes main, const FileTransPartition& partition, uint32_t page, uint32_t entries_per_page,
                const SocketMap& map);

// The block map of the blocks behind `start`, as the WCT schemes have it too.
struct MapTable {
    uint32_t start;
    uint32_t size;
};
// Entries `first` on of one page: as many as a page holds, and none from `size` on.
void PutMapEntries(Bytes main, const MapTable& table, uint64_t first, uint32_t entries_per_page,
                   const SocketMap& map);

}  // namespace mtk
