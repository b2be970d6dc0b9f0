// FlashFX Pro 3.3. Every block keeps its number, and a bad one is replaced from the top of the device
// down. The two highest good blocks are the header blocks: the lower gets the "dBBM5.00" map, laid over
// the image's last block but one, and the upper is only named in it.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"

class BBMgrDatalight_v33 : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgrDatalight_v33() override;

    void Initialize() override;
    SocketBlocks BlockNumTranslate(uint32_t logical) override;
    uint32_t NumBlocksProgGet() override { return m_img_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override;
    bool BadBlocksReadNotify() override;

    // Builds the map of every socket.
    virtual void BMPBufferGenerate();

protected:
    // Gets each socket's map page as it is about to go to the device, with the image's spare area.
    virtual void FinishMapPage(Bytes /*page*/) {}

private:
    uint32_t MapBlock() const { return m_img_blocks - 2; }
    uint32_t ReserveStart() const { return m_dev_blocks - m_blk_bad_max; }
    uint32_t NumMapPages() const { return m_map_extra_bytes / m_mainarea_sz_bytes + 1; }
    uint32_t PhysicalBlock(uint32_t socket, uint32_t logical) const;

    void CheckGeometry() const;
    void LeaveOutReserve() const;
    bool FindHeaderBlocks(uint32_t socket);
    bool AssignReplacements(uint32_t socket);
    void WriteHeader(Bytes map, uint32_t socket) const;
    void WriteTable(Bytes map, uint32_t socket) const;

    uint32_t m_map_extra_bytes = 0;  // the length of the map
    SocketPages m_map_buf;           // main areas only
    SocketPages m_page_buf;
    uint32_t m_ReservedAreaBlocks = 0;
    uint32_t m_serial_number = 0;
    SocketBlocks m_HeaderPhyBlock = OnAllSockets(m_dev_blocks - 2);
    SocketBlocks m_HeaderPhyBlockNext = OnAllSockets(m_dev_blocks - 1);
};
