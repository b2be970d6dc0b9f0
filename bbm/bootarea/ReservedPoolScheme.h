// What the schemes with a relocation table in block 0 share. A good block keeps its number; a bad one
// is replaced from a pool of reserved blocks, and a socket may have as many as the pool has blocks.
//
// It is always the top of the device that leaves the program list, wherever the settings put the
// pool. A pool further down therefore overlaps the image, which must be blank where a socket uses it.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"

class ReservedPoolScheme : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    SocketBlocks BlockNumTranslate(uint32_t logical) override { return BlockNumTranslate(logical, 0); }
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override;
    bool BadBlocksReadNotify() override;

    // `start` has no effect.
    virtual SocketBlocks BlockNumTranslate(uint32_t logical, uint32_t start);

protected:
    // Stores each replacement in the `info` of the socket's list. Answers like ReportSocket.
    virtual bool AssignReplacements(uint32_t socket) = 0;
    // False for a bad block that the table lists without its replacement.
    virtual bool IsReplaced(const BadBlkTable& /*entry*/) const { return true; }
    virtual uint32_t Relocate(BadBlockList entries, uint32_t logical) const {
        return ReplacementOf(entries, logical);
    }
    // What a page of block 0 receives.
    virtual PageData TableBlockPage(uint32_t page, ConstBytes image) = 0;

    // For Initialize.
    static uint32_t NeededSetting(const char* name);
    void ReadPoolSize(const char* name);
    // The pool lies below m_reserved_next, which `name` gives; both ends must lie on the device.
    void ReadNextBlock(const char* name);
    void DeselectTopAndTakePages();

    // What the socket's table lists: nothing if it has more bad blocks than the pool can replace.
    BadBlockList Entries(uint32_t socket) const;

    uint32_t m_reserved_blocks = 0;
    uint32_t m_reserved_next = m_dev_blocks;  // the block just above the pool
    SocketPages m_table_page;

private:
    bool ServeSocket(uint32_t socket);
    bool RefuseUnusableReplacement(uint32_t socket);
    bool HasNoPlace(uint32_t socket, uint32_t logical) const;
};
