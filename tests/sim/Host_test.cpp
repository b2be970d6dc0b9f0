// What the simulated host and OS give the module, and what they want back.
#include "tests/support/Support.h"

namespace test {
namespace {

constexpr uint32_t kSkip = 0x01;

// The lists hold one entry for each of the device's 16 blocks. A block past them was never the
// host's to offer, so it is not selected, and setting it changes nothing.
TEST(Host, ABlockPastTheEndOfTheSelectionListIsNotSelected) {
    Programmer programmer(SchemeJob(kSkip, kLargePages, 1));
    sim::Host& host = programmer.host;
    for (const BLOCK_SEL_E list : {BLOCK_SEL_ERASE, BLOCK_SEL_PROG}) {
        EXPECT_TRUE(host.BlockSelGet(list, 15)) << list;
        for (const uint64_t past : {16ULL, 17ULL, 64ULL, 1ULL << 40}) {
            host.BlockSelSet(list, past, true);
            EXPECT_FALSE(host.BlockSelGet(list, past)) << list << ", block " << past;
            EXPECT_FALSE(host.WasSelectedWhenAsked(list, past)) << list << ", block " << past;
        }
        host.BlockSelSet(list, 15, false);
        EXPECT_FALSE(host.BlockSelGet(list, 15)) << list;
    }
}

// The host's heap hands out at most 256 MiB at a time; a larger request is answered with null, as
// the module must be ready for, and still counts as asked.
TEST(Host, MemoryComesInBlocksOfAtMost256MiB) {
    Programmer programmer({});
    sim::Host& host = programmer.host;
    constexpr uint32_t kLargest = 256U << 20;
    EXPECT_EQ(host.MemAlloc(kLargest + 1), nullptr);
    EXPECT_EQ(host.MemAlloc(~0U), nullptr);
    void* largest = host.MemAlloc(kLargest);
    ASSERT_NE(largest, nullptr);
    static_cast<uint8_t*>(largest)[kLargest - 1] = 0;
    EXPECT_EQ(host.allocations, 3U);
    EXPECT_EQ(host.LiveAllocations(), 1U);
    host.MemFree(largest);
    EXPECT_EQ(host.LiveAllocations(), 0U);
}

// Whatever is still allocated once the module is gone is lost on a real programmer, one job after
// another: a signal buffer in the OS, a block of the host's memory. Every test's programmer checks
// this when it unloads; here the test itself keeps one of each back.
TEST(Unload, ASignalBufferOrHostMemoryLeftAllocatedIsAFault) {
    Programmer programmer(SchemeJob(kSkip, kLargePages, 1));
    ASSERT_TRUE(AllPass(programmer.Run()));
    os::Signal* signal = os::alloc(sizeof(os::Signal), 99);
    void* memory = programmer.host.MemAlloc(16);
    {
        const ProtocolFaultsExpected expected;
        programmer.Unload();
        EXPECT_EQ(expected.faults,
                  (std::vector<std::string>{"os: signal buffers left allocated after the unload: 1",
                                            "host: memory blocks left allocated after the unload: 1"}));
    }
    os::free_buf(signal);
    programmer.host.MemFree(memory);
    const ProtocolFaultsExpected expected;
    programmer.Unload();
    EXPECT_TRUE(expected.faults.empty());
}

}  // namespace
}  // namespace test
