// What the two Voicemate2 schemes share. The device is cut into fixed regions:
//
//   block 0          page 0 is the socket's management page, which tells where everything landed
//   1 to 64          skipped
//   from 65          the dynamic region: runs of adjacent good blocks; a second management page first
//   three regions    skipped, each from its own start
//   language areas   398 blocks each: two good pairs, then blocks 4 to 67 and 68 to 397, skipped
//   a tail           skipped
//
// What is pushed past the end of its region stays on the region's last block, so the image must end
// each region with blank blocks. Some image blocks are tables of byte addresses, which are rewritten
// for each socket together with their parity words.
#pragma once

#include <array>
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "bbm/SocketBuffers.h"

struct VoicemateLayout {
    std::span<const uint32_t> runs;  // the blocks in each run of the dynamic region
    std::array<uint32_t, 3> region_starts;
    uint32_t tail_blocks;
};

class VoicemateScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;

    SocketBlocks BlockNumTranslate(uint32_t logical) override;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    bool BBMDisturbBlankCheck() override { return true; }

    // The bits in reverse order.
    static uint8_t SwapByte(uint8_t byte);

protected:
    static constexpr uint32_t kMostAreas = 5;

    // The whole of Initialize, once the variant is known.
    void InitializeLayout(const VoicemateLayout& layout, uint32_t language_areas);

private:
    static constexpr uint32_t kMostRuns = 10;

    // A block of addresses, and the block with their parity words at the same offsets.
    struct AddressTable {
        uint32_t addresses;
        uint32_t parities;
        uint32_t target;  // the logical block that every address is moved to; kNoBlock: the one it names
    };

    // Where the searches ended on one socket: the first block of each run and pair.
    struct Found {
        std::array<uint32_t, kMostRuns> runs;
        std::array<std::array<uint32_t, 2>, kMostAreas> area_pairs;
    };

    void CheckGeometry() const;
    void ListAddressTables();
    Bytes WorkBlock(uint32_t logical, uint32_t copy) const;

    uint32_t AreaStart(uint32_t area) const;
    uint32_t DynamicEnd(uint32_t socket) const;
    uint32_t Place(uint32_t socket, uint32_t logical) const;
    uint32_t PlaceInDynamicRegion(uint32_t socket, uint32_t offset) const;
    uint32_t PlaceInArea(uint32_t socket, uint32_t area, uint32_t logical) const;
    uint32_t Search_Valid_Block(uint32_t socket, uint32_t block) const;
    uint32_t Assign_Dynamic_Region(uint32_t socket, uint32_t block, uint32_t count) const;
    void FindRuns(uint32_t socket);

    void Store_Address_Into_Managment_Block(uint32_t socket, uint32_t slot, uint32_t block);
    void Store_ECC_Into_Managment_Block(uint32_t socket, uint32_t half, uint32_t word);
    void StoreRegions(uint32_t socket);
    void StoreAreas(uint32_t socket);
    void BuildManagementPage(uint32_t socket);
    void RewriteAddresses(const AddressTable& table);

    bool CheckRoom(uint32_t socket) const;
    void LeaveOutDisplacedBlocks(uint32_t socket);
    bool IsImageBlank(uint32_t logical);

    uint32_t BlockBytes() const { return m_page_sz_bytes * m_pages_per_blk; }
    uint32_t MainBytesPerBlock() const { return m_mainarea_sz_bytes * m_pages_per_blk; }
    uint32_t MostListedBlocks() const;

    VoicemateLayout m_layout{};
    uint32_t m_lang_cnt = 0;
    std::vector<AddressTable> m_tables;
    std::vector<uint32_t> m_rewritten;  // the logical blocks in the work space
    Bytes m_work_space;                 // each of them five times: the sockets' copies, then the image's
    PerSocket<Found> m_found{};
    SocketPages m_mgmt_page;
    HostBuffer<uint8_t> m_left_out;  // for each logical block, the sockets that have no place for it
    HostBuffer<uint8_t> m_image_page;
};
