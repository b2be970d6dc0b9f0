#include "bbm/mediatek/WctLayout.h"

#include <algorithm>
#include <string>

#include "bbm/Fields.h"
#include "bbm/HostServices.h"
#include "platform/Host.h"
#include "platform/Text.h"

namespace wct {
namespace {

constexpr uint32_t kFdm5Version = 0x500;
constexpr uint32_t kNoFileSystem = 0xFFFFFFFF;
constexpr uint32_t kRegionHeaderBytes = 48;
constexpr uint32_t kGroupWordBytes = 16;  // behind a mapping table: one u16 for each of 8 groups

// Region header words.
constexpr Le32 kBlocksBefore{0};
constexpr Le32 kGroupNum{4};
constexpr Le32 kPhysicalBlkNum{8};
constexpr Le32 kDataBlknum{12};
constexpr Le32 kRvdBlkStartAddr{20};
constexpr Le32 kMappingTableSize{28};

// A missing setting is raised at the line that asks for it.
uint32_t Required(const char* name, ErrorSite site = {__builtin_LINE(), __builtin_FILE()}) {
    return RequiredSetting(name, site);
}

uint32_t PartitionSetting(uint32_t index, const char* field,
                          ErrorSite site = {__builtin_LINE(), __builtin_FILE()}) {
    const std::string name = Format("MTK Partition %u %s", index, field);
    return RequiredSetting(name.c_str(), site);
}

class ImageReader {
public:
    explicit ImageReader(const Geometry& geometry) : m_geometry(geometry) {}

    // In the 8-bit order: a 16-bit device's image has the two bytes of every word exchanged.
    std::vector<uint8_t> Read(uint64_t offset, uint32_t length) const {
        std::vector<uint8_t> bytes(length);
        ReadImage(offset, bytes, {__LINE__, __FILE__});
        if (m_geometry.word_bytes == 2) SwapPairs(bytes);
        return bytes;
    }

    uint32_t Word(uint64_t offset) const { return Le32{0}.Get(Read(offset, 4)); }

    std::vector<uint32_t> Words(uint64_t offset, uint32_t count) const {
        const std::vector<uint8_t> bytes = Read(offset, 4 * count);
        std::vector<uint32_t> words(count);
        for (uint32_t i = 0; i < count; ++i) words[i] = Le32{0}.At(i).Get(bytes);
        return words;
    }

    // Words at main-data offsets: every page before them adds its spare bytes. It stops where the
    // image ends.
    std::vector<uint32_t> MainDataWords(uint64_t main_offset, uint32_t most) const {
        std::vector<uint32_t> words;
        for (uint64_t o = main_offset; words.size() < most; o += 4) {
            std::array<uint8_t, 4> bytes{};
            if (!TryReadImage(o + o / m_geometry.main_bytes * m_geometry.spare_bytes, bytes)) break;
            if (m_geometry.word_bytes == 2) SwapPairs(bytes);
            words.push_back(Le32{0}.Get(bytes));
        }
        return words;
    }

private:
    const Geometry& m_geometry;
};

class LayoutReader {
public:
    LayoutReader(const Geometry& geometry, const Variant& variant)
        : m_geometry(geometry), m_variant(variant), m_image(geometry) {}

    Layout Read() {
        CheckPages();
        ReadVersions();
        if (m_layout.format == 1) {
            ReadExHeaderSettings();
        } else {
            ReadFileSystemSettings();
        }
        ReadPartitions();
        CheckPartitions();
        CheckFormat();
        if (m_layout.fs_exist) m_layout.fdm5 ? MakeFSData() : ReadFdm4FileSystem();
        if (m_layout.fdm5) ReadCodeTable();
        CheckImageHoldsLayout();
        if (m_layout.format == 1) {
            CheckImageOrder();
            GetExtBlkData();
        }
        return m_layout;
    }

private:
    // Every page that the scheme rebuilds needs a boot record, a space page and the spare codes.
    void CheckPages() const {
        const uint32_t spare_needed = m_geometry.IsLarge() ? 64 : 16;
        if (m_geometry.main_bytes < kSectorBytes || m_geometry.spare_bytes < spare_needed) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "Pages of %u + %u bytes are too small: this scheme needs at least %u + %u",
                  m_geometry.main_bytes, m_geometry.spare_bytes, kSectorBytes, spare_needed);
        }
    }

