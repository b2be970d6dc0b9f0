// The two pages that PocketMory gets for each bank. Neither depends on the bus width.
#pragma once

#include <optional>

#include "bbm/ftl/PocketMoryLayout.h"

namespace pocketmory {

// One bank's context record, in a buffer that is not its own. Blocks count from the start of the bank.
class VFLCxt {
public:
    static constexpr uint32_t kBytes = 2012;
    static constexpr uint32_t kRemapEntries = 800;
    static constexpr uint32_t kMostContextBlocks = 8;

    explicit VFLCxt(Bytes record) : m_record(record) {}

    // Answers the first bad block of the device that the record has no room for.
    std::optional<uint32_t> Build(const Layout& layout, uint32_t bank, BadBlockList bad);

    // Which block of the reserved area replaces a bad block. The answer may lie beyond that area.
    std::optional<uint32_t> RemapIndex(uint32_t block) const;
    // Notes which block of its partition the context goes to, and answers that.
    std::optional<uint32_t> ChooseContextBlock();

    // Both take an erased page.
    void WriteContextPage(Bytes page, uint32_t main_bytes) const;
    void WriteStatusPage(Bytes page, uint32_t main_bytes) const;

private:
    void Reset(const Layout& layout, uint32_t bank);
    void CountBadBlock();
    void NoteReservedBlocks(const Layout& layout, uint32_t bank, BadBlockList bad);
    void NoteContextBlocks(const Layout& layout, uint32_t bank, BadBlockList bad);
    std::optional<uint32_t> ListDataBlocks(const Layout& layout, uint32_t bank, BadBlockList bad);

    Bytes m_record;
};

// Raises ERR_ALG_CONFIG for pages that cannot hold a context and its check codes.
void CheckPageSize(uint32_t main_bytes, uint32_t spare_bytes);

}  // namespace pocketmory
