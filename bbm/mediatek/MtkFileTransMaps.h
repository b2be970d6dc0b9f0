// Where one socket's blocks go in a file-translation layout. Code blocks skip the bad blocks from some
// physical block upward; file-system blocks go to the regions that the placement table names, behind
// each region's pattern block, by the walk of Mtk4PatternBlocks.h that the WCT schemes share.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "bbm/SocketBuffers.h"
#include "bbm/mediatek/MtkFileTransLayout.h"

namespace mtk {

// In a map: a block that a rule assigned, but that lies beyond any device.
constexpr uint32_t kPastAnyDevice = kNoBlock - 1;

// Logical blocks `first` up to but excluding `end`.
struct LogicalBlocks {
    uint32_t first;
    uint32_t end;

    // Those of [first, first + count) that lie in a map of `blocks`.
    static LogicalBlocks Within(uint64_t first, uint64_t count, uint32_t blocks) {
        const uint64_t start = std::min<uint64_t>(first, blocks);
        return {static_cast<uint32_t>(start),
                static_cast<uint32_t>(std::min<uint64_t>(start + count, blocks))};
    }
};

// The logical blocks take the good blocks from `from` upward, as far as they go.
void MapOntoGoodBlocks(BlockMaps& maps, const LogicalBlocks& logical, uint32_t socket, BadBlockList bad,
                       uint64_t from);

// The pattern blocks and the file-system blocks of one socket. Answers why the socket cannot take them,
// or nothing.
std::optional<std::string> MapFileSystem(BlockMaps& maps, uint32_t socket, BadBlockList bad,
                                         const FileTransLayout& layout, std::span<const uint32_t> placement);

}  // namespace mtk
