// The module's life: the host link, construction, settings, and giving everything back.
#include "alg/Adapters.h"
#include "alg/lm_alg.h"
#include "tests/alg/Fixture.h"

namespace test {
namespace {

// Talks to the module as a host does, through signals alone: Start launches it, Send delivers a
// request and Answers drains the replies. Send looks the module's process up by name, so Start has
// to come first.
class HostLink : public testing::Test {
protected:
    void Start(MGAlgorithm* (*create)()) {
        // The creation function is a global that outlives the test, so it is set before the module
        // starts, and each test here names its own.
        lm_algo_create = create;
        m_programmer.os.StartModule(lm_main);
    }

    void Send(uint32_t number) {
        // The signal number is the request itself; the record only carries the host's interface.
        // After os::send the buffer is no longer this side's to free.
        auto* request = static_cast<AttachRequest*>(os::alloc(sizeof(AttachRequest), number));
        request->api = &m_programmer.host;
        os::send(request, m_programmer.os.FindProcess("lm_alg_main"));
    }

    Blocks Answers() {
        Blocks numbers;
        while (os::Signal* answer = m_programmer.os.TakeAnswer()) {
            numbers.push_back(answer->number);
            os::free_buf(answer);
        }
        return numbers;
    }

    size_t TimesPrinted(const std::string& text) {
        size_t times = 0;
        // The search resumes one character after the start of the last match, so overlapping
        // matches count as well: "aa" is found twice in "aaa".
        for (size_t at = 0; (at = m_programmer.os.console.find(text, at)) != std::string::npos; ++at) ++times;
        return times;
    }

