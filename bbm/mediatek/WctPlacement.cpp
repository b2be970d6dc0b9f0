#include "bbm/mediatek/WctPlacement.h"

#include <algorithm>
#include <array>

#include "platform/Text.h"

namespace wct {

SocketMap::SocketMap(uint32_t blocks)
    : m_physical(blocks, kNoBlock), m_entry(blocks, kNoBlock), m_assigned(blocks) {}

void SocketMap::Clear() {
    m_physical.Fill(kNoBlock);
    m_entry.Fill(kNoBlock);
    m_assigned.assign(m_assigned.size(), false);
    last_code_block.reset();
    replacements.clear();
    bad_in_region.clear();
}

void SocketMap::Assign(uint32_t logical, uint32_t physical, uint32_t entry) {
    if (logical >= m_assigned.size()) return;  // the layout's checks keep every rule below this
    m_physical[logical] = physical;
    m_entry[logical] = entry;
    m_assigned[logical] = true;
}

namespace {

constexpr uint32_t kFormat1FreeBlocks = 5;  // in front of partition 3
constexpr uint32_t kGroupWords = 8;
constexpr uint32_t kTags = 256;

class Placer {
public:
    Placer(const Layout& layout, const Variant& variant, BadBlockList bad, uint32_t socket, SocketMap& map)
        : m_layout(layout), m_variant(variant), m_bad(bad), m_number(OperatorNumber(socket)), m_map(map) {}

    std::string Place() {
        m_map.Clear();
        return m_layout.fdm5 ? FMD5MapBlocks() : FMD4MapBlocks();
    }

private:
    const Partition& At(uint32_t i) const { return m_layout.partitions[i]; }

    void AssignCode(uint32_t logical, uint32_t physical, uint32_t entry = kNoBlock) {
        m_map.Assign(logical, physical, entry);
        m_map.last_code_block = physical;
    }

    // The skip rule, counted from S0.
    void SkipFromS0(uint32_t first, uint32_t end, uint32_t shift = 0) {
        for (uint32_t b = first; b < end; ++b) AssignCode(b, SkipUp(m_bad, b - m_layout.S0() + shift));
    }

    // FDM 4

    std::string FMD4MapBlocks() {
        m_layout.format == 3 ? SkipFromS0(m_layout.S0(), m_layout.fs_start_l) : PlaceWithReserves();
        if (!m_layout.fs_exist) return {};
        if (m_map.last_code_block > m_layout.fs_start_p) {
            return Format("FS Image start after %d, on DUT%d, currently %d \n", m_layout.fs_start_p, m_number,
                          *m_map.last_code_block);
        }
        return PlaceFdm4FileSystem();
    }

    // Formats 1 and 2: one skip-mapped stretch, then the partitions with a reserve.
    void PlaceWithReserves() {
        const uint32_t n = m_layout.num_code;
        uint32_t k = m_layout.format == 1 ? 4 : 2;
        while (k < n && At(k).max_blocks == 0) ++k;
        k = std::min(k, n);
        const uint32_t end = k < n ? At(k).start : m_layout.fs_start_l;
        const uint32_t shifted_from = m_layout.format == 1 && n > 3 ? At(3).start : kNoBlock;
        SkipFromS0(m_layout.S0(), std::min(end, shifted_from));
        if (shifted_from < end) SkipFromS0(std::max(shifted_from, m_layout.S0()), end, kFormat1FreeBlocks);
        for (uint32_t i = k; i < n; ++i) {
            const Partition& previous = At(i - 1);
            const uint32_t base = previous.max_blocks != 0
                                      ? m_map.Physical(previous.start) + previous.max_blocks
                                      : m_map.Physical(previous.Last()) + 1;
            for (uint32_t j = 0; j < At(i).size; ++j)
                AssignCode(At(i).start + j, SkipUp(m_bad, base + j, base));
        }
    }

    std::string PlaceFdm4FileSystem() {
        mtk::FsPlaces places;
        const auto fault = mtk::PlaceFileSystem(m_bad, m_layout.Fdm4Regions(), m_layout.placement,
                                                mtk::Recount::kOnOtherRegion, places);
        m_map.bad_in_region = places.bad_in_region;
        const uint32_t patterns = m_layout.fs_start_l + m_layout.logical_blocks;
        for (uint32_t r = 0; r < places.pattern.size(); ++r) m_map.Assign(patterns + r, places.pattern[r]);
        for (uint32_t i = 0; i < places.data.size(); ++i)
            m_map.Assign(m_layout.fs_start_l + i, places.data[i]);
        if (!fault) return {};
        switch (fault->kind) {
            case mtk::FsFault::kNoPatternBlock: return OutOfRegion(fault->region, "the pattern block");
            case mtk::FsFault::kPastLastRegion:
                return Format("FS block %u has placement %lld, past the last region's %lld, on DUT%d \n",
                              fault->fs_block, static_cast<long long>(m_layout.placement[fault->fs_block]),
                              static_cast<long long>(places.Total()), m_number);
            case mtk::FsFault::kNoRoomInRegion: return OutOfRegion(fault->region, "a file-system block");
        }
        return {};
    }

    std::string OutOfRegion(uint32_t region, const char* what) const {
        return Format("Region %u has no room for %s, on DUT%d \n", region, what, m_number);
    }

    // FDM 5