    void ReadVersions() {
        m_layout.fdm5 = Required("FMD Version") == kFdm5Version;
        m_layout.spare_v2 = Required("ECC Version") == 2;
        m_layout.format = Required("Feature set") & 3;
        m_layout.map_table_offset = Required("Map Table Offset");
    }

    void ReadExHeaderSettings() {
        const uint32_t blocks = Required("Ex-Header Block");
        ExHeader& ex = m_layout.ex_header.emplace();
        ex.block0 = blocks & 0xFFFF;
        ex.block1 = blocks >> 16;
        ex.addr = Required("Ex-Header Addr");
        m_layout.fs_start_l = m_geometry.dev_blocks;
        const uint64_t block_main = uint64_t{m_geometry.main_bytes} * m_geometry.pages_per_blk;
        if (ex.addr + uint64_t{kExRecordBytes} > block_main) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "\"Ex-Header Addr\" %u: the %u-byte record must end within the %llu main bytes of a block",
                  ex.addr, kExRecordBytes, static_cast<unsigned long long>(block_main));
        }
    }

    void ReadFileSystemSettings() {
        m_layout.fs_start_l = Required("FielSystem Start Block");
        if (m_layout.fs_start_l == kNoFileSystem) {
            m_layout.fs_start_l = m_geometry.dev_blocks;
            return;
        }
        if (m_layout.fs_start_l > m_geometry.dev_blocks) {
            Raise(ERR_ALG_CONFIG, __LINE__, "\"FielSystem Start Block\" %u lies past the device's %u blocks",
                  m_layout.fs_start_l, m_geometry.dev_blocks);
        }
        m_layout.fs_exist = true;
        m_layout.logical_blocks = m_image.Word(m_layout.map_table_offset);
        m_layout.fs_start_p = Required("FielSystem Start Physical Block");
        m_layout.fs_blocks_p = Required("FileSystem Physical number of Blocks");
        m_layout.region_count = m_layout.fs_blocks_p / mtk::kRegionBlocks;
    }

    void ReadPartitions() {
        const uint32_t n = Required("Max Partitions");
        if (n == 0) Raise(ERR_ALG_CONFIG, __LINE__, "Image Error: Number of Partitions set to 0.");
        if (n > kMostPartitions) {
            Raise(ERR_ALG_CONFIG, __LINE__, "Image Error: %u partitions, at most %u fit", n, kMostPartitions);
        }
        m_layout.num_partitions = m_layout.num_code = n;
        bool code = true;
        for (uint32_t i = 0; i < n; ++i) {
            Partition& p = m_layout.partitions[i];
            p.start = PartitionSetting(i, "Start");
            p.size = PartitionSetting(i, "Size");
            p.attribute = PartitionSetting(i, "Attribute");
            p.max_blocks = PartitionSetting(i, "Max Blks");
            if (p.start > m_geometry.dev_blocks && p.start != kNoBlock) {
                Raise(ERR_ALG_CONFIG, __LINE__, "Partition Address exceeds device size.");
            }
            if (m_layout.format == 1 && code && p.Has(kFileSystem)) {
                code = false;
                m_layout.num_code = i;
                m_layout.fs_exist = true;
            }
        }
    }

    void CheckPartitions() const {
        if (m_layout.num_code == 0) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "Partition 0 is a file-system partition; the image needs a code partition first");
        }
        for (uint32_t i = 0; i < m_layout.num_code; ++i) {
            const Partition& p = m_layout.partitions[i];
            if (p.start == kNoBlock)
                Raise(ERR_ALG_CONFIG, __LINE__, "Code partition %u has no start block", i);
            if (p.End() > m_geometry.dev_blocks) {
                Raise(ERR_ALG_CONFIG, __LINE__,
                      "Code partition %u (%u blocks from %u) runs past the device's %u blocks", i, p.size,
                      p.start, m_geometry.dev_blocks);
            }
        }
    }

    // The code partitions and an FDM 4 file system with its pattern blocks are programmed from the
    // image. An image that ends before them would fail only once the chips had been erased.
    void CheckImageHoldsLayout() const {
        const Layout& l = m_layout;
        const uint32_t have = m_geometry.img_blocks;
        uint32_t first_missing = kNoBlock;
        const auto take = [&](uint32_t start, uint32_t end) {
            if (end > std::max(start, have)) first_missing = std::min(first_missing, std::max(start, have));
        };
        for (uint32_t i = 0; i < l.num_code; ++i) take(l.partitions[i].start, l.partitions[i].End());
        if (l.fs_exist && !l.fdm5) take(l.fs_start_l, l.FsEnd());
        if (first_missing != kNoBlock)
            RaiseOutsideLayout({__LINE__, __FILE__}, first_missing, 0, have, m_geometry.pages_per_blk);
    }

    void CheckFormat() const {
        if (m_layout.fdm5) return;
        if (m_layout.format == 0) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "\"Feature set\" format 0 maps no code block; FDM 4 images need format 1, 2 or 3");
        }
        if (m_layout.format == 1 && m_layout.fs_exist) {
            Raise(ERR_ALG_CONFIG, __LINE__, "Format 1 file systems need FDM 5 (\"FMD Version\" 0x500)");
        }
    }

    void ReadFdm4FileSystem() {
        Layout& l = m_layout;
        if (l.logical_blocks > uint64_t{mtk::kRegionRoom} * l.region_count) {
            Raise(ERR_ALG_CONFIG, __LINE__, "The image has %u file-system blocks; %u regions hold at most %u",
                  l.logical_blocks, l.region_count, mtk::kRegionRoom * l.region_count);
        }
        if (uint64_t{l.fs_start_p} + l.fs_blocks_p > m_geometry.dev_blocks) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "The file system's %u blocks from block %u run past the device's %u blocks", l.fs_blocks_p,
                  l.fs_start_p, m_geometry.dev_blocks);
        }
        if (l.FsEnd() > m_geometry.dev_blocks || l.FsEnd() < l.fs_start_l) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "The file system's %u blocks and %u pattern blocks from image block %u run past the "
                  "device's %u blocks",
                  l.logical_blocks, l.region_count, l.fs_start_l, m_geometry.dev_blocks);
        }
        if (l.map_table_offset < m_geometry.PageBytes()) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "\"Map Table Offset\" %u leaves no room for the pattern page before it",
                  l.map_table_offset);
        }
        // The pattern page is the image's page in front of the table, in the image's byte order.
        l.pattern_page.resize(m_geometry.PageBytes());
        ReadImage(l.map_table_offset - m_geometry.PageBytes(), l.pattern_page, {__LINE__, __FILE__});
        l.placement = m_image.Words(uint64_t{l.map_table_offset} + 4, l.logical_blocks);
    }

    void MakeFSData() {
        Layout& l = m_layout;
        if (l.format == 1) {
            l.fs_start_l = l.partitions[l.num_code].start;
            for (uint32_t i = l.num_code; i < l.num_partitions; ++i)
                ReadDisk(l.partitions[i].start, l.partitions[i].size, i == l.num_code);
        } else {
            ReadDisk(l.fs_start_l, l.logical_blocks, true);
        }
        l.region_count = l.regions.size();
    }

    // A disk's regions follow each other from its start.
    void ReadDisk(uint32_t start, uint32_t size, bool first_disk) {
        for (uint64_t offset = 0; offset < size;) {
            if (m_layout.regions.size() == kMostFdm5Regions) {
                Raise(ERR_ALG_CONFIG, __LINE__, "The file system has more than %u regions", kMostFdm5Regions);
            }
            const Fdm5Region& region = ReadRegion(start + offset, first_disk);
            offset += region.End() - region.first;
        }
    }

    const Fdm5Region& ReadRegion(uint64_t first, bool first_disk) {
        const uint32_t index = m_layout.regions.size();
        if (first >= m_geometry.dev_blocks) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "File-system region %u starts at image block %llu, past the device's %u blocks", index,
                  static_cast<unsigned long long>(first), m_geometry.dev_blocks);
        }
        const std::vector<uint8_t> header = m_image.Read(first * m_geometry.BlockBytes(), kRegionHeaderBytes);
        Fdm5Region region{.first = static_cast<uint32_t>(first),
                          .groups = kGroupNum.Get(header),
                          .data_blocks = kDataBlknum.Get(header),
                          .reserve_start = kRvdBlkStartAddr.Get(header),
                          .table_bytes = kMappingTableSize.Get(header),
                          .on_first_disk = first_disk,
                          .entries = {}};
        const uint32_t entries = kPhysicalBlkNum.Get(header);
        const uint64_t end = first + kBlocksBefore.Get(header) + 1 + region.data_blocks;
        CheckRegion(index, region, entries, end);
        region.table_block = end - 1 - region.data_blocks;
        region.entries = m_image.Words(first * m_geometry.BlockBytes() + kRegionHeaderBytes, entries);
        return m_layout.regions.emplace_back(std::move(region));
    }

    void CheckRegion(uint32_t index, const Fdm5Region& region, uint32_t entries, uint64_t end) const {
        if (region.groups == 0)
            Raise(ERR_ALG_CONFIG, __LINE__, "File-system region %u has no groups (GroupNum 0)", index);
        if (region.data_blocks > entries) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "File-system region %u has %u data blocks but only %u table entries", index,
                  region.data_blocks, entries);
        }
        if (end > m_geometry.dev_blocks) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "File-system region %u ends at image block %llu, past the device's %u blocks", index,
                  static_cast<unsigned long long>(end - 1), m_geometry.dev_blocks);
        }
        if (kRegionHeaderBytes + 4 * uint64_t{entries} > m_geometry.BlockBytes()) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "File-system region %u lists %u blocks; one image block holds at most %llu", index, entries,
                  static_cast<unsigned long long>((m_geometry.BlockBytes() - kRegionHeaderBytes) / 4));
        }
        const uint64_t block_main = uint64_t{m_geometry.main_bytes} * m_geometry.pages_per_blk;
        const uint64_t table_needs = 2 * uint64_t{region.data_blocks} + kGroupWordBytes;
        if (region.table_bytes < table_needs || region.table_bytes > block_main) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "File-system region %u: a mapping table of %u bytes must hold %llu and fit %llu", index,
                  region.table_bytes, static_cast<unsigned long long>(table_needs),
                  static_cast<unsigned long long>(block_main));
        }
    }

    void ReadCodeTable() {
        m_layout.code_table =
            m_image.MainDataWords(uint64_t{m_layout.map_table_offset} + 4, m_geometry.dev_blocks);
    }

    // The B-image, and a U-image, go last among the code partitions.
    void CheckImageOrder() {
        const bool last_is_b = m_variant.b_image && m_layout.LastCode().Has(kBImage);
        for (uint32_t i = 0; i + 1 < m_layout.num_code; ++i) {
            const Partition& p = m_layout.partitions[i];
            if (m_variant.b_image && p.Has(kBImage)) {
                Raise(ERR_ALG_CONFIG, __LINE__, "B-Image is not the last code image");
            }
            if (!p.Has(kUImage)) continue;
            if (!last_is_b) Raise(ERR_ALG_CONFIG, __LINE__, "U-Image is not the last code image");
            m_layout.uimage = i;
        }
    }

    void GetExtBlkData() {
        ExHeader& ex = *m_layout.ex_header;
        if (ex.block0 >= m_geometry.img_blocks) {
            Raise(ERR_ALG_CONFIG, __LINE__, "\"Ex-Header Block\" %u lies past the image's %u blocks",
                  ex.block0, m_geometry.img_blocks);
        }
        const uint32_t page = ex.addr / m_geometry.main_bytes;
        const uint32_t offset = ex.addr % m_geometry.main_bytes;
        const uint32_t here = std::min(kExRecordBytes, m_geometry.main_bytes - offset);
        const uint64_t at = ex.block0 * m_geometry.BlockBytes() + page * m_geometry.PageBytes() + offset;
        std::vector<uint8_t> record(kExRecordBytes);
        ReadImage(at, Slice(record, 0, here), {__LINE__, __FILE__});
        if (here < kExRecordBytes) {
            ReadImage(at + here + m_geometry.spare_bytes, Slice(record, here, kExRecordBytes - here),
                      {__LINE__, __FILE__});
        }
        if (m_geometry.word_bytes == 2) SwapPairs(record);
        std::ranges::copy(record, ex.record.begin());

        ex.boot_page.resize(m_geometry.main_bytes);
        ReadImage(uint64_t{m_layout.S0()} * m_geometry.BlockBytes(), ex.boot_page, {__LINE__, __FILE__});
        if (m_geometry.word_bytes == 2) SwapPairs(ex.boot_page);
    }

    const Geometry& m_geometry;
    const Variant& m_variant;
    ImageReader m_image;
    Layout m_layout;
};

}  // namespace

uint32_t Layout::FsEnd() const {
    if (!fs_exist) return 0;
    if (!fdm5) return fs_start_l + logical_blocks + region_count;
    uint32_t end = 0;
    for (const Fdm5Region& region : regions) end = std::max(end, region.End());
    return end;
}

Layout ReadLayout(const Geometry& geometry, const Variant& variant) {
    return LayoutReader(geometry, variant).Read();
}

}  // namespace wct
