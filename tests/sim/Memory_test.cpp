// The memory a job needs, and what the simulator does when it has less.
#include <limits>
#include <memory>
#include <new>

#include "tests/support/AddressSpace.h"
#include "tests/support/Support.h"

namespace test {
namespace {

constexpr uint64_t kMiB = 1 << 20;
// 2,048 blocks of 64 pages of 2,048 + 64 bytes.
constexpr uint64_t kFullChipBytes = 2048ULL * 64 * 2112;

Job FourSockets() {
    Job job;
    job.operations = {Operation::kRead};
    for (const uint32_t number : {1, 2, 3, 4}) job.sockets.push_back({.number = number});
    return job;
}

// What the job holds for certain: the bytes of its pages that are not alike, and the host's work space
// of 256 blocks. Page for page, the rest is little beside them.
TEST(MemoryNeeded, CountsThePagesOfImageAndContentsAndStaysWithinAQuarterAboveThem) {
    const uint64_t work_space = 256 * 64 * 2112;
    struct Case {
        const char* what;
        uint64_t image_bytes;
        std::vector<uint64_t> contents_bytes;
        uint64_t pages_held;  // the bytes of the pages that are not alike
    };
    const std::vector<Case> cases{
        {"four chips of their own", 0, {4 * kFullChipBytes}, 4 * kFullChipBytes},
        {"a whole image, programmed", kFullChipBytes, {}, kFullChipBytes},
        {"an image and two chips of their own", kFullChipBytes, {2 * kFullChipBytes}, 3 * kFullChipBytes},
        // The first set's chips are gone when the second's come in.
        {"the larger of two sets", 0, {kFullChipBytes, 3 * kFullChipBytes}, 3 * kFullChipBytes},
    };
    for (const Case& c : cases) {
        Job job = FourSockets();
        if (c.contents_bytes.size() > 1) job.later_sets.push_back(job.sockets);
        const uint64_t needed = Programmer::MemoryNeeded(job, c.image_bytes, c.contents_bytes);
        const uint64_t held = c.pages_held + work_space;
        EXPECT_GE(needed, held) << c.what;
        EXPECT_LE(needed, held + held / 4) << c.what;
    }
}

TEST(MemoryNeeded, AWindowLargerThanTheDeviceIsTheWholeDevice) {
    const auto needed = [](uint32_t window_blocks) {
        Job job = FourSockets();
        job.device = kSmallPages;
        job.board.window_blocks = window_blocks;
        return Programmer::MemoryNeeded(job, 2 * kSmallPages.BlockBytes());
    };
    EXPECT_EQ(needed(std::numeric_limits<uint32_t>::max()), needed(kSmallPages.blocks));
    EXPECT_EQ(needed(kSmallPages.blocks + 1), needed(kSmallPages.blocks));
    EXPECT_EQ(needed(kSmallPages.blocks) - needed(1), (kSmallPages.blocks - 1) * kSmallPages.BlockBytes());
}

// The module's two processes are threads, and each needs a stack. Under a limit that leaves room for
// none, or for one, the host sees std::bad_alloc instead of the program ending.
TEST(MemoryNeeded, AThreadThatCannotStartIsMemoryThatRanOut) {
    enum Answer : int { kRanOut, kRan, kOther, kModuleNotStarted };
    for (const uint64_t room : {sim::Os::kStackBytes / 2, sim::Os::kStackBytes * 3 / 2}) {
        const std::optional<int> status = StatusOfChild([&] {
            Programmer programmer(SchemeJob(0x01, kSmallPages, 2));
            if (!LimitAddressSpace(MappedBytes() + room)) return kLimitNotEnforced;
            try {
                programmer.Run();
                return int{kRan};
            } catch (const std::bad_alloc&) {
            } catch (...) {
                return int{kOther};
            }
            // With room for one stack, the module's main process ran and could not start the other.
            if (room > sim::Os::kStackBytes) {
                try {
                    programmer.os.FindProcess("lm_alg_main");
                } catch (const std::out_of_range&) {
                    return int{kModuleNotStarted};
                }
            }
            return int{kRanOut};
        });
        if (!status) GTEST_SKIP() << "an address-space limit does not hold here";
        EXPECT_TRUE(WIFEXITED(*status)) << "room " << room / 1024 << " KiB: signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), kRanOut) << "room " << room / 1024 << " KiB";
    }
}

// Every allocation fails from here on: the heap is full to the limit, down to its smallest pieces.
void TakeAllMemory(std::vector<std::unique_ptr<char[]>>& taken) {
    for (size_t bytes = 1 << 20; bytes >= 8; bytes /= 4) {
        try {
            for (;;) taken.push_back(std::make_unique_for_overwrite<char[]>(bytes));
        } catch (const std::bad_alloc&) {
        }
    }
}

// Taking the module down needs a signal and whatever the module's own teardown allocates; with none
// to be had, the programmer still goes without ending the program.
TEST(MemoryNeeded, AProgrammerGoesEvenWhenNoMemoryIsLeft) {
    const std::optional<int> status = StatusOfChild([] {
        std::vector<std::unique_ptr<char[]>> taken;
        taken.reserve(1 << 20);  // room enough to note every piece taken
        {
            Programmer programmer(SchemeJob(0x01, kSmallPages, 2));
            if (!AllPass(programmer.Run())) return 1;
            if (!LimitAddressSpace(MappedBytes())) return kLimitNotEnforced;
            TakeAllMemory(taken);
        }
        return 0;
    });
    if (!status) GTEST_SKIP() << "an address-space limit does not hold here";
    EXPECT_TRUE(WIFEXITED(*status)) << "signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);

    // Nor is there memory for the signal that ends the module's main process.
    const std::optional<int> os_status = StatusOfChild([] {
        std::vector<std::unique_ptr<char[]>> taken;
        taken.reserve(1 << 20);
        {
            sim::Os os;
            os.StartModule([] { os::free_buf(os::receive()); });
            if (!LimitAddressSpace(MappedBytes())) return kLimitNotEnforced;
            TakeAllMemory(taken);
        }
        return 0;
    });
    ASSERT_TRUE(os_status);
    EXPECT_TRUE(WIFEXITED(*os_status)) << "signal " << WTERMSIG(*os_status);
    EXPECT_EQ(WEXITSTATUS(*os_status), 0);
}

}  // namespace
}  // namespace test
