#include "tests/bbm/partition/TableSchemes.h"

#include <numeric>

#include "bbm/ecc/Bch.h"
#include "bbm/ecc/ReedSolomon.h"

namespace test::tables {
namespace {

ByteVector Text(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace

void Put(ByteVector& page, size_t offset, ConstBytes bytes) {
    for (const uint8_t byte : bytes) page.at(offset++) = byte;
}

Blocks BlocksFrom(uint32_t first, uint32_t count) {
    Blocks blocks(count);
    std::iota(blocks.begin(), blocks.end(), first);
    return blocks;
}

Outcome ReadBack(Programmer& programmer, uint32_t detection) {
    programmer.Unload();
    programmer.host.log.clear();
    programmer.host.settings["bad block detection"] = detection;
    return programmer.Run({});
}

void WipeFactoryMarks(Programmer& programmer, uint32_t socket) {
    sim::NandChip& chip = programmer.Chip(socket);
    for (uint32_t block = 0; block < chip.Model().blocks; ++block) {
        if (chip.IsFactoryBad(block)) chip.Erase(block);
    }
}

Job MixedJob(const Geometry& device, const std::vector<MixedPartition>& partitions,
             const std::vector<Blocks>& bad_blocks, uint32_t image_blocks) {
    Job job = SchemeJob(0x9C, device, image_blocks, bad_blocks);
    for (uint32_t n = 0; n < partitions.size(); ++n) {
        const std::string name = "QMP Partition " + std::to_string(n + 1);
        job.settings[name + " Start"] = partitions[n].start;
        job.settings[name + " End"] = partitions[n].end;
        job.settings[name + " Length"] = partitions[n].length;
        job.settings[name + " Attribute"] = partitions[n].attribute;
    }
    return job;
}

ByteVector MixedTablePage(ByteVector page, const char* signature, const char* entries) {
    for (size_t at = 0; at < page.size(); at += 528) {
        Put(page, at, Filled(512));
        Put(page, at + 518, Hex("3F 27 56 F5 29 D8 61 D9 9D 14"));
    }
    Put(page, 0, Hex(entries));
    Put(page, 514, Text(signature));
    if (*entries != '\0') Put(page, 518, ecc::Rs10Ecc(BytesAt(page, 0, 512)));
    if (page.size() > 528) page[1040] = 1;
    return page;
}

ByteVector UbootTablePage(uint32_t chunks, const char* signature, const char* entries) {
    ByteVector page = Filled(chunks * 528);
    Put(page, 0, Hex(entries));
    Put(page, 512, Text(signature));
    page[516] = 1;
    Put(page, 519, ecc::NfcRs9Ecc(BytesAt(page, 0, 519)));
    return page;
}

Job VoicemateJob(uint32_t scheme, const Blocks& data_blocks, const std::vector<Blocks>& bad_blocks,
                 const Geometry& device) {
    Job job = SchemeJob(scheme, device, data_blocks.size(), bad_blocks);
    const ByteVector pattern = std::exchange(job.image, {});
    for (uint32_t n = 0; n < data_blocks.size(); ++n) {
        PageIn(job.image, device, data_blocks[n], device.pages_per_block - 1);
        Put(job.image, data_blocks[n] * device.BlockBytes(),
            BytesAt(pattern, n * device.BlockBytes(), device.BlockBytes()));
    }
    job.settings["Skip Free Pages"] = 1;
    if (scheme == 0x41) job.settings["Voicemate2 - language cnt"] = 4;
    return job;
}

ByteVector BigEndian(const Blocks& words) {
    ByteVector bytes;
    for (const uint32_t word : words) {
        for (const int shift : {24, 16, 8, 0}) bytes.push_back(word >> shift);
    }
    return bytes;
}

ByteVector WithIceraCodes(ByteVector page, uint32_t main_bytes) {
    for (uint32_t fragment = 0; fragment < page.size() / 528; ++fragment) {
        const uint32_t at = main_bytes + 16 * fragment + 8;
        page[at] = page[at + 1] = 0;
        const uint16_t code = ecc::mphalnand_ECCCalculate(BytesAt(page, 528 * fragment, 528));
        page[at] = code;
        page[at + 1] = code >> 8;
    }
    return page;
}

Job PairTableJob(const Geometry& device, const PairTableSettings& settings,
                 const std::vector<Blocks>& bad_blocks) {
    Job job = SchemeJob(0xB7, device, device.ImageBlocks(), bad_blocks);
    job.settings["SPWT:Table Partition Start Block"] = settings.start;
    job.settings["SPWT:Table Partition Block Number"] = settings.length;
    job.settings["SPWT:Data Partition Start Block"] = settings.data_start;
    job.settings["SPWT:Free Block Numer"] = settings.free;
    return job;
}

ByteVector PairFields(const Blocks& values) {
    ByteVector bytes;
    for (const uint32_t value : values) {
        for (const uint32_t byte : {value % 256, value / 256, 0U, 0U}) bytes.push_back(byte);
    }
    return bytes;
}

ByteVector WithBchParity(ByteVector page, const Blocks& sectors) {
    for (const uint32_t sector : sectors) {
        ByteVector covered = BytesAt(page, 512 * sector, 515);
        Put(covered, 512, BytesAt(page, 4096 + 16 * sector, 3));
        Put(page, 4096 + 16 * sector + 3, ecc::Ecc_13B_BCH(covered));
    }
    return page;
}

}  // namespace test::tables
