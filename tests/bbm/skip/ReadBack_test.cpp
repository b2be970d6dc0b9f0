/*
 * Tests a scheme that reads a window of chip blocks into the image, either in place or moved down
 * to image block 0. Bad blocks are left out unless a setting asks for them. ReadAndVerify marks
 * the good blocks, reads, verifies and returns one byte per image block, so that a table can state
 * the expected image as a row of numbers. The last test erases through a moved window.
 */
#include "tests/bbm/skip/SkipSupport.h"

namespace test::skip {
namespace {

constexpr uint32_t kReadBack = 0x8C;
constexpr const char* kMove = "BBM RB: Move Read Blocks";
constexpr const char* kFrom = "BBM RB: Read Chip Blocks From";
constexpr const char* kTotal = "BBM RB: Total Read Blocks";
constexpr uint32_t kUnread = 0xFF;

// A device of eight blocks that is allowed one bad block and has three; block 0 is among them. Each
// good block starts with its number, and a bad one reads as zeros.
Job EightBlocks(const sim::Settings& settings, uint32_t image_blocks = 8) {
    Job job = FullJob(kReadBack, SmallPageDevice(8, 1, image_blocks), {{0, 2, 5}}, settings);
    // With no image data to start from, a block that the read leaves out shows up as kUnread and
    // not as old data.
    job.image.clear();
    return job;
}

// The first byte of each image block.
Blocks ReadAndVerify(Programmer& programmer) {
    for (const uint8_t block : {1, 3, 4, 6, 7}) programmer.Chip(1).SetByte({block, 0}, 0, block);
    EXPECT_TRUE(AllPass(programmer.Run({Operation::kRead, Operation::kVerify})));
    Blocks found;
    for (uint32_t block = 0; block < 8; ++block) found.push_back(ImagePage(programmer, block, 0)[0]);
    return found;
}

TEST(ReadBack, ReadsTheGoodBlocksOfItsWindow) {
    struct Window {
        sim::Settings settings;
        const char* summary;
        Blocks image;  // the rest is unread
        uint32_t image_blocks = 8;
    };
    const uint32_t u = kUnread;
    // Without a total, eight blocks are assumed, hence "#11th" for a start of 4. A start of 8 is
    // past the device and falls back to 0. A start of 4 plus 0xFFFFFFFC wraps to 0 in 32 bits, yet
    // the window must still end at block 7. In the last row the image has two blocks, which cuts a
    // total of 3 down to 2.
    const std::vector<Window> windows{
        {{}, "#0th ~ #7th blocks of the chip will located at the same", {u, 1, u, 3, 4, u, 6, 7}},
        {{{"BBM RB: Read Bad Blocks", 1}}, "___2nd, Verify may have errors", {0, 1, 0, 3, 4, 0, 6, 7}},
        {{{kFrom, 3}, {kTotal, 4}}, "Only blocks #3th ~ #6th", {u, u, u, 3, 4, u, 6}},
        {{{kFrom, 4}}, "Only blocks #4th ~ #11th", {u, u, u, u, 4, u, 6, 7}},
        {{{kFrom, 8}, {kTotal, 2}}, "Only blocks #0th ~ #1th", {u, 1}},
        {{{kFrom, 4}, {kTotal, 0xFFFFFFFC}}, "Only blocks #4th ~ #7th", {u, u, u, u, 4, u, 6, 7}},
        {{{kMove, 1}, {kFrom, 3}, {kTotal, 4}},
         "#3th ~ #6th blocks of the chip will located from 0th ~ #3th",
         {3, 4, u, 6}},
        {{{kMove, 1}, {kFrom, 4}}, "from 0th ~ #3th", {4, u, 6, 7}},
        {{{kMove, 1}, {kFrom, 4}, {kTotal, 0}}, "from 0th ~ #3th", {4, u, 6, 7}},
        {{{kMove, 1}, {kFrom, 3}, {kTotal, 3}}, "from 0th ~ #1th", {3, 4}, 2},
    };
    for (Window window : windows) {
        SCOPED_TRACE(testing::PrintToString(window.settings));
        Programmer programmer(EightBlocks(window.settings, window.image_blocks));
        window.image.resize(8, kUnread);
        EXPECT_EQ(ReadAndVerify(programmer), window.image);
        EXPECT_TRUE(programmer.host.Logged(window.summary));
    }
}

TEST(ReadBack, ABadBlockDoesNotStandForBlock0WhenErasing) {
    Programmer programmer(
        ErasingSchemeBlocks(FullJob(kReadBack, kSmallPages, {{6}}, {{kMove, 1}, {kFrom, 4}})));
    // A byte of zero makes each block count as written, so the blocks still listed after the erase
    // are the ones it missed. Blocks 4 and 7 are in the window; block 0 is outside and must
    // survive, even though the window holds bad block 6.
    for (const uint32_t block : {0, 4, 7}) programmer.Chip(1).SetByte({block, 0}, 0, 0);
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kErase})));
    EXPECT_EQ(WrittenBlocks(programmer, 1), Blocks{0});
}

}  // namespace
}  // namespace test::skip
