/*
 * Runs jobs that the skip schemes must turn down while they initialize, because of the device, a
 * setting or a partition layout. Each test is a table of rows that ExpectRefused turns into one
 * job apiece, comparing the error with the row and checking that nothing stays allocated. Many
 * rows sit just past a limit, and others use huge values that would wrap in 32-bit sums, so the
 * numbers in them matter.
 */
#include "tests/bbm/skip/SkipSupport.h"

namespace test::skip {
namespace {

struct Refusal {
    uint32_t scheme;
    Geometry device;
    sim::Settings settings;
    // Only a part of the message, enough to tell which check refused the job.
    const char* text;
    uint32_t line = 0;
    uint32_t code = 553;
};

// Works on its own copy, so the caller's full set can serve for several rows. A name that is not
// in the set changes nothing.
sim::Settings Without(sim::Settings settings, const char* name) {
    settings.erase(name);
    return settings;
}

void ExpectRefused(const std::vector<Refusal>& refusals) {
    for (const Refusal& refusal : refusals) {
        // The checks below fail at the same place for each row, so the trace is what tells the
        // rows apart.
        SCOPED_TRACE(testing::Message() << "scheme " << std::hex << refusal.scheme << ": " << refusal.text);
        Job job = SchemeJob(refusal.scheme, refusal.device, 0);
        // insert keeps a value that is already there, so a row cannot change a setting that
        // SchemeJob has made.
        job.settings.insert(refusal.settings.begin(), refusal.settings.end());
        Programmer programmer(job);
        const Outcome outcome = programmer.Run();
        // A failed ASSERT leaves this function, and the rows after it are not tried.
        ASSERT_TRUE(Raised(outcome, refusal.code, refusal.text, refusal.line));
        EXPECT_EQ(outcome.failed.at(1).step, "initialize");
        // A scheme that gives up halfway through its initialization must still give back what it
        // had allocated by the time the job is unloaded.
        programmer.Unload();
        EXPECT_EQ(programmer.host.LiveAllocations(), 0U);
    }
}

TEST(SkipSchemes, RefuseDevicesTheyCannotServe) {
    // The block counts are one short: 1,023 where a zone has 1,024 blocks, and 511 where the boot
    // area needs 512. The rows that are not found in a table fail with code 40 in place of the
    // usual 553.
    ExpectRefused({
        {0x15, SmallPageDevice(1023, 3, 4), {}, "correct number of blocks", 227},
        {0x36, SmallPageDevice(1023, 3, 4), {}, "correct number of blocks", 226},
        {0x58, kSmallPages, {}, "Only Large page devices supportted", 166},
        {0x5E, With16Bits(kLargePages), GoodArea(1, 1), "Only Large page devices supportted", 168},
        {0x6B, kSmallPages, {}, "Only Large page devices supportted", 144},
        {0x54, With16Bits(kLargePages), {}, "niether 16 nor 8", 173},
        {0x54, kSmallPages, {}, "512 + 16"},
        {0x54, LargePageDevice(16, 17, 16), {}, "set \"BB: max allowed\" below 16"},
        {0xA6, kSmallPages, {}, "512 + 16"},
        {0xA6, {.blocks = 16, .main_bytes = 4096, .spare_bytes = 128, .max_bad_blocks = 3}, {}, "4096 + 128"},
        {0x7F, {.pages_per_block = 128, .main_bytes = 4096}, {}, "not found in table", 158, 40},
        {0xA9, With16Bits({}), {}, "not found in table", 162, 40},
        {0x7F, LargePageDevice(511, 3, 4, 64), {}, "needs 512"},
    });
}

TEST(SkipSchemes, RefuseSettingsTheyCannotFollow) {
    const char* const mark_offset = "Bad Block Marker Offset";
    const char* const style = "BBM RB: BB Mark Style";
    const char* const location = "BBM RB: BB Mark Location";
    // Where a scheme needs two settings, one row leaves out both and the next gives only the
    // first, so each missing name is reported in turn. On small pages the spare area has 16 bytes,
    // which makes 16 the first marker offset outside it.
    ExpectRefused({
        {0x35, kSmallPages, {{"device blocks offset", 13}}, "offset is 13"},
        {0x48, kSmallPages, {{"device blocks offset", 0xFFFFFFFF}}, "offset is 4294967295"},
        {0x3C, kLargePages, {}, "Missing parameter: Bad Block Marker Offset", 150},
        {0x3C, kLargePages, {{mark_offset, 32}}, "below 31"},
        {0x3C, kSmallPages, {{mark_offset, 16}}, "below 16"},
        {0x3C, With16Bits(kLargePages), {{mark_offset, 7}, {"Bad Block Mark Masks", 3}}, "Masks is 3"},
        {0x15,
         SmallPageDevice(1024, 3, 4),
         {{mark_offset, 1}},
         "Invalid setting for \"BB Marker Offset\"",
         155},
        {0x5E, kLargePages, {}, "Missed Special Feature 'Required good block area: Start block'", 172},
        {0x5E, kLargePages, {{"Required good block area: Start block", 1}}, "Number of blocks'", 174},
        {0x6B, kLargePages, {}, "Missed Special Feature 'Blocks of Private Area'", 147},
        {0x6B, kLargePages, {{"Blocks of Private Area", 14}}, "is over range!", 149},
        {0x8C, kSmallPages, {{style, 3}}, "Location' missed", 251},
        {0x8C, kSmallPages, {{style, 3}, {location, 16}}, "has bad value", 246},
        {0x8C, kSmallPages, {{style, 7}, {location, 0}}, "Style' is 7"},
    });
}

TEST(SkipSchemes, RefusePartitionsThatDoNotFit) {
    const sim::Settings palm = PalmSettings(2, 1, 5, 9);
    // Efs rows give boot size, image start and device start: a device start of 7 is below an image
    // start of 8, and a boot size of 8 does not fit below block 7. With Palm starts 5 and 9,
    // bootcode has five blocks and tokens four. A bootcode budget may equal its size, so 6 is
    // refused; a tokens budget must stay below its size, so 4 is refused. The last row passes both
    // budget checks, since 0xFFFFFFFF - 5 exceeds 0x7FFFFFFF, and is stopped by the device's 16
    // blocks.
    ExpectRefused({
        {0x09, kSmallPages, EfsSettings(3, 8, 7), "Device FS start is less than the Image FS start.", 129},
        {0x2B, kSmallPages, EfsSettings(3, 8, 7), "Device FS start is less than the Image FS start.", 135},
        {0x38, kSmallPages, EfsSettings(8, 6, 7), "Size is 8; it must be at most 7"},
        {0x2B, kSmallPages, {}, "Size is 900; it must be at most 16"},
        {0x09, kSmallPages, EfsSettings(3, 0xFFFFFFFF, 0xFFFFFFFF), "Image Start block is 4294967295"},
        {0x5D, kSmallPages, {}, "Missed Special Feature 'PMP: BootCode Parition MaxBB'", 149},
        {0x5D, kSmallPages, Without(palm, "PMP: Tokens Parition MaxBB"), "Feature 'PMP: Tokens", 152},
        {0x5D, kSmallPages, Without(palm, "PMP: Tokens Parition Physical Block starts"),
         "Missed PMP: Tokens Parition Physical Block starts'", 155},
        {0x5D, kSmallPages, Without(palm, "PMP: OS Image Parition Physical Block starts"), "Missed PMP: OS",
         158},
        {0x5D, kSmallPages, PalmSettings(6, 1, 5, 9), "m_dwBootCodeMaxBB>", 162},
        {0x5D, kSmallPages, PalmSettings(2, 4, 5, 9), "m_dwTokensMaxBB>=", 164},
        {0x5D, kSmallPages, PalmSettings(2, 1, 9, 5), "m_dwTokensMaxBB>=", 164},
        {0x5D, kSmallPages, PalmSettings(2, 0x7FFFFFFF, 5, 0xFFFFFFFF), "has 16 blocks"},
    });
}

}  // namespace
}  // namespace test::skip