    Programmer m_programmer{{}};
};

// Five signals go in. The first two, 77 and 4, bring no answer until the first 3 arrives. In the
// end 3, 4 and 4 are answered, and the two left over, 77 and the second 3, make up the two
// "unknown signal" lines. Only one destruct line appears although 4 came twice.
TEST_F(HostLink, HoldsOtherSignalsBackUntilTheAlgorithmIsHandedOver) {
    Start(AlgoCreate);
    Send(77);
    Send(4);
    EXPECT_EQ(Answers(), Blocks{});
    Send(3);
    Send(3);
    Send(4);
    EXPECT_EQ(Answers(), (Blocks{3, 4, 4}));
    EXPECT_EQ(TimesPrinted("LmAlgInit(): Received unknown signal\n"), 2U);
    EXPECT_EQ(TimesPrinted("MGAlg Destruct: manual delete from LM_Phapi buffer\n"), 1U);
    EXPECT_EQ(LM_Phapi::PoolEntries(), 0U);
    // Requests count here too, so one that was held back or refused without being freed would
    // show.
    EXPECT_EQ(m_programmer.os.LiveSignals(), 0U);
}

TEST_F(HostLink, WithoutAnAlgorithmAnswersOnlyTheRequestToDestroyIt) {
    Start([]() -> MGAlgorithm* { return nullptr; });
    Send(3);
    Send(4);
    EXPECT_EQ(Answers(), Blocks{4});
    EXPECT_EQ(TimesPrinted("Unable to create algorithm."), 1U);
}

TEST(Interfaces, WhatAnAlgorithmLeavesOutIsNotSupported) {
    Programmer programmer(SchemeJob(kSkip, kLargePages, 1));
    programmer.Load();
    FlashAlg64& algorithm = programmer.Algorithm();
    // Folds code, file and line of the raised error into one string, so a single comparison tells
    // which place refused the call.
    const auto site = [](const std::function<void()>& call) {
        const sim::HostError error = ErrorOf(call);
        return Format("%u %s:%u", error.code, error.file.c_str(), error.line);
    };
    EXPECT_EQ(site([&] { algorithm.Program(); }), "33 FlashAlg:61");
    EXPECT_EQ(site([&] { algorithm.EraseBlock(0); }), "33 FlashAlg64:108");
    EXPECT_EQ(site([&] { algorithm.Op3(nullptr, 0); }), "33 FlashAlg64:178");
    // Starts out non-null, so the null found afterwards must have been written by the call.
    void* answer = &algorithm;
    EXPECT_TRUE(algorithm.IsSupported(AlgorithmTypes::ALG_SUPPORT_PAGING, &answer));
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(algorithm.Protect() | algorithm.VerifySecProt() | algorithm.ReadSecProt(), ALG_OK);
}

TEST(Interfaces, AGenericAlgorithmSwitchesSuppliesAndRegistersNoHost) {
    Programmer programmer({});
    LM_Phapi::StaticInit();
    sim::Device device;
    MGAlgorithm generic(&device.parms, nullptr);
    // The host handed over here serves the object's own supply calls; the module-wide pointer
    // checked below stays null.
    generic.ProgApiPtrSet(&programmer.host);
    generic.PowerUp();
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
    EXPECT_EQ(programmer.host.power_calls, (std::vector<std::string>{"1:300!", "2:800!", "3:330!"}));
}

TEST(Construction, ErrorsWithoutAHostGoToTheConsoleAndAHeapObjectIsDeleted) {
    Programmer programmer({});
    LM_Phapi::StaticInit();
    sim::Device device;
    device.params.pinSE = PIN_B3;
    // release() gives the object up, so AlgorithmDestruct has to delete it; the destructor's line
    // straight after the error text proves that it did.
    MGAlgorithm::AlgorithmDestruct(
        std::make_unique<StdNand>(&device.parms, nullptr, nullptr, &device.params, DieLimits{}, false)
            .release());
    EXPECT_NE(programmer.os.console.find(
                  "Error at ..\\stdnand line 846: m_pinSE must be A9 on adapter K731\nStdNand dtor\n"),
              std::string::npos);

    const StdNandParams old{16, 16, 4, 3, 2048, 64, 3, 100, 100};
    device.parms.AdapterNum = kAdapterWithoutB3;
    MGAlgorithm::AlgorithmDestruct(StdNand::CreateObj(&device.parms, nullptr, nullptr, &old, false));
    EXPECT_NE(programmer.os.console.find("line 771: Obsolete ctor used"), std::string::npos);
    EXPECT_EQ(LM_Phapi::PoolEntries(), 0U);
}

// Each case spoils one thing in a job that is otherwise good. The error must come before any
// supply is switched, and unloading must still empty the pool.
TEST(Initialize, RefusesWhatItCannotServe) {
    struct Case {
        void (*change)(Job& job);
        uint32_t code;
        uint32_t line;
        const char* text;
    };
    // Limits are tried one step past their edge: 17 error bits against a maximum of 16, 17
    // required blocks on a device of 16. The setting named "%n%s" must come back in the message
    // letter for letter, which it would not if a name from the device record served as a format
    // string.
    const std::vector<Case> cases{
        {[](Job& j) { j.settings.clear(); }, 553, 395, "Missing parameter: Bad block handling type"},
        {[](Job& j) { j.settings[kSchemeSetting] = 0x02; }, 553, 404,
         "Unsupported Bad block handling type ID=0x 2"},
        {[](Job& j) { j.device->params.BBSettingName = "%n%s"; }, 553, 395, "Missing parameter: %n%s"},
        {[](Job& j) { j.settings["Error bits allowed in one page"] = 17; }, 553, 1533, "maximum of 16"},
        {[](Job& j) { j.settings["Verify After Programming"] = 2; }, 553, 1598,
         "Unexpected setting for Verify After Programming"},
        {[](Job& j) { j.settings["Verify Level"] = 75; }, 553, 1615, "Unexpected setting for Verify Level"},
        {[](Job& j) { j.settings["Required good block area: Number of blocks"] = 17; }, 553, 542,
         "exceeds device size"},
        {[](Job& j) { j.device->params.BlkBadMax = 16; }, 553, 0, "none of the 16 blocks is left"},
        // The first word behind the spare area: there every block reads all ones and would pass for good.
        {[](Job& j) { j.device->parms.BBMarkSpec = BBMARK_OFFSET_GIVEN | 64; }, 553, 0,
         "The bad block mark at word 64 lies outside the 64 words of the spare area"},
        {[](Job& j) { j.device->parms.AlgFlags |= 0x100; }, 553, 1737, "No die info"},
        {[](Job& j) { j.device->params.pinWE = PIN_WE_BA; }, 32, 503, "legacy line control"},
        {[](Job& j) { j.device->parms.AdapterNum = 1; }, 33, 528, "unsupported setting for OE pin"},
        {[](Job& j) {
             j.board.fpga = {7, 0};
         },
         553, 189, "wrong FPGA version"},
        {[](Job& j) {
             j.board.fpga = {0xF110, 2};
         },
         32, 218, "obsolete FPGA revision 0x2"},
        {[](Job& j) {
             // Revision 3 gets the job past the revision check that stops the case above, so that
             // the ALE style is what fails.
             j.board.fpga = {0xF110, 3}, j.device->params.AleStyle = 8;
         },
         552, 3740, "m_AleStyle invalid"},
        {[](Job& j) {
             j.device = kSmallPages, j.settings = {{kSchemeSetting, 0}, {"Bad Block Marker Offset", 1}};
         },
         553, 108, "Invalid setting for \"BB Marker Offset\""},
    };
    for (const Case& c : cases) {
        Job job = SchemeJob(kSkip, kLargePages, 1);
        c.change(job);
        Programmer programmer(job);
        EXPECT_TRUE(Raised(programmer.Run(), c.code, c.text, c.line));
        EXPECT_TRUE(programmer.host.power_calls.empty());
        programmer.Unload();
        EXPECT_EQ(LM_Phapi::PoolEntries(), 0U) << c.text;
    }
}

TEST(Initialize, TakesTheMostBadBlocksOnlyBelowTheDevicesSize) {
    // A limit of 15 is taken and leaves 16 - 15 = 1 block to write. A limit of 16 is not below the
    // block count, so it is left aside and 13 blocks are written.
    for (const auto& [most, programmed] : {std::pair{15U, 1U}, {16, 13}}) {
        Job job = SchemeJob(kSkip, kSmallPages, 16);
        job.settings["BB: max allowed"] = most;
        Programmer programmer(job);
        ASSERT_TRUE(AllPass(programmer.Run()));
        EXPECT_EQ(WrittenBlocks(programmer, 1).size(), programmed);
    }
}

// Each of these once erased the chips and then stopped, or stopped inside the scheme.
TEST(Initialize, RefusesABadBlockLimitAboveTheBlockCountBeforeAnyScheme) {
    for (const uint32_t scheme : {0x00, 0x01, 0x06, 0x17, 0x27, 0x62, 0x8A, 0x8B, 0x92, 0x96, 0xA6, 0xAE,
                                  0xB0, 0xB1, 0xB5, 0xBA, 0xC0, 0xCE, 0xE3}) {
        Geometry geometry = kLargePages;
        geometry.blocks = 32;
        geometry.max_bad_blocks = 40;
        Job job = SchemeJob(scheme, geometry, 4);
        job.settings["BB: max allowed"] = 32;  // not taken: it must lie below the block count
        Programmer programmer(job);
        EXPECT_TRUE(Raised(programmer.Run(), 553, "set \"BB: max allowed\" below 32")) << scheme;
        EXPECT_TRUE(programmer.host.power_calls.empty());
        EXPECT_FALSE(programmer.host.Logged("Bad blocking scheme = "));
        programmer.Unload();
        EXPECT_EQ(LM_Phapi::PoolEntries(), 0U);
    }
    Geometry geometry = kLargePages;
    geometry.max_bad_blocks = 40;
    Job job = SchemeJob(kSkip, geometry, 4);
    job.settings["BB: max allowed"] = 3;
    EXPECT_TRUE(AllPass(Programmer(job).Run()));
}

TEST(Initialize, AgainKeepsItsObjectsAndRereadsTheSettings) {
    Programmer programmer(SchemeJob(kSkip, kLargePages, 1));
    programmer.Initialize();
    const size_t allocations = programmer.host.LiveAllocations();
    programmer.host.settings["Error bits allowed in one page"] = 1;
    programmer.Initialize();
    EXPECT_EQ(LM_Phapi::PoolEntries(), 3U);
    EXPECT_EQ(programmer.host.LiveAllocations(), allocations);
    // One flipped bit, to be forgiven under the allowance of 1 that was set between the two calls.
    programmer.Chip(1).faults.flipped_bits = {{0, 0, 0, 0}};
    EXPECT_TRUE(AllPass(programmer.Run()));
}

// Only a scheme id of 0 lets the erase reach the bad blocks; an Initialize without one, which keeps
// the scheme it built before, takes the usual id.
TEST(Initialize, AgainWithoutASchemeIdKeepsTheEraseFromTheBadBlocks) {
    Programmer programmer(SchemeJob(0x00, kLargePages, 1, {{3}}));
    programmer.Initialize();
    programmer.host.settings.erase(kSchemeSetting);
    programmer.Initialize();
    programmer.Run({Operation::kErase});
    // Block 3 was marked bad and block 4 was good: the id 0 of the first call must not linger once
    // the setting is gone.
    EXPECT_FALSE(programmer.Chip(1).IsErased(3));
    EXPECT_TRUE(programmer.Chip(1).IsErased(4));

    programmer.host.settings[kSchemeSetting] = 0x00;
    programmer.Initialize();
    programmer.Run({Operation::kErase});
    EXPECT_TRUE(programmer.Chip(1).IsErased(3));
}

TEST(Unload, SurvivesAnFpgaThatCannotBeReset) {
    Job job = SchemeJob(kSkip, kLargePages, 1);
    job.board.fpga = sim::FpgaModel::Accelerated();
    Programmer programmer(job);
    programmer.Initialize();
    // With this bit stuck the command register never reads back as cleared, so the reset in Unload
    // fails; the mode register must be cleared all the same.
    programmer.fpga.StickBits(sim::Fpga::kCommand, 1);
    programmer.Unload();
    EXPECT_EQ(LM_Phapi::PoolEntries(), 0U);
    EXPECT_EQ(programmer.fpga.Peek(sim::Fpga::OffsetOf(REG_MODE_B)), 0U);
}

TEST(Unload, EveryFailedAllocationIsAnErrorThatLeavesNothingBehind) {
    Script script;
    script.pre_program = {{1, OnAllSockets(1U)}};
    script.limits_blank_check = true;
    script.style = BBMARK_TABLE;
    Job job = SchemeJob(kTestScheme, kSmallPages, 2, {{5}});
    job.operations = {kErase, kBlankCheck, kProgram};
    job.settings.insert({{"Skip Free Pages", 1},
                         {"Fill bad block with zero", 1},
                         {"Fill00 to Initial BB", 1},
                         {"bad block detection", 2}});
    // Fails the first allocation, then the second, and so on until a run gets through. With 10
    // allocations in a run, rounds 1 to 10 must end in an error, and round 11 must pass and end
    // the loop.
    for (uint64_t failing = 1;; ++failing) {
        Programmer programmer(job);
        programmer.host.failing_allocation = failing;
        const Outcome outcome = programmer.Run();
        programmer.Unload();
        EXPECT_EQ(programmer.host.LiveAllocations(), 0U);
        EXPECT_EQ(LM_Phapi::PoolEntries(), 0U);
        // Either the supplies were never touched, or the last thing done to them was to set supply
        // 3 to 0.
        EXPECT_TRUE(programmer.host.power_calls.empty() || programmer.host.power_calls.back() == "3:0!");
        // An ASSERT, because an error from any other cause would come back every round and the
        // loop would never end.
        ASSERT_EQ(outcome.error.has_value(), programmer.host.allocations >= failing);
        if (!outcome.error) break;
    }
}

}  // namespace
}  // namespace test
