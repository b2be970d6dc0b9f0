/*
 * Builds the base jobs that the tests bend to their needs, and the sectors they expect to find on
 * the chips. XsrJob lays out the areas for a scheme and adds two partitions where the scheme has
 * them. The sector builders spell out the leading bytes in hex and leave the rest of the 512 bytes
 * erased.
 */
#include "tests/bbm/ftl/XsrSupport.h"

namespace test::pcb {
namespace {

ByteVector Header(const std::string& signature, uint8_t partner) {
    ByteVector sector = Padded(signature + " 01 00 00 00 00 00 00 00 00 00 00 00");
    // Eight signature bytes, 01 and one zero come first, so the partner's block number lands in
    // byte 10. One byte is enough for blocks up to 255.
    sector[10] = partner;
    return sector;
}

}  // namespace

Job XsrJob(uint32_t scheme, const Geometry& geometry, const std::vector<Blocks>& bad_blocks) {
    Job job = SchemeJob(scheme, geometry, std::min(geometry.ImageBlocks(), 32U), bad_blocks);
    // The RBA runs to the end of the device: with 32 blocks it starts at 20 and has 12.
    job.settings.insert({{kUnlockedStart, 10}, {kRbaStart, 20}, {kRbaSize, geometry.blocks - 20}});
    job.settings[scheme == kAdi ? kBootBlocks : kUbaStart] = scheme == kAdi ? 4 : 0;
    if (scheme == kUpcb) job.settings[kLpcbLocation] = 0;
    // These two schemes take the OS area instead of partitions, so the job ends here.
    if (scheme == kGbbm2 || scheme == kUpcb) {
        job.settings.insert({{"OS: Start block", 1}, {"OS: Number of blocks", 2}});
        return job;
    }

    SetPartition(job, 1, 3, 0x22, 0, 10);
    SetPartition(job, 2, 0x01020304, 1, 10, 9);
    if (scheme == kPia || scheme == kAdi) {
        job.settings[kPartitionFormat] = 0;
    } else {
        job.settings.insert({{"NumOfPartEntry", 2}, {"EPIAID", 0x11223344}, {"EPIASize", 0x1F8}});
        job.data_settings = {{"EPIAInf1", Filled(256, 0x31)}, {"EPIAInf2", Hex("32 33")}};
    }
    return job;
}

void SetPartition(Job& job, uint32_t number, uint32_t id, uint32_t attribute, uint32_t start,
                  uint32_t length) {
    const std::string name = "Partition " + std::to_string(number);
    job.settings[name + " ID"] = id;
    job.settings[name + " Attribute"] = attribute;
    job.settings[name + " Start"] = start;
    job.settings[name + " Length"] = length;
}

ByteVector Join(std::initializer_list<ByteVector> pieces) {
    ByteVector whole;
    for (const ByteVector& piece : pieces) whole.insert(whole.end(), piece.begin(), piece.end());
    return whole;
}

ByteVector Padded(const std::string& hex, size_t size) {
    ByteVector bytes = Hex(hex);
    bytes.resize(size, kErased);
    return bytes;
}

ByteVector UnlockedHeader(uint8_t partner) {
    return Header("55 4C 4F 43 4B 50 43 48", partner);
}

ByteVector LockedHeader(uint8_t partner) {
    return Header("4C 4F 43 4B 50 43 48 44", partner);
}

ByteVector MapSector(const std::string& entries) {
    return Padded("FE FC 01 00 " + entries);
}

}  // namespace test::pcb
