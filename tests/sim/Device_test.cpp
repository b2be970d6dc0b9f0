// The parts that tests make up: their dies must cover the device exactly, as a real part's do.
#include "tests/support/Support.h"

namespace test {
namespace {

// Four dies of four blocks, on chip enables of their own; the die count goes into the record.
TEST(Device, SplitsIntoDiesThatShareTheBlocksExactly) {
    sim::Device device(kLargePages);
    device.SplitIntoDies(4);
    EXPECT_EQ(device.parms.AlgFlags >> kDieCountShift & 0xF, 3U);
    const sim::ChipModel chip = device.Chip();
    ASSERT_EQ(chip.dies.size(), 4U);
    for (uint32_t die = 0; die < 4; ++die) {
        EXPECT_EQ(chip.dies[die].first_block, 4 * die);
        EXPECT_EQ(chip.dies[die].blocks, 4U);
        EXPECT_EQ(chip.dies[die].chip_enable, 0xB4 + die);
    }
}

// None may reach past the device's end or leave blocks without a die, and a device is split once.
TEST(Device, RefusesASplitThatDoesNotShareTheBlocks) {
    for (const uint32_t count : {0U, 3U, 8U, 16U, 32U}) {
        sim::Device device(kLargePages);
        EXPECT_THROW(device.SplitIntoDies(count), std::invalid_argument) << count;
    }
    sim::Device device(kLargePages);
    device.SplitIntoDies(2);
    EXPECT_THROW(device.SplitIntoDies(2), std::logic_error);
    EXPECT_EQ(device.Chip().dies.size(), 2U);

    device.params.DevBlocks = 8;
    EXPECT_THROW(device.Chip(), std::logic_error) << "the second die now lies past the end";
}

}  // namespace
}  // namespace test