    std::string FMD5MapBlocks() {
        const Partition& first = At(0);
        SkipFromS0(first.start, first.start + first.size);
        const auto& table = m_layout.code_table;
        const auto behind = std::ranges::find(table, m_map.Physical(first.Last()));
        if (behind == table.end()) {
            return Format("Block %u of partition 0 is not in the image's code-block table, on DUT%d \n",
                          m_map.Physical(first.Last()), m_number);
        }
        uint32_t t = behind - table.begin() + 1;
        uint32_t counter = first.start + first.size;
        for (uint32_t i = 1; i < m_layout.num_code; ++i) {
            const Partition& previous = At(i - 1);
            if (i >= 2 && previous.max_blocks != 0)
                t = Behind(m_map.Entry(previous.start), previous.max_blocks);
            if (At(3).start == counter) t = Behind(t, 5);
            if (std::string fault = PlaceFromTable(At(i), t); !fault.empty()) return fault;
            const bool rotated = m_variant.rotates && At(i).Has(kRotated);
            if (rotated) Rotate(At(i));
            counter = rotated ? At(i).Last() : At(i).start + At(i).size;
        }
        return m_layout.fs_exist ? PlaceFdm5FileSystem() : std::string();
    }

    // A table index that an image or a setting pushes past every table stays there, rather than
    // coming round to an entry near the start.
    static uint32_t Behind(uint32_t index, uint32_t distance) {
        return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{index} + distance, kNoBlock));
    }

    std::string PlaceFromTable(const Partition& partition, uint32_t& t) {
        const auto& table = m_layout.code_table;
        for (uint32_t b = partition.start; b - partition.start < partition.size; ++b) {
            while (t < table.size() && IsListed(m_bad, table[t])) ++t;
            if (t >= table.size()) {
                return Format(
                    "Image block %u needs entry %u of the code-block table, which has %zu, on DUT%d \n", b, t,
                    table.size(), m_number);
            }
            AssignCode(b, table[t], t);
            ++t;
        }
        return {};
    }

    // Every block takes its successor's place, and the last the first's.
    void Rotate(const Partition& p) {
        if (p.size == 0) return;
        const uint32_t physical = m_map.Physical(p.start);
        const uint32_t entry = m_map.Entry(p.start);
        for (uint32_t b = p.start; b < p.Last(); ++b)
            m_map.Assign(b, m_map.Physical(b + 1), m_map.Entry(b + 1));
        m_map.Assign(p.Last(), physical, entry);
    }

    std::string PlaceFdm5FileSystem() {
        for (uint32_t q = 0; q < m_layout.regions.size(); ++q) {
            if (std::string fault = PlaceRegion(q, m_layout.regions[q]); !fault.empty()) return fault;
        }
        return {};
    }

    static uint32_t BlockOf(uint32_t entry) { return entry >> 8; }
    static uint32_t TagOf(uint32_t entry) { return entry & 0xFF; }

    std::string PlaceRegion(uint32_t q, const Fdm5Region& region) {
        std::array<uint32_t, kTags> cursor{};
        cursor.fill(region.reserve_start);
        for (uint32_t j = 0; j < region.data_blocks; ++j) {
            uint32_t block = BlockOf(region.entries[j]);
            const uint32_t tag = TagOf(region.entries[j]);
            while (IsListed(m_bad, block)) {
                if (std::string fault = Replace(q, region, j, tag, cursor[tag], block); !fault.empty())
                    return fault;
            }
            m_map.Assign(region.table_block + 1 + j, block);
            if (j == 0 && region.on_first_disk && block < m_layout.fs_start_p) {
                return Format("FS Image start after %d, on DUT%d, currently %d \n", m_layout.fs_start_p,
                              m_number, block);
            }
        }
        // Only entries above the reserve cursor, wherever the region's header puts it.
        for (uint32_t k = region.entries.size(); k-- > 0 && k > cursor[0];) {
            const uint32_t entry = region.entries[k];
            if (TagOf(entry) != 0 || IsListed(m_bad, BlockOf(entry))) continue;
            m_map.Assign(region.table_block, BlockOf(entry));
            return {};
        }
        return Format("Found too many bad blocks on DUT%d, Can not allocate FS remap block \n", m_number);
    }

    // The next entry of the group from the reserve cursor on.
    std::string Replace(uint32_t q, const Fdm5Region& region, uint32_t j, uint32_t tag, uint32_t& cursor,
                        uint32_t& block) {
        if (tag >= kGroupWords) {
            return Format(
                "Data block %u of region %u is in group %u; the mapping table keeps %u, on DUT%d \n", j, q,
                tag, kGroupWords, m_number);
        }
        uint32_t k = cursor;
        while (k < region.entries.size() && TagOf(region.entries[k]) != tag) ++k;
        if (k >= region.entries.size()) {
            return Format("No spare block of group %u in region %u, on DUT%d \n", tag, q, m_number);
        }
        if (m_map.replacements.size() == m_bad.size()) {
            return Format("Region %u needs more replacements than there are bad blocks, on DUT%d \n", q,
                          m_number);
        }
        block = BlockOf(region.entries[k]);
        m_map.replacements.push_back({q, j, tag, k / region.groups});
        cursor = k + 1;
        return {};
    }

    const Layout& m_layout;
    const Variant& m_variant;
    BadBlockList m_bad;
    uint32_t m_number;
    SocketMap& m_map;
};

}  // namespace

std::string PlaceSocket(const Layout& layout, const Variant& variant, BadBlockList bad, uint32_t socket,
                        SocketMap& map) {
    return Placer(layout, variant, bad, socket, map).Place();
}

}  // namespace wct
