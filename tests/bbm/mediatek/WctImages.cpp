/*
 * Builds WCT jobs and works out the pages their chips must hold. WctJob makes the settings and a
 * pattern image; the Put and Set functions then write tables over that pattern through PutWord,
 * which handles the byte order of the bus. Offsets come in two kinds: image offsets count main and
 * spare bytes, while the code table is addressed by main bytes alone. For the expected pages,
 * patch the main data first and then call one of the spare functions, because the codes are taken
 * from the page as it is passed.
 */
#include "tests/bbm/mediatek/WctImages.h"

#include "bbm/ecc/Hamming.h"

namespace test::wct {

Job WctJob(uint32_t scheme, const Geometry& device, uint32_t format, bool fdm5,
           const std::vector<PartitionEntry>& partitions, uint32_t image_blocks,
           const std::vector<Blocks>& bad) {
    Geometry shape = device;
    shape.image_blocks = image_blocks;
    Job job = SchemeJob(scheme, shape, image_blocks, bad);
    // kNoBlock as the start block means no file system; SetFdm4FileSystem overwrites it, so it has
    // to run after this function.
    job.settings.insert({{"FMD Version", fdm5 ? 0x500 : 0x400},
                         {"ECC Version", 1},
                         {"Feature set", format},
                         {"Map Table Offset", 0},
                         {"Max Partitions", static_cast<uint32_t>(partitions.size())},
                         {"FielSystem Start Block", kNoBlock}});
    for (uint32_t i = 0; i < partitions.size(); ++i) {
        const std::string name = "MTK Partition " + std::to_string(i);
        job.settings[name + " Start"] = partitions[i].start;
        job.settings[name + " Size"] = partitions[i].size;
        job.settings[name + " Attribute"] = partitions[i].attribute;
        job.settings[name + " Max Blks"] = partitions[i].max_blocks;
    }
    return job;
}

// An image offset with spares included. With 4 pages of 2048 + 64 bytes, page 1 of block 21 starts
// at 21 * 8448 + 2112 = 179520.
uint64_t BlockOffset(const Job& job, uint32_t block, uint32_t page) {
    const Geometry shape = job.device->Shape();
    return block * shape.BlockBytes() + uint64_t{page} * shape.PageBytes();
}

void PutWord(Job& job, uint64_t offset, uint32_t value) {
    const bool pairs = job.device->Shape().bus_width == 16;
    // A word behind the end lengthens the image, with erased bytes in the gap.
    if (job.image.size() < offset + 4) job.image.resize(offset + 4, kErased);
    // On a 16-bit device the byte meant for offset 0 goes to 1 and the one for 1 to 0. Offsets
    // must be even there, so that the exchanged bytes stay within the four that the resize covers.
    for (uint32_t i = 0; i < 4; ++i) job.image.at(pairs ? (offset + i) ^ 1 : offset + i) = value >> 8 * i;
}

void SetFdm4FileSystem(Job& job, uint32_t start_l, uint32_t start_p, uint32_t blocks_p, uint64_t table,
                       const std::vector<uint32_t>& placement) {
    job.settings["FielSystem Start Block"] = start_l;
    job.settings["FielSystem Start Physical Block"] = start_p;
    job.settings["FileSystem Physical number of Blocks"] = blocks_p;
    job.settings["Map Table Offset"] = table;
    // The count comes first and value i follows at table + 4 + 4 * i. These are plain image
    // offsets that skip no spare area, so the list must fit into the main part of its page.
    PutWord(job, table, placement.size());
    for (uint32_t i = 0; i < placement.size(); ++i) PutWord(job, table + 4 + 4 * i, placement[i]);
}

void PutFdm5Region(Job& job, uint32_t block, const Fdm5Region& region) {
    const uint64_t at = BlockOffset(job, block);
    // Eight words at bytes 0 to 31. The entry count is taken from the list, so a test that wants a
    // mismatch overwrites a word afterwards.
    const std::vector<uint32_t> header{region.blocks_before,
                                       region.groups,
                                       static_cast<uint32_t>(region.entries.size()),
                                       region.data_blocks,
                                       0,
                                       region.reserve_start,
                                       0,
                                       region.table_bytes};
    for (uint32_t w = 0; w < header.size(); ++w) PutWord(job, at + 4 * w, header[w]);
    // Entries start at byte 48; bytes 32 to 47 keep the pattern.
    for (uint32_t k = 0; k < region.entries.size(); ++k) PutWord(job, at + 48 + 4 * k, region.entries[k]);
}

void PutCodeTable(Job& job, uint32_t main_offset, const std::vector<uint32_t>& entries) {
    const Geometry shape = job.device->Shape();
    job.settings["Map Table Offset"] = main_offset;
    for (uint32_t i = 0; i < entries.size(); ++i) {
        // Counts main bytes only. The word at `main_offset` itself is not written.
        const uint64_t o = main_offset + 4 + 4 * i;
        // Adds one spare area for each full page in front: entry 511 of a table at 0 has o = 2048
        // and lands at 2048 + 64 = 2112.
        PutWord(job, o + o / shape.main_bytes * shape.spare_bytes, entries[i]);
    }
}

ByteVector Expect::Image(uint32_t block, uint32_t page) const {
    // Exchanging pairs twice gives back the start, so Stored also turns an image page into 8-bit
    // order.
    return Stored(ImagePage(programmer, block, page));
}

namespace {

ByteVector Version1Spare(ConstBytes main, ByteVector spare) {
    const bool large = main.size() == 2048;
    for (uint32_t i = 0; i < (large ? 4U : 1U); ++i) {
        // A large page has its four codes at 44, 48, 52 and 56, a small page its single code at 8.
        const auto code = ecc::GetECCVal(main.subspan(512 * i, 512));
        std::copy(code.begin(), code.end(), spare.begin() + (large ? 44 + 4 * i : 8));
    }
    uint32_t sum = 0;
    // Adds up the little-endian 16-bit words except the last, which takes the sum modulo 65536.
    // The codes must be in place before this, since they are part of the sum.
    for (size_t w = 0; w + 1 < spare.size() / 2; ++w) sum += spare[2 * w] | spare[2 * w + 1] << 8;
    spare[spare.size() - 2] = sum;
    spare[spare.size() - 1] = sum >> 8;
    return spare;
}

void PutVersion2Codes(ConstBytes sector, Bytes chunk, bool pattern) {
    // Each half of the 512-byte sector has a code of its own, at chunk bytes 8 and 11.
    const auto first = ecc::make_ecc_256_ECC2(sector.first(256));
    const auto second = ecc::make_ecc_256_ECC2(sector.last(256));
    std::copy(first.begin(), first.end(), chunk.begin() + 8);
    std::copy(second.begin(), second.end(), chunk.begin() + 11);
    if (!pattern) return;
    // Pattern pages also protect the chunk's first 8 bytes, which the two codes above do not
    // touch.
    const auto eight = ecc::make_ecc_8_ECC2(chunk.first(8));
    std::copy(eight.begin(), eight.end(), chunk.begin() + 14);
}

}  // namespace

ByteVector Expect::WithSpare(ByteVector page, bool v2) const {
    const uint32_t main_bytes = programmer.Shape().main_bytes;
    const ConstBytes main = ConstBytes(page).first(main_bytes);
    ByteVector spare(page.begin() + main_bytes, page.end());
    if (v2) {
        // The subspan writes straight into `spare`, one 16-byte chunk for each sector.
        for (uint32_t i = 0; i < (main_bytes == 2048 ? 4U : 1U); ++i)
            PutVersion2Codes(main.subspan(512 * i, 512), Bytes(spare).subspan(16 * i, 16), false);
    } else {
        spare = Version1Spare(main, spare);
    }
    return Patched(page, main_bytes, spare);
}

ByteVector Expect::WithPatternSpare(ByteVector page, bool v2, std::optional<uint32_t> value) const {
    const uint32_t main_bytes = programmer.Shape().main_bytes;
    const bool large = main_bytes == 2048;
    const ConstBytes main = ConstBytes(page).first(main_bytes);
    ByteVector spare(page.begin() + main_bytes, page.end());
    for (uint32_t i = 0; i < (large ? 4U : 1U); ++i) {
        const ConstBytes sector = main.subspan(512 * i, 512);
        if (v2) {
            PutVersion2Codes(sector, Bytes(spare).subspan(large ? 16 * i : 0, 16), true);
        } else {
            const auto code = ecc::GetECCVal(sector);
            // Not the places of Version1Spare: here the codes sit at 8, 24, 40 and 56, or at 0 on
            // a small page, and no sum is added.
            std::copy(code.begin(), code.end(), spare.begin() + (large ? 8 + 16 * i : 0));
        }
    }
    // Bytes 4 to 7 on a large page, just before the first code. Version 2 ignores the value.
    if (value && !v2) spare = Patched(spare, large ? 4 : 12, Le32s({*value}));
    return Patched(page, main_bytes, spare);
}

ByteVector Patched(ByteVector bytes, size_t offset, ConstBytes patch) {
    // at() throws when the patch runs past the end, so a wrong offset cannot lengthen the page
    // unnoticed.
    for (const uint8_t byte : patch) bytes.at(offset++) = byte;
    return bytes;
}

ByteVector Le32s(const std::vector<uint32_t>& words) {
    ByteVector bytes;
    for (const uint32_t word : words) {
        for (uint32_t i = 0; i < 4; ++i) bytes.push_back(word >> 8 * i);
    }
    return bytes;
}

ByteVector Le16s(const std::vector<uint32_t>& words) {
    ByteVector bytes;
    for (const uint32_t word : words) {
        // Keeps the low 16 bits of each value.
        bytes.push_back(word);
        bytes.push_back(word >> 8);
    }
    return bytes;
}

}  // namespace test::wct
