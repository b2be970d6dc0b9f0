// Jobs for the XSR and GBBM schemes, and their sectors written out by hand.
#pragma once

#include "tests/support/Support.h"

namespace test::pcb {

constexpr uint32_t kAmax = 0x70;
constexpr uint32_t kSmd = 0x5F;
constexpr uint32_t kPia = 0x4D;
constexpr uint32_t kAdi = 0xAC;
constexpr uint32_t kGbbm2 = 0x21;
constexpr uint32_t kUpcb = 0x1C;

// By bytes of the main area and bus width.
constexpr Geometry kLarge8{.blocks = 32, .pages_per_block = 3, .max_bad_blocks = 2};
constexpr Geometry kLarge16 = With16Bits(kLarge8);
constexpr Geometry kSmall8{
    .blocks = 32, .pages_per_block = 6, .main_bytes = 512, .spare_bytes = 16, .max_bad_blocks = 2};
constexpr Geometry kWide16{.blocks = 32,
                           .pages_per_block = 6,
                           .main_bytes = 1024,
                           .spare_bytes = 32,
                           .bus_width = 16,
                           .max_bad_blocks = 2};

constexpr const char* kRbaStart = "RBA area: Start block";
constexpr const char* kRbaSize = "RBA area: Number of blocks";
constexpr const char* kUbaStart = "UBA area: Start block";
constexpr const char* kUnlockedStart = "Unlocked area: Start block";
constexpr const char* kBootBlocks = "BootCode SizeBlock";
constexpr const char* kLpcbLocation = "LPCB location in image file";
constexpr const char* kPartitionFormat = "Partition Table Format start size";

// The UBA starts at block 0, its unlocked part at 10 and the RBA at 20. There are two partitions, and
// whatever else the scheme asks for: 4 blocks of boot code, an EPIA sector that begins 44 33 22 11.
Job XsrJob(uint32_t scheme, const Geometry& geometry, const std::vector<Blocks>& bad_blocks = {{}});
void SetPartition(Job& job, uint32_t number, uint32_t id, uint32_t attribute, uint32_t start,
                  uint32_t length);

ByteVector Join(std::initializer_list<ByteVector> pieces);
// The bytes, then 0xFF.
ByteVector Padded(const std::string& hex, size_t size = 512);
ByteVector UnlockedHeader(uint8_t partner);
ByteVector LockedHeader(uint8_t partner);
ByteVector MapSector(const std::string& entries);

}  // namespace test::pcb
