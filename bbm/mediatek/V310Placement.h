// Where the V310 layout puts each logical block of one socket, from the IM file's records and the
// socket's bad blocks. It reports nothing itself: a socket that cannot be served comes back as the
// reason, and the scheme reports it.
//
//   boot image 0      consecutive good blocks from block 0
//   boot images 1..   the good entries of the block list, from the entry behind boot image 0's last
//                     block, each image starting behind the reserve of the one before
//   code image 0      the block list from the end of the boot area; a bad entry takes the next good one
//                     from (start + count) on, counted as list positions
//   code images 1..   as boot images 1..; a rotated image puts its first block on its last place
//   file systems      each disk's block table, a bad block taking the next good spare of its tag;
//                     header blocks take spares of tag 0
//
// Page numbers of the images (first, end, last used) count list positions times pages per block.
#pragma once

#include <string>
#include <vector>

#include "bbm/mediatek/V310ImFile.h"

namespace v310 {

// F, E and U of one image, in pages.
struct ImageRecord {
    uint32_t first = 0;
    uint32_t end = 0;
    uint32_t last_used = 0;
};

struct SocketLayout {
    HostBuffer<uint32_t> map;  // logical to physical block, kNoBlock where none
    HostBuffer<uint32_t> idx;  // the block-list position each logical block took
    std::vector<ImageRecord> boot;
    std::vector<ImageRecord> code;
    uint32_t brlyt_first = 0;  // F of boot image 1
    uint32_t boot_end = 0;     // E of the last boot image
    uint32_t boot_last_blk = 0;
    uint32_t cbr_blk = 0;
    uint32_t code0_last_blk = 0;

    // For a new device: nothing placed.
    void Clear();
    uint32_t IdxOf(uint32_t logical) const { return logical < idx.size() ? idx[logical] : kNoBlock; }
};

class SocketPlacer {
public:
    // `bad` has one byte for each device block, nonzero for a bad one.
    SocketPlacer(const ImFile& file, ConstBytes bad, uint32_t socket, uint32_t pages_per_blk,
                 SocketLayout& layout)
        : m_file(file), m_bad(bad), m_socket(socket), m_pages_per_blk(pages_per_blk), m_layout(layout) {}

    // Each answers empty when the socket has room, else the reason for the event log.
    std::string MakeBootRemapTable();
    std::string MakeCodeRemapTable();
    std::string MakeFSRemapTable();

private:
    bool IsBad(uint64_t block) const { return block < m_bad.size() && m_bad[block] != 0; }
    // The most bad blocks that the image's own block range may hold.
    std::string BadBlockOverNum(const tImage& image) const;
    std::string NotEnoughBlocks() const;
    std::string OffTheList(uint32_t logical) const;
    std::string Assign(uint32_t logical, uint64_t physical, uint64_t position = kNoBlock);
    std::string PlaceFromList(const tImage& image, uint64_t& cursor);
    std::string PlaceCodeImage0(const tImage& image, uint64_t& cursor);
    void Rotate(const tImage& image);
    ImageRecord BootRecord(const tImage& image, uint64_t first, uint64_t& cursor) const;
    ImageRecord CodeRecord(const tImage& image, uint64_t first, uint64_t& cursor) const;
    std::string PlaceDisk(const FsDisk& disk);

    const ImFile& m_file;
    ConstBytes m_bad;
    uint32_t m_socket;
    uint32_t m_pages_per_blk;
    SocketLayout& m_layout;
};

}  // namespace v310
