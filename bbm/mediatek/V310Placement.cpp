#include "bbm/mediatek/V310Placement.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "include/Sockets.h"
#include "platform/Text.h"

namespace v310 {
namespace {

// The next entry from `cursor` on with the tag and a good block; the cursor moves past it.
template <class IsBad>
std::optional<uint32_t> TakeSpare(std::span<const uint32_t> table, uint64_t& cursor, uint32_t tag,
                                  const IsBad& is_bad) {
    while (cursor < table.size()) {
        const uint32_t entry = table[cursor++];
        if (TagOf(entry) == tag && !is_bad(BlockOf(entry))) return BlockOf(entry);
    }
    return std::nullopt;
}

}  // namespace

void SocketLayout::Clear() {
    map.Fill(kNoBlock);
    idx.Fill(kNoBlock);
    boot.clear();
    code.clear();
    brlyt_first = boot_end = boot_last_blk = cbr_blk = code0_last_blk = 0;
}

std::string SocketPlacer::NotEnoughBlocks() const {
    return Format("Not enough blocks on SKT %d \n", OperatorNumber(m_socket));
}

std::string SocketPlacer::OffTheList(uint32_t logical) const {
    return Format("Skt%u: image block %u finds no good block in the block list of %u entries",
                  OperatorNumber(m_socket), logical, static_cast<uint32_t>(m_file.block_list.size()));
}

std::string SocketPlacer::BadBlockOverNum(const tImage& image) const {
    if (image.reserve == 0) return {};
    uint32_t bad = 0;
    for (uint64_t block = image.start; block < image.End(); ++block) bad += IsBad(block) ? 1 : 0;
    return bad > image.reserve ? NotEnoughBlocks() : std::string();
}

std::string SocketPlacer::Assign(uint32_t logical, uint64_t physical, uint64_t position) {
    if (physical >= m_bad.size()) {
        return Format("Skt%u: image block %u needs block %llu, which is past the end of the device",
                      OperatorNumber(m_socket), logical, static_cast<unsigned long long>(physical));
    }
    m_layout.map[logical] = static_cast<uint32_t>(physical);
    m_layout.idx[logical] = static_cast<uint32_t>(position);
    return {};
}

std::string SocketPlacer::PlaceFromList(const tImage& image, uint64_t& cursor) {
    const HostBuffer<uint32_t>& list = m_file.block_list;
    for (uint32_t logical = image.start; logical < image.End(); ++logical) {
        while (cursor < list.size() && IsBad(list[cursor])) ++cursor;
        if (cursor >= list.size()) {
            return OffTheList(logical);
        }
        if (std::string fault = Assign(logical, list[cursor], cursor); !fault.empty()) return fault;
        ++cursor;
    }
    return {};
}

ImageRecord SocketPlacer::BootRecord(const tImage& image, uint64_t first, uint64_t& cursor) const {
    const uint64_t end =
        image.reserve == 0 ? cursor * m_pages_per_blk : first + uint64_t{image.reserve} * m_pages_per_blk;
    const ImageRecord record{static_cast<uint32_t>(first), static_cast<uint32_t>(end),
                             static_cast<uint32_t>(cursor * m_pages_per_blk - 1)};
    cursor = end / m_pages_per_blk;
    return record;
}

std::string SocketPlacer::MakeBootRemapTable() {
    uint64_t cursor = 0;
    for (size_t i = 0; i < m_file.boot.size(); ++i) {
        const tImage& image = m_file.boot[i];
        if (std::string fault = BadBlockOverNum(image); !fault.empty()) return fault;
        uint64_t first = 0;
        if (i == 0) {
            // Consecutive good blocks; the list goes on behind the entry of the last one.
            for (uint32_t logical = image.start; logical < image.End(); ++logical) {
                while (cursor < m_bad.size() && IsBad(cursor)) ++cursor;
                if (std::string fault = Assign(logical, cursor, cursor); !fault.empty()) return fault;
                ++cursor;
            }
            if (image.count > 0) {
                const uint32_t last = m_layout.map[image.End() - 1];
                const auto* found = std::ranges::find(m_file.block_list, last);
                if (found != m_file.block_list.end()) cursor = found - m_file.block_list.begin() + 1;
            }
            first = uint64_t{image.start} * m_pages_per_blk;
        } else {
            const uint64_t start = cursor;
            if (std::string fault = PlaceFromList(image, cursor); !fault.empty()) return fault;
            first = (image.count > 0 ? m_layout.idx[image.start] : start) * uint64_t{m_pages_per_blk};
        }
        m_layout.boot.push_back(BootRecord(image, first, cursor));
    }
    m_layout.brlyt_first = m_layout.boot.size() > 1 ? m_layout.boot[1].first : 0;
    m_layout.boot_end = m_layout.boot.empty() ? 0 : m_layout.boot.back().end;
    return {};
}

// A bad entry is replaced from the positions behind the image's own, as if its logical blocks
// were list positions.
std::string SocketPlacer::PlaceCodeImage0(const tImage& image, uint64_t& cursor) {
    const HostBuffer<uint32_t>& list = m_file.block_list;
    uint64_t replacement = image.End();
    for (uint32_t logical = image.start; logical < image.End(); ++logical, ++cursor) {
        uint64_t position = cursor;
        if (position < list.size() && IsBad(list[position])) {
            while (replacement < list.size() && IsBad(list[replacement])) ++replacement;
            position = replacement++;
        }
        if (position >= list.size()) {
            return OffTheList(logical);
        }
        if (std::string fault = Assign(logical, list[position], cursor); !fault.empty()) return fault;
    }
    return {};
}

// The first logical block takes the last place, every other one the place before its own.
void SocketPlacer::Rotate(const tImage& image) {
    if (image.count < 2) return;
    std::rotate(m_layout.map.begin() + image.start, m_layout.map.begin() + image.End() - 1,
                m_layout.map.begin() + image.End());
    std::rotate(m_layout.idx.begin() + image.start, m_layout.idx.begin() + image.End() - 1,
                m_layout.idx.begin() + image.End());
}

ImageRecord SocketPlacer::CodeRecord(const tImage& image, uint64_t first, uint64_t& cursor) const {
    const uint64_t end = image.reserve == 0 ? cursor * m_pages_per_blk - 1
                                            : first + uint64_t{image.reserve} * m_pages_per_blk - 1;
    const ImageRecord record{static_cast<uint32_t>(first), static_cast<uint32_t>(end),
                             static_cast<uint32_t>(cursor * m_pages_per_blk - 1)};
    cursor = (end + 1) / m_pages_per_blk;
    return record;
}

std::string SocketPlacer::MakeCodeRemapTable() {
    m_layout.boot_last_blk = m_layout.boot_end / m_pages_per_blk - 1;
    m_layout.cbr_blk = m_layout.boot_end / m_pages_per_blk;
    uint64_t cursor = m_layout.cbr_blk;
    for (size_t i = 0; i < m_file.code.size(); ++i) {
        const tImage& image = m_file.code[i];
        if (std::string fault = BadBlockOverNum(image); !fault.empty()) return fault;
        std::string fault = i == 0 ? PlaceCodeImage0(image, cursor) : PlaceFromList(image, cursor);
        if (!fault.empty()) return fault;
        if (image.Has(kRotated)) Rotate(image);
        const uint64_t first =
            i == 0 ? uint64_t{m_layout.cbr_blk} * m_pages_per_blk : uint64_t{m_layout.code.back().end} + 1;
        m_layout.code.push_back(CodeRecord(image, first, cursor));
    }
    if (!m_file.code.empty()) {
        const uint32_t reserve = m_file.code[0].reserve;
        m_layout.code0_last_blk =
            reserve == 0 ? m_layout.code[0].end / m_pages_per_blk : m_layout.cbr_blk + reserve - 1;
    }
    return {};
}

constexpr uint32_t kTagValues = 256;

// One cursor for every tag a table entry can carry, whatever W1 says.
std::string SocketPlacer::PlaceDisk(const FsDisk& disk) {
    const std::span<const uint32_t> table = m_file.TableOf(disk);
    const auto is_bad = [this](uint32_t block) { return IsBad(block); };
    // On the heap: the target's stack frames stay under 2 KiB.
    std::vector<uint64_t> cursors(kTagValues, disk.first_spare);
    for (uint32_t j = 0; j < disk.data_blocks; ++j) {
        const uint32_t entry = table[j];
        std::optional<uint32_t> block = BlockOf(entry);
        if (IsBad(*block)) block = TakeSpare(table, cursors[TagOf(entry)], TagOf(entry), is_bad);
        if (!block) return NotEnoughBlocks();
        if (std::string fault = Assign(disk.DataStart() + j, *block); !fault.empty()) return fault;
    }
    for (uint32_t k = 0; k < disk.header_blocks; ++k) {
        const std::optional<uint32_t> block = TakeSpare(table, cursors[0], 0, is_bad);
        if (!block) return NotEnoughBlocks();
        if (std::string fault = Assign(disk.HeaderStart() + k, *block); !fault.empty()) return fault;
    }
    return {};
}

std::string SocketPlacer::MakeFSRemapTable() {
    for (const FsDisk& disk : m_file.disks) {
        if (std::string fault = PlaceDisk(disk); !fault.empty()) return fault;
    }
    return {};
}

}  // namespace v310
