// What the FlashFX schemes with a block-map page have in common. The top blocks of a device are the
// reserved area (RBA) and those below it the user area (UBA), where every block keeps its number
// unless it is bad and replaced from the RBA. Two adjacent RBA blocks each carry a copy of the map in
// page 0; they are programmed as the two logical blocks behind the user area.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"

class FlashFxScheme : public BadBlockMgr {
public:
    // Reserves 24 in 1,024 blocks, for a file system that has the whole device.
    void Initialize() override;
    SocketBlocks BlockNumTranslate(uint32_t logical) override;
    uint32_t NumBlocksProgGet() override { return m_map_blk + kMapCopies; }
    uint32_t NumBlocksReadGet() override { return m_map_blk; }
    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override;
    bool BadBlocksReadNotify() override { return BadBlockMgr::BadBlocksReadNotify() || BMPBufferGenerate(); }
    bool HasSpecialBBmark() override { return !m_bbmark_codes.empty(); }
    const BBmark_code_list* GetSpecialBBmark() override {
        return HasSpecialBBmark() ? &m_bbmark_codes : nullptr;
    }

    // Assigns the replacements and builds both map pages of every socket. Answers like ReportSocket.
    virtual bool BMPBufferGenerate();

    // Sets or clears `bit` so that the value has an odd (`odd` = 1) or an even number of ones.
    static void InsertParityBit(uint16_t& value, int odd, int bit);
    static void InsertParityBit(uint32_t& value, int odd, int bit);

protected:
    static constexpr uint32_t kMapCopies = 2;

    // Entry k of a map describes the k-th block from the top of the device.
    using Map = std::span<uint32_t>;
    static constexpr uint32_t kFreeEntry = 0xFFFFFFFF;
    static constexpr uint32_t kBadEntry = 0x7FFFFFFE;
    static constexpr uint32_t kMapBlockEntry = 0x7FFFFFFF;

    struct Variant {
        const char* file;  // the one that errors name
        uint32_t least_reserve = kMapCopies;
        uint32_t most_reserve = kNoBlock;  // where that is less than a page has entries
        OutOfMemory no_map_buffer{};
    };

    // What the map page says of the file system's blocks, before the parity bits go in.
    struct MapHeader {
        uint32_t user_blocks;
        uint32_t block_size;
        uint32_t reserve;
    };

    FlashFxScheme(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset, const Variant& variant)
        : BadBlockMgr(params, bb_mark_offset), m_variant(variant) {}

    // Divides the device, with m_blk_bad_max as the reserve, and takes the page buffers.
    void SetUpAreas();
    void SelectMapBlocks() const;

    // Fills a free map and assigns the socket's replacements. Answers the upper map block, or kNoBlock
    // when the RBA cannot serve the socket.
    virtual uint32_t PlaceInReserve(uint32_t socket, Map map) = 0;
    // A PlaceInReserve for a file system that starts at `first_block`.
    uint32_t PlaceInOneWalk(uint32_t socket, Map map, uint32_t first_block);

    virtual MapHeader Header() const;
    virtual uint32_t ReplacementEntry(uint32_t bad_block) const { return 0x80000000 | bad_block; }
    // Adds to the blank spare area of a finished map page, which is still in 8-bit order.
    virtual void FillMapSpare(Bytes /*main*/, Bytes /*spare*/) const {}

    virtual uint32_t PhysicalBlock(uint32_t socket, uint32_t logical) const;
    uint32_t EntryIndex(uint32_t block) const { return m_dev_blocks - 1 - block; }
    static uint32_t WithOddParity(uint32_t value, int bit);

    uint32_t m_rba_start = 0;
    uint32_t m_rba_size = 0;
    uint32_t m_map_blk = 0;  // the first of the two logical map blocks

private:
    uint32_t NumEntries() const;
    uint32_t LowestUsableBlock() const;
    void CheckAreas() const;
    void CheckReserve() const;
    bool MapSocket(uint32_t socket, Map map);
    void LeaveUnplaced(uint32_t socket);
    uint32_t WalkToMapBlocks(BadBlockList bad, Map map, uint32_t lowest) const;
    void WriteMapPage(Bytes page, uint32_t copy, Map map);

    Variant m_variant;
    SocketPages m_page_buf;
    HostBuffer<uint8_t> m_ff_page;
    BBmark_code_list m_bbmark_codes;
    SocketBlocks m_map_phys_blk = OnAllSockets(kNoBlock);  // the lower map block
};
