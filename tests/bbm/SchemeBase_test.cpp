// What every scheme inherits from BadBlockMgr, and the registry.
#include <numeric>

#include "bbm/SchemeRegistry.h"
#include "tests/alg/Fixture.h"

namespace test {
namespace {

TEST(BaseRules, RefuseTooManyBadBlocksBlockZeroAndTheRequiredArea) {
    Job job = SchemeJob(kSkip, kLargePages, 13, {{0, 1, 2, 3, 4}, {0}, {14}, {9, 15}});
    job.settings["Required good block area: Start block"] = 10;
    job.settings["Required good block area: Number of blocks"] = 5;
    Programmer programmer(job);
    EXPECT_TRUE(OnlyFail(programmer.Run(), {1, 2, 3}));
    for (const char* line : {"Skt1 bad blocks= < 5> found(only  4 listed) 0, 1, 2, 3,",
                             "To many bad blocks on Skt1, need:5 blocks", "Block 0 is bad on Skt2",
                             "Bad block in Required good block area on Skt3"}) {
        EXPECT_EQ(std::ranges::count(programmer.host.log, line), 1) << line;
    }
    EXPECT_FALSE(programmer.host.Logged("Block 0 is bad on Skt1"));
    EXPECT_EQ(WrittenBlocks(programmer, 3), Blocks{});

    programmer.ReplaceChips({{2, {0}}});
    EXPECT_TRUE(
        Raised(programmer.Run(), 553, "unexpected number or position of bad blocks see eventlog", 3896));
    EXPECT_TRUE(programmer.host.Logged("Skt4 bad blocks= <disabled> "));
}

// Blocks 10 to 14: the first of them is as much a part of the area as the last.
TEST(BaseRules, TheRequiredAreaTakesInBothItsEnds) {
    for (const uint32_t bad : {10U, 14U}) {
        SCOPED_TRACE(bad);
        Job job = SchemeJob(kSkip, kLargePages, 13, {{bad}, {}});
        job.settings["Required good block area: Start block"] = 10;
        job.settings["Required good block area: Number of blocks"] = 5;
        Programmer programmer(job);
        EXPECT_TRUE(OnlyFail(programmer.Run(), {1}));
        EXPECT_TRUE(programmer.host.Logged("Bad block in Required good block area on Skt1"));
    }
}

// The spare-area setting is only posted, by name; a value past the last name has none.
TEST(BaseRules, TheSpareAreaSettingIsPostedByName) {
    for (const auto& [value, name] : {std::pair{5U, "ecc imx31"}, {6U, "unkonw option"}}) {
        Job job = SchemeJob(kSkip, kLargePages, 1);
        job.settings["Spare area"] = value;
        Programmer programmer(job);
        programmer.PowerUp();
        EXPECT_TRUE(programmer.host.Logged(std::string("Spare Area settings = ") + name)) << value;
    }
}

TEST(BaseRules, ALongListIsCutAfterCommas) {
    Blocks bad(30);
    std::iota(bad.begin(), bad.end(), 100);
    Programmer programmer(SchemeJob(kSkip, {.blocks = 130, .pages_per_block = 2}, 0, {bad}));
    programmer.PowerUp();
    const auto& log = programmer.host.log;
    EXPECT_EQ(std::vector(log.end() - 3, log.end()),
              (std::vector<std::string>{
                  "Skt1 bad blocks= <30> 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,",
                  " 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128,",
                  " 129,"}));
}

TEST(BaseRules, ABadBlockLineHasRoomForEightCharactersABlock) {
    const auto post = [](uint32_t first, uint32_t count) {
        Programmer programmer(
            SchemeJob(kTestScheme, {.blocks = 1'000'100, .pages_per_block = 2, .max_bad_blocks = 60}, 0));
        Script script;
        programmer.Initialize();
        script.scheme->NewDevicesNotify();
        for (uint32_t block = first; block < first + count; ++block)
            script.scheme->ReportBadBlock(0b1000, block);
        return ErrorOf([&] { script.scheme->PostBadBlockInfo(); });
    };
    EXPECT_EQ(post(999'950, 50).code, 0U);
    EXPECT_EQ(post(1'000'000, 41).code, 0U);
    const sim::HostError error = post(1'000'000, 42);
    EXPECT_EQ(error.code, 32U);
    EXPECT_EQ(error.line, 732U);
    EXPECT_STREQ(error.what(), "assert failed: strlen(msg)+6 < buf_len");
}

class SchemeBase : public testing::Test {
protected:
    TestScheme& Start(const Job& job) {
        m_programmer.emplace(job);
        m_programmer->PowerUp();
        return *m_script.scheme;
    }

    Script m_script;
    std::optional<Programmer> m_programmer;
};

TEST_F(SchemeBase, APageMustLieInTheImageAndWhollyInTheWindow) {
    TestScheme& scheme = Start(SchemeJob(kTestScheme, kSmallPages, 0));
    ByteVector bytes(4 * 528);
    ImagePageInfo window{bytes.data(), &bytes.back(), 2 * 4 * 528, 2, 1};
    const auto line = [&](uint32_t block, uint32_t page) {
        return ErrorOf([&] { scheme.PageDataGet(block, page, window); }).line;
    };
    EXPECT_EQ(scheme.PageDataGet(2, 3, window).For(2).data(), &bytes[3 * 528]);
    EXPECT_EQ(line(1, 4), 978U);
    EXPECT_EQ(line(14, 0), 978U);
    EXPECT_EQ(line(1, 3), 988U);
    // Once a block has been found whole in the window, its pages are still held against the block's
    // length and the layout, which may shrink.
    EXPECT_EQ(line(2, 4), 978U);
    m_script.read_blocks = 15;
    ImagePageInfo last{bytes.data(), &bytes.back(), 14 * 4 * 528, 14, 1};
    EXPECT_EQ(scheme.PageDataGet(14, 1, last).For(0).data(), &bytes[528]);
    m_script.read_blocks = 13;
    EXPECT_EQ(ErrorOf([&] { scheme.PageDataGet(14, 1, last); }).line, 978U);
    // Nor is a block past the image's end found in a window that would hold it, when the layout reads
    // further.
    m_script.read_blocks = 17;
    ImagePageInfo beyond{bytes.data(), &bytes.back(), 16 * 4 * 528, 16, 1};
    for (const uint32_t page : {0U, 1U})
        EXPECT_EQ(ErrorOf([&] { scheme.PageDataGet(16, page, beyond); }).line, 978U) << page;
    --window.buf_last_p;
    EXPECT_EQ(line(2, 3), 988U);
}

TEST_F(SchemeBase, SkippingPastTheEndIsAnErrorOnAnIdleSocketOnlyForTheSkipScheme) {
    TestScheme& scheme = Start(SchemeJob(kTestScheme, kSmallPages, 0, {{11, 13}, {}}));
    EXPECT_EQ(scheme.BlockNumTranslate_Skip(12, 10)[3], 14U);
    EXPECT_EQ(ErrorOf([&] { scheme.BlockNumTranslate_Skip(14, 10); }).line, 1149U);
    m_programmer->host.SocketStateSet(SKT_STATE_DISABLED, 1);
    EXPECT_EQ(scheme.BlockNumTranslate_Skip(14, 10)[3], 16U);
    EXPECT_EQ(ErrorOf([&] { scheme.BlockNumTranslate(14, 10); }).line, 209U);
}

TEST_F(SchemeBase, CopiesInTheDevicesOrder) {
    TestScheme& scheme = Start(SchemeJob(kTestScheme, With16Bits(kSmallPages), 0));
    ByteVector from = Hex("01 02 03 04 05 06 07 08");
    ByteVector to = Filled(8, 0);
    scheme.BBMgr_SwapEndian(from, 4, to, 32);
    scheme.BBMgr_SwapEndian(from, 6);
    EXPECT_EQ(to, Hex("04 03 02 01 00 00 00 00"));
    EXPECT_EQ(from, Hex("02 01 04 03 06 05 07 08"));
    EXPECT_EQ(ErrorOf([&] { scheme.BBMgr_SwapEndian(from, 5); }).line, 1061U);
    EXPECT_EQ(ErrorOf([&] { scheme.BBMgr_SwapEndian(from, 6, {}, 24); }).line, 1089U);

    const std::array<uint16_t, 2> words{0xA1B2, 0xC3D4};
    scheme.BBTable_Flexmemcpy(to, words, 2);
    scheme.BBTable_Flexmemcpy(std::span(to).subspan(4), words, 2, 8);
    EXPECT_EQ(to, Hex("A1 B2 C3 D4 B2 D4 00 00"));
}

TEST_F(SchemeBase, TheUsersImageIsHeldAgainstEachLimit) {
    const auto line = [&](const DieLimits& limits, uint32_t most) {
        Job job = SchemeJob(kTestScheme, kSmallPages, 0);
        job.image.resize(100);
        job.device->limits = limits;
        return ErrorOf([&] { Start(job).UserDataSizeCheck(most); }).line;
    };
    EXPECT_EQ(line({}, 100), 0U);
    EXPECT_EQ(line({}, 99), 607U);
    EXPECT_EQ(line({.dev_user_max = 99}, 1000), 617U);
    EXPECT_EQ(line({10, 20, 60, 71, 100}, 1000), 627U);
    EXPECT_EQ(line({10, 20, 60, 70, 100}, 49), 637U);
    EXPECT_EQ(line({10, 20, 60, 70, 100}, 50), 0U);
}

TEST_F(SchemeBase, ThePlacementCheckFindsBadSharedAndMissingBlocks) {
    TestScheme& scheme = Start(SchemeJob(kTestScheme, kSmallPages, 0, {{15}, {}, {}, {}}));
    m_programmer->host.BlockSelSet(BLOCK_SEL_PROG, 7, false);
    const auto place = [](uint32_t socket, uint32_t logical) {
        return logical == 4 ? SocketBlocks{kNoBlock, 16, 3, 15}[socket] : logical == 7 ? 0 : logical;
    };
    EXPECT_FALSE(scheme.RefuseMisplacedSockets(place));
    EXPECT_EQ(m_programmer->host.Surviving(), 0b0001U);
    EXPECT_TRUE(m_programmer->host.Logged("Skt2: image block 4 needs block 3, which is in use already"));
    EXPECT_TRUE(scheme.RefuseMisplacedSockets(place, [](uint32_t) { return true; }));
}

TEST(RegistryDeathTest, HoldsAtMost256AndSurvivesSchemesThatDoNotAnswer) {
    const auto fill = [] {
        const auto nameless = [](BadBlockMgr::BB_SUPPORT_QUERY_E query, void** out) {
            *out = reinterpret_cast<void*>(0x1234);
            return query == BadBlockMgr::BB_QUERY_ID;
        };
        while (RegisteredSchemes().size() < 256) BadBlockMgr::AddBBScheme(nameless);
        const bool full = BadBlockMgr::AddBBScheme(nameless) == -1 && RegisteredSchemes().size() == 256;
        const bool raised = Raised(Programmer(SchemeJob(0x1234, kSmallPages, 0)).Run(), 553,
                                   "Error querying BadBlocking Scheme", 409);
        std::_Exit(full && raised ? 0 : 1);
    };
    // In a process of its own, since nothing is ever taken out of the registry.
    EXPECT_EXIT(fill(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace test
