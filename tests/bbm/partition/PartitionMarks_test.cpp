// Which marks make a block bad under the partition schemes.
#include "tests/bbm/partition/PartitionJobs.h"

namespace test::partition_jobs {
namespace {

constexpr Geometry kWideLarge = With16Bits(kLargePages);
constexpr Geometry kWideSmall = With16Bits(kSmallPages);

Job JobWith(uint32_t scheme, const Geometry& geometry, const sim::Settings& settings) {
    // Four blocks of data in blocks 0 to 9 leave six spare ones, enough for the bad blocks that
    // the tests below make.
    Job job = WithLayout(scheme, geometry, {{0, 9, 4}});
    // insert does not replace a key that is already there, so a setting made by WithLayout wins
    // over the same one passed in.
    job.settings.insert(settings.begin(), settings.end());
    return job;
}

// The offset counts only together with the valid flag: the first row of the next test sets the
// offset alone, and the mark stays at byte 0.
sim::Settings SpecialMark(uint32_t offset, uint32_t masks = 0) {
    return {
        {"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", offset}, {"Bad Block Mark Masks", masks}};
}

// On a 16-bit bus 0x1A, 0xD9 and 0x42 take the special offset in words, and the mask picks the
// byte: offset 2 with mask 2 is byte 4, the high one, and with mask 1 byte 5. "BB Mark position" 4
// is byte 4 to 0x73 but byte 8 to 0xB6. 0x69 keeps to bytes 0 and 5 whatever the special offset
// says.
TEST(PartitionMarks, ABlockIsBadOnlyWhenEveryPositionIsMarked) {
    const struct {
        uint32_t scheme;
        Geometry geometry;
        sim::Settings settings;
        Blocks spare_bytes;  // on a 16-bit bus the even ones are high bytes
    } cases[]{
        {0x1A, kLargePages, {{"Bad Block Marker Offset", 9}}, {0}},
        {0x1A, kSmallPages, SpecialMark(9), {0, 5, 9}},
        {0x1A, kWideSmall, SpecialMark(2, 2), {0, 4, 10}},
        {0xD9, kWideLarge, SpecialMark(2, 1), {1, 5}},
        {0x42, kWideLarge, SpecialMark(2, 2), {0, 4}},
        {0xD7, kSmallPages, {}, {0, 5}},
        {0x69, kLargePages, SpecialMark(9), {0, 5}},
        {0x74, kSmallPages, {}, {0, 5}},
        {0x74, kLargePages, {}, {0}},
        {0x81, kLargePages, {}, {0, 53}},
        {0x81, kWideLarge, {}, {0, 11}},
        {0x88, kLargePages, {}, {0, 52, 53}},
        {0x88, kWideLarge, {}, {1, 52, 55}},
        {0x88, kSmallPages, {}, {5}},
        {0x95, kSmallPages, {}, {5}},
        {0x73, kSmallPages, {}, {5}},
        {0x73, kSmallPages, {{"BB Mark position", 2}}, {2, 5}},
        {0x73, kWideLarge, {{"BB Mark position", 4}}, {0, 4}},
        {0xB6, kWideLarge, {{"BB Mark position", 4}}, {0, 8}},
    };
    for (const auto& [scheme, geometry, settings, spare_bytes] : cases) {
        SCOPED_TRACE(testing::Message() << scheme << " " << testing::PrintToString(spare_bytes));
        Programmer programmer(JobWith(scheme, geometry, settings));
        // The marks go to page 0 on 512-byte pages and to page 3 on larger ones.
        const uint32_t page = geometry.main_bytes == 512 ? 0 : 3;
        // Block 1 has all the marks, and each of the next ones lacks one.
        for (uint32_t block = 1; block < spare_bytes.size() + 2; ++block) {
            for (uint32_t k = 0; k < spare_bytes.size(); ++k) {
                // For three positions, block 2 lacks the first, block 3 the second and block 4 the
                // third. Block 1 never equals k + 2 and so gets them all.
                if (k + 2 != block)
                    programmer.Chip(1).SetByte({block, page}, geometry.main_bytes + spare_bytes[k], 0);
            }
        }
        ASSERT_TRUE(AllPass(programmer.Run({})));
        // The count matters as much as the block: a block listed with one mark missing would raise
        // it above 1.
        EXPECT_TRUE(programmer.host.Logged("Skt1 bad blocks= < 1> 1,"));
    }
}

// Small pages have 16 spare bytes, so offset 16 is the first one outside, as is word 8 on the wide
// bus. The default positions of 0x81 and 0x88, at 52 and 53, need more spare bytes than these
// chips have.
TEST(PartitionMarks, APositionBeyondTheSpareAreaIsRefused) {
    constexpr Geometry kShortSpare{
        .blocks = 16, .pages_per_block = 4, .spare_bytes = 32, .max_bad_blocks = 3};
    for (const Job& job :
         {JobWith(0x1A, kSmallPages, SpecialMark(16)), JobWith(0x81, kSmallPages, {}),
          JobWith(0x88, kShortSpare, {}), JobWith(0xB6, kWideSmall, {{"BB Mark position", 8}})})
        EXPECT_TRUE(Raised(Programmer(job).Run(), 553, "words of the spare area"));
}

// The message names the end of the list.
TEST(PartitionMarks, AMarkInTheImageIsAnError) {
    // 0x1A goes through all 128 spare bytes, so its last index is 127, while 0xD9 and 0xBE stop at
    // 63 on the same chip.
    constexpr Geometry kLongSpare{
        .blocks = 16, .pages_per_block = 4, .spare_bytes = 128, .max_bad_blocks = 3};
    // 0xD9 lists 224 entries on these pages, whatever the spare area holds.
    constexpr Geometry kLongPages{
        .blocks = 16, .pages_per_block = 4, .main_bytes = 4096, .spare_bytes = 128, .max_bad_blocks = 3};
    const struct {
        uint32_t scheme;
        Geometry geometry;
        const char* end;
    } cases[]{
        {0x1A, kLongSpare, "i =  127"},
        {0xD9, kLongSpare, "i =  63"},
        {0xBE, kLongSpare, "i =  63"},
        {0xD9, kLongPages, "i =  223"},
    };
    for (const auto& [scheme, geometry, end] : cases) {
        Job job = JobWith(scheme, geometry, {{"Check BB Marker In DataFile", 1}});
        // One zero in the first spare byte of block 1, page 3 of the image is enough.
        PageIn(job.image, geometry, 1, 3)[geometry.main_bytes] = 0;
        EXPECT_TRUE(Raised(Programmer(job).Run(), 553, end)) << end;
    }
}

// Id 0xDB

constexpr const char* kPage = "BBM location Page within Block";
constexpr const char* kPages = "BBM location Pages";
constexpr const char* kPosition = "BBM location in Main Area";
constexpr const char* kBytes = "BBM bytes in Main Area";

// A page has 256 words here, so position 256 is the first one outside. From word 250, 12 bytes end
// exactly at byte 512 and are accepted, but 13 do not fit and fall back to 2. The number of pages
// falls back to 2 as well, and is cut off at the block's last page: from page 3 it gives #3 to #3.
TEST(MainAreaMark, SettingsThatDoNotFitLeaveTheDefaults) {
    const struct {
        sim::Settings settings;
        const char* bytes;
        const char* pages;
    } cases[]{
        {{}, "#0(byte or word, depends on device, 0 based), takes #2 bytes\n", "In page #0 to #1, (0 based)"},
        {{{kPages, 0}, {kBytes, 0}}, "takes #2 bytes", "#0 to #1,"},
        {{{kPage, 4}, {kPages, 5}, {kPosition, 256}, {kBytes, 512}}, "Area: #0(", "#0 to #1,"},
        {{{kPage, 1}, {kPages, 3}, {kPosition, 250}, {kBytes, 12}}, "takes #12 bytes", "#1 to #3,"},
        {{{kPage, 3}, {kPosition, 250}, {kBytes, 13}}, "takes #2 bytes", "#3 to #3,"},
    };
    for (const auto& [settings, bytes, pages] : cases) {
        Programmer programmer(JobWith(0xDB, kWideSmall, settings));
        programmer.Initialize();
        EXPECT_TRUE(programmer.host.Logged(bytes)) << bytes;
        EXPECT_TRUE(programmer.host.Logged(pages)) << pages;
    }
}

// Three mark bytes from word 200 of pages 1 and 2.
void ReadMarksOfProgrammedChips(const Geometry& geometry, const Blocks& mark_bytes,
                                const Blocks& other_bytes) {
    // The number of pages is not set, so its default of two makes the marks span pages 1 and 2.
    Job job =
        JobWith(0xDB, geometry, {{"bad block detection", 1}, {kPage, 1}, {kPosition, 200}, {kBytes, 3}});
    job.sockets = {{1, {2}}, {2, {}}};
    // The data itself must not look like a mark once it is programmed, so the mark bytes are
    // erased in all 16 pages of the image's four data blocks.
    for (uint32_t page = 0; page < 4 * 4; ++page) {
        for (const uint32_t byte : mark_bytes)
            PageIn(job.image, geometry, page / 4, page % 4)[byte] = kErased;
    }
    Programmer programmer(job);
    ASSERT_TRUE(AllPass(programmer.Run()));

    sim::NandChip& chip = programmer.Chip(2);
    // Blocks 5, 6 and 7 get one mark byte each, on pages 1, 2 and 1, with a single bit cleared.
    // That must do: any one byte on either page makes the block bad.
    for (uint32_t k = 0; k < 3; ++k) chip.SetByte({5 + k, 1 + k % 2}, mark_bytes[k], 0xFE);
    // Neighbours of the mark bytes do not count, and block 8 stays good.
    for (const uint32_t byte : other_bytes) chip.SetByte({8, 1}, byte, 0);
    // Nor do the right bytes on pages 0 and 3, just outside the two pages that are read.
    for (const uint32_t page : {0, 3}) chip.SetByte({9, page}, mark_bytes[0], 0);
    // The first run has logged lists too, and they must not answer for this one.
    programmer.host.log.clear();
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kVerify})));
    EXPECT_TRUE(programmer.host.Logged("Skt1 bad blocks= < 1> 2,"));
    EXPECT_TRUE(programmer.host.Logged("Skt2 bad blocks= < 3> 5, 6, 7,"));

    // A new chip without marks must give an empty list, with nothing left over from the chip
    // before it.
    programmer.ReplaceChips({{2, {}}});
    ASSERT_TRUE(AllPass(programmer.Run({})));
    EXPECT_TRUE(programmer.host.Logged("Skt2 bad blocks= < 0>"));
}

TEST(MainAreaMark, IsReadFromProgrammedChips) {
    ReadMarksOfProgrammedChips(kSmallPages, {200, 201, 202}, {199, 203, 512, 517});
}

TEST(MainAreaMark, AnOddLengthEndsWithALowByteOnA16BitBus) {
    // Word 200 is bytes 400 and 401. The third mark byte is the low half of word 201, byte 403, so
    // its high half, 402, is among the bytes that must not count.
    ReadMarksOfProgrammedChips(kWideSmall, {400, 401, 403}, {399, 402, 404, 512});
}

}  // namespace
}  // namespace test::partition_jobs
