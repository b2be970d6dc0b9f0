// A whole job on every kind of device and board.
#include "alg/Adapters.h"
#include "tests/alg/Fixture.h"

namespace test {
namespace {

struct Variant {
    const char* name;
    Geometry geometry;
    void (*change)(sim::Device& device) = [](sim::Device&) {};
};

template <size_t N>
void UsePinSet(sim::Device& device) {
    device.UsePins(sim::kPinSets.at(N));
}

void SetEveryOption(sim::Device& device) {
    device.parms.OptionFlags = 0xD11111;  // with bit 5 as the ready bit
    device.parms.OptionFlags2 = 0x37F;
    device.parms.AlgFlags = 0xC0000073;
}

const std::vector<Variant> kVariants{
    {"LargePages", kLargePages},
    {"LargePages16Bit", With16Bits(kLargePages)},
    {"SmallPages", kSmallPages},
    {"SmallPages16Bit", With16Bits(kSmallPages)},
    {"PageNotWholeWords",
     {.blocks = 16, .pages_per_block = 3, .main_bytes = 1024, .spare_bytes = 18, .max_bad_blocks = 3}},
    {"PageLargerThanABank",
     {.blocks = 16, .pages_per_block = 2, .main_bytes = 8192, .spare_bytes = 256, .max_bad_blocks = 3}},
    // Block 2's rows run from 0xC0 to 0x11F, block 5's from 0x1E0 to 0x23F.
    {"RowsCarryWithinABlock", {.blocks = 16, .pages_per_block = 96, .max_bad_blocks = 3}},
    {"ThreeAddressCycles", kSmallPages, [](sim::Device& d) { d.params.AleStyle = 0; }},
    {"FourAddressCycles", kLargePages, [](sim::Device& d) { d.params.AleStyle = 4; }},
    {"RoutedPins", kLargePages, UsePinSet<1>},
    {"HostPins", kSmallPages, UsePinSet<2>},
    {"OtherHostPins", With16Bits(kLargePages), UsePinSet<3>},
    {"MixedPins", kLargePages, UsePinSet<4>},
    {"EveryOption", kLargePages, SetEveryOption},
    {"ResetAfterVerify", kLargePages, [](sim::Device& d) { d.parms.OptionFlags2 = OPT2_RESET_AFTER_VERIFY; }},
    {"PlainCyclesForced", kLargePages, [](sim::Device& d) { d.parms.AlgFlags |= ALGF_PLAIN_CYCLES; }},
    {"TwoDies", kLargePages, [](sim::Device& d) { d.SplitIntoDies(2); }},
    {"FourDiesCountingFromZero", kSmallPages,
     [](sim::Device& d) {
         d.SplitIntoDies(4);
         d.parms.AlgFlags |= SUBTRACT_STARTBLK | ALGF_ERASE_SCHEME_BLOCKS;
     }},
    {"SectorGroups", kLargePages, [](sim::Device& d) { d.use_sector_groups = true; }},
};

using Devices = testing::TestWithParam<std::tuple<size_t, bool>>;

TEST_P(Devices, EraseProgramVerifyAndReadAroundEachSocketsBadBlocks) {
    const Variant& variant = kVariants[std::get<0>(GetParam())];
    Job job = SchemeJob(kSkip, variant.geometry, 13, {{2, 7}, {}, {1, 8, 9}, {15}});
    if (std::get<1>(GetParam())) job.board.fpga = sim::FpgaModel::Accelerated();
    job.board.window_blocks = 5;
    variant.change(*job.device);
    Programmer programmer(job);
    programmer.Chip(2).SetByte({11, 1}, 9, 0x00);  // to be erased

    ASSERT_TRUE(AllPass(programmer.Run({Operation::kIdentify, kErase, kBlankCheck, kProgram, kVerify})));

    EXPECT_TRUE(HoldsBlocks(programmer, 1, {0, 1, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_TRUE(HoldsBlocks(programmer, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_TRUE(HoldsBlocks(programmer, 3, {0, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(WrittenBlocks(programmer, 4), (Blocks{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_FALSE(programmer.Chip(3).IsErased(8)) << "the factory mark must survive the erase";
    EXPECT_TRUE(programmer.controller.interrupts_enabled);

    programmer.host.image.clear();
    ASSERT_TRUE(AllPass(programmer.Run({kRead})));
    EXPECT_EQ(BytesAt(programmer.host.image.Contents(), 0, job.image.size()), job.image);

    programmer.Chip(3).faults.flipped_bits = {{15, 1, variant.geometry.PageBytes() - 1, 7}};
    EXPECT_TRUE(FailedIn(programmer.Run({kVerify}), 3, "verify", 12));
}

INSTANTIATE_TEST_SUITE_P(All, Devices,
                         testing::Combine(testing::Range(size_t{0}, kVariants.size()), testing::Bool()),
                         [](const auto& info) {
                             return std::string(kVariants[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "Accelerated" : "Standard");
                         });

// The erase time-out counts status reads, the first one included. A simulated chip answers busy to
// the first two reads after its erase: two reads are too few, and three are enough.
TEST(Timeouts, AnEraseIsPolledAsOftenAsTheDeviceRecordAllowsAndNoMore) {
    for (const uint32_t polls : {2U, 3U}) {
        SCOPED_TRACE(polls);
        Job job = SchemeJob(kSkip, kLargePages, 1);
        job.device->parms.EraseTimeout = polls;
        const Outcome outcome = Programmer(job).Run({Operation::kErase});
        EXPECT_EQ(outcome.AllPassed(), polls == 3);
    }
}

TEST(Boards, TheStateMachineRunsEveryPageThatFitsItsBank) {
    struct Case {
        uint8_t revision;
        uint32_t main_bytes;
        uint32_t algorithm_flags;
        uint64_t runs;
    };
    for (const Case& c : {Case{3, 2048, 0, 16}, Case{3, 4096, 0, 0}, Case{4, 4096, 0, 16},
                          Case{5, 2048, ALGF_PLAIN_CYCLES, 0}}) {
        Job job = SchemeJob(
            kSkip, {.blocks = 2, .pages_per_block = 4, .main_bytes = c.main_bytes, .max_bad_blocks = 0}, 2);
        job.board.fpga = sim::FpgaModel::Accelerated(c.revision);
        job.device->parms.AlgFlags |= c.algorithm_flags;
        Programmer programmer(job);
        ASSERT_TRUE(AllPass(programmer.Run()));
        EXPECT_TRUE(HoldsBlocks(programmer, 1, {0, 1}));
        EXPECT_EQ(programmer.fpga.StateMachineRuns(), c.runs);
    }
}

// The outcome carries what the FPGA would not have survived, and does not pass with it.
TEST(Boards, ACycleThatTheStateMachineWouldNotSurviveFailsTheJob) {
    Job job = SchemeJob(kSkip, kLargePages, kLargePages.ImageBlocks());
    job.board.fpga = sim::FpgaModel::Accelerated();
    Programmer programmer(job);
    programmer.on_operation = [](Operation operation, bool) {
        if (operation != Operation::kErase) return;
        for (const uint32_t command : {0x10000, 0x100})
            controller::Write32(sim::Fpga::kBase + sim::Fpga::kCommand, command);
    };
    const ProtocolFaultsExpected expected;
    const Outcome outcome = programmer.Run();
    EXPECT_FALSE(outcome.AllPassed());
    ASSERT_EQ(outcome.protocol_faults.size(), 1U);
    EXPECT_EQ(outcome.protocol_faults, expected.faults);
    EXPECT_NE(outcome.protocol_faults[0].find("while the reset is held"), std::string::npos);
    EXPECT_TRUE(HoldsBlocks(programmer, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(Boards, RowsAboveSixteenBitsReachTheirBlocks) {
    constexpr Geometry kDevice{.blocks = 1030, .pages_per_block = 64, .max_bad_blocks = 2, .image_blocks = 1};
    for (const sim::FpgaModel fpga : {sim::FpgaModel::Standard(), sim::FpgaModel::Accelerated()}) {
        Script script;
        script.translate = [](uint32_t, SocketBlocks& phys) { phys = {1029, 5, 1024, 1023}; };
        Job job = SchemeJob(kTestScheme, kDevice, 1, {{}, {}, {}, {}});
        job.board.fpga = fpga;
        Programmer programmer(job);
        ASSERT_TRUE(AllPass(programmer.Run({kProgram, kVerify})));
        EXPECT_EQ(WrittenBlocks(programmer, 4), Blocks{1029});
        EXPECT_EQ(WrittenBlocks(programmer, 2), Blocks{1024});
    }
}

TEST(CompiledInDevice, DescribesItselfToTheHostAndFindsItsMarkOnTheLastPage) {
    Programmer programmer({.board = {.fpga = sim::FpgaModel::Standard()},
                           .settings = {{kSchemeSetting, kSkip}},
                           .sockets = {{1}}});
    programmer.Chip(1).SetByte({700, 63}, 2048, 0xF0);
    programmer.Chip(1).SetByte({701, 0}, 2048, 0x00);
    programmer.Chip(1).SetByte({702, 63}, 2049, 0x00);
    ASSERT_TRUE(AllPass(programmer.Run({Operation::kIdentify})));

    EXPECT_EQ(std::ranges::count(programmer.host.log, "Skt1 bad blocks= < 1> 700,"), 1);
    EXPECT_EQ(programmer.host.power_calls,
              (std::vector<std::string>{"1:300", "3:330", "2:800!", "1:0", "2:0", "3:0!"}));
    FlashAlg64& algorithm = programmer.Algorithm();
    EXPECT_EQ(algorithm.AlgoTypeGet(), 5U);
    EXPECT_EQ(algorithm.GetDevParms()->DevBytes, 0x10800000U);
    EXPECT_EQ(algorithm.GetDevSectors()[algorithm.GetNumSectors() - 1].Last, 0x107FFFFFU);
    EXPECT_EQ(algorithm.GetDevPins()[9 - 1].PinName, 0x100A0U);
    EXPECT_EQ(algorithm.GetDevPins()[44 - 1].PinName, 0x27U);
}

TEST(Options, InterruptsAreMaskedOnlyWhereTheDeviceAsks) {
    const auto maskings = [](uint32_t option, uint32_t algorithm_flags) {
        Job job = SchemeJob(kSkip, kLargePages, 1);
        job.device->parms.OptionFlags |= option;
        job.device->parms.AlgFlags |= algorithm_flags;
        Programmer programmer(job);
        EXPECT_TRUE(AllPass(programmer.Run()));
        return programmer.controller.interrupt_maskings;
    };
    EXPECT_EQ(maskings(0, 0), 0U);
    EXPECT_EQ(maskings(OPT_REPEAT_READ_CONFIRM, 0), 13 * 4U);
    EXPECT_EQ(maskings(0, ALGF_MASK_VERIFY_SETUP), 13 * 4U);
    EXPECT_GT(maskings(OPT_MASK_ADDRESS_CYCLES, 0), 2 * 13 * 4 * 5U);
}

// A job of two image blocks on a device with `options` and `algorithm_flags` added, `observer`
// watching every access of the bus.
void RunWatched(sim::BusObserver& observer, uint32_t options, uint32_t algorithm_flags,
                const std::vector<Operation>& operations = {kProgram, kVerify}) {
    Job job = SchemeJob(kSkip, kLargePages, 2);
    job.device->parms.OptionFlags |= options;
    job.device->parms.AlgFlags |= algorithm_flags;
    Programmer programmer(job);
    programmer.controller.observer = &observer;
    EXPECT_TRUE(AllPass(programmer.Run(operations)));
}

// Counts the times that the legacy chip enables go high, as the FPGA's control register takes them.
class ChipEnableRises final : public sim::BusObserver {
public:
    void Access(bool write, uint32_t bytes, uint32_t address, uint32_t value) override {
        if (!write || bytes != 4 || address != sim::Fpga::kBase + sim::Fpga::OffsetOf(REG_CONTROL)) return;
        const bool high = (value & kAllSockets) == kAllSockets;
        rises += high && !m_high ? 1 : 0;
        m_high = high;
    }

    uint32_t rises = 0;

private:
    bool m_high = true;
};

// The device that asks has its chip enable pulsed once more for every page's command. Only the pulses
// are counted, not where among the cycles they fall.
TEST(Options, TheChipEnablePulsesForEveryPagesCommandOnlyWhereTheDeviceAsks) {
    const auto rises = [](uint32_t option) {
        ChipEnableRises observer;
        RunWatched(observer, option, 0);
        return observer.rises;
    };
    const uint32_t without = rises(0);
    EXPECT_GT(without, 0U);
    // Two blocks of pages, each programmed and verified.
    EXPECT_GE(rises(OPT_PULSE_AFTER_COMMAND) - without, 2 * 2 * kLargePages.pages_per_block);
}

// Counts the reads of the gang port that follow another with nothing written to the port or to the
// compare in between: the further polls of a status wait that does not ask again.
class BarePolls final : public sim::BusObserver {
public:
    void Access(bool write, uint32_t, uint32_t address, uint32_t) override {
        const bool port = address == sim::Fpga::kBase + sim::Fpga::kGangPort;
        if (!port && address != sim::Fpga::kBase + sim::Fpga::kCompareData) return;
        const bool poll = port && !write;
        bare += poll && m_after_poll ? 1 : 0;
        m_after_poll = poll;
    }

    uint32_t bare = 0;

private:
    bool m_after_poll = false;
};

// The device that asks has the status command again before every further poll.
TEST(Options, TheStatusIsAskedForBeforeEveryFurtherPollOnlyWhereTheDeviceAsks) {
    const auto bare_polls = [](uint32_t algorithm_flags) {
        BarePolls observer;
        RunWatched(observer, 0, algorithm_flags);
        return observer.bare;
    };
    EXPECT_GT(bare_polls(0), 0U);
    EXPECT_EQ(bare_polls(ALGF_REPEAT_COMMANDS), 0U);
}

// Counts the writes of one value to the gang port: commands, and page data that happens to be it.
class GangWritesOf final : public sim::BusObserver {
public:
    explicit GangWritesOf(uint16_t value) : m_value(value) {}

    void Access(bool write, uint32_t, uint32_t address, uint32_t value) override {
        count += write && address == sim::Fpga::kBase + sim::Fpga::kGangPort && value == m_value ? 1 : 0;
    }

    uint32_t count = 0;

private:
    uint16_t m_value;
};

// The device that asks has every page that a verify reads confirmed once more after the wait. The
// verify's own are told apart from those of the power-up and the program before it.
TEST(Options, TheReadIsConfirmedAgainAfterTheWaitOnlyWhereTheDeviceAsks) {
    const auto confirms = [](uint32_t option, const std::vector<Operation>& operations) {
        GangWritesOf observer(READ_CONFIRM);
        RunWatched(observer, OPT_TWO_BYTE_READ | option, 0, operations);
        return observer.count;
    };
    const auto in_verify = [&](uint32_t option) {
        return confirms(option, {kProgram, kVerify}) - confirms(option, {kProgram});
    };
    // Every page of the 13 blocks that the verify reads, as for the maskings above.
    EXPECT_EQ(in_verify(OPT_REPEAT_READ_CONFIRM) - in_verify(0), 13 * kLargePages.pages_per_block);
}

// The device that asks has each page's program status read at once, as well as before the next page.
TEST(Options, EveryProgramPageIsWaitedForAtOnceOnlyWhereTheDeviceAsks) {
    const auto status_commands = [](uint32_t option) {
        GangWritesOf observer(READ_STATUS);
        RunWatched(observer, option, 0, {kProgram});
        return observer.count;
    };
    // Every page of the 13 blocks that the program writes, as for the maskings above.
    EXPECT_EQ(status_commands(OPT_WAIT_EACH_PAGE) - status_commands(0), 13 * kLargePages.pages_per_block);

    // So a page that fails is named itself, where otherwise the wait before the next page finds it.
    const auto failure = [](uint32_t option) {
        Job job = SchemeJob(kSkip, kLargePages, 2, {{}, {}, {}, {}});
        job.device->parms.OptionFlags |= option;
        Programmer programmer(job);
        programmer.PowerUp();
        programmer.Chip(2).faults.fail_program = {1};
        programmer.Perform(kProgram);
        EXPECT_FALSE(programmer.host.reports.empty());
        const sim::Report first = programmer.host.reports.at(0);
        EXPECT_EQ(first.op, AlgorithmTypes::PROGRAM);
        EXPECT_EQ(first.sockets, 0b0100U);
        return std::pair(first.Block(), first.Page());
    };
    EXPECT_EQ(failure(0), std::pair(1U, 1U));
    EXPECT_EQ(failure(OPT_WAIT_EACH_PAGE), std::pair(1U, 0U));
}

// One adapter uses the line for something of its own.
TEST(Options, TheB3LineIsHeldLowExceptOnTheOneAdapterThatHasItsOwnUse) {
    for (const uint32_t adapter : {kAdapterK731, kAdapterWithoutB3 + 1, kAdapterWithoutB3}) {
        Job job = SchemeJob(kSkip, kLargePages, 1);
        if (!IsLegacyAdapter(adapter)) job.device->UsePins(sim::kPinSets.at(1));
        job.device->parms.AdapterNum = adapter;
        Programmer programmer(job);
        programmer.Initialize();
        programmer.PowerUp();
        EXPECT_EQ(programmer.fpga.IsLow(PIN_B3), adapter != kAdapterWithoutB3) << adapter;
        programmer.PowerDown();
    }
}

}  // namespace
}  // namespace test
