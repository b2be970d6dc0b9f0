/*
 * Exercises the platform layer against a simulated programmer and checks what it leaves in the
 * pool, the registers, the console and the host's log. The pool and the registered host are static
 * state of LM_Phapi, so the fixture resets the one and sets the other before each of its test
 * bodies. The tests then call the layer directly and read the simulation back. Expected failures
 * are caught with ErrorOf and told apart by their text, code or line number.
 */
#include <cstdint>
#include <memory>

#include "platform/Diagnostics.h"
#include "tests/support/Support.h"

namespace test {
namespace {

using sim::Controller;
using sim::Fpga;

class Platform : public testing::Test {
protected:
    Platform() {
        LM_Phapi::StaticInit();
        LM_Phapi::LMRegisterAPI(&m_programmer.host);
    }

    uint32_t Indexed(uint32_t index) const { return m_programmer.fpga.Peek(Fpga::OffsetOf(index)); }

    Programmer m_programmer{{.sockets = {{1}, {2}, {4}}}};
    // Refers into m_programmer, so it must stay declared after it: members are built in order of
    // declaration.
    std::map<uint32_t, uint32_t>& m_board = m_programmer.controller.internal;
};

TEST_F(Platform, ThePoolRoundsToWordsAndIsLastInFirstOut) {
    const auto get = [](uint32_t size) { return static_cast<uint8_t*>(LM_Phapi::AlignedBufGet(size)); };
    uint8_t* start = get(5);
    // The 5 bytes took 8. The empty request at 16 still takes a word, which is why the last block
    // below starts at 20.
    EXPECT_EQ(get(8) - start, 8);
    EXPECT_EQ(get(0) - start, 16);
    // 14317 rounds up to 14320, but only 14336 - 20 = 14316 bytes are left. The message quotes the
    // size as requested.
    EXPECT_STREQ(ErrorOf([&] { get(14336 - 19); }).what(), "unable to alloc 14317 bytes");
    // Rounded up to a word in 32 bits, this size would wrap to 0 and seem to fit.
    EXPECT_EQ(ErrorOf([&] { get(0xFFFFFFFF); }).line, 145U);
    EXPECT_EQ(get(14336 - 20) - start, 20);

    // Freeing null releases the latest entry. Four are live, as the refused requests added none,
    // so the fifth call meets an empty pool and must change nothing.
    for (int n = 0; n < 5; ++n) LM_Phapi::AlignedBufFree(nullptr);
    for (int n = 0; n < 13; ++n) EXPECT_EQ(get(3) - start, 4 * n);
    // Only 52 bytes are in use here; it is the limit of 13 entries that refuses the fourteenth.
    EXPECT_STREQ(ErrorOf([&] { get(1); }).what(), "too many elements allocated");

    // A new load starts with an empty pool, whatever the last one left in it.
    LM_Phapi::StaticInit();
    EXPECT_EQ(LM_Phapi::PoolEntries(), 0U);
    EXPECT_EQ(get(3), start);
    LM_Phapi::AlignedBufFree(start);
}

// An algorithm is destroyed by the way it was made, so the pool must tell its own memory from any other.
TEST_F(Platform, ThePoolKnowsItsOwnMemoryOnly) {
    ASSERT_EQ(LM_Phapi::PoolEntries(), 0U);  // so the first entry begins the pool
    uint8_t* const first = static_cast<uint8_t*>(LM_Phapi::AlignedBufGet(4));
    const auto on_heap = std::make_unique<uint8_t>();
    const uint8_t on_stack = 0;
    EXPECT_TRUE(LM_Phapi::IsInPool(first));
    // The test is on the address range, not on live entries: only 4 bytes are handed out, yet the
    // pool's last byte counts and the one after it does not.
    EXPECT_TRUE(LM_Phapi::IsInPool(first + LM_Phapi::kPoolBytes - 1));
    EXPECT_FALSE(LM_Phapi::IsInPool(first + LM_Phapi::kPoolBytes));
    // The byte before the pool, as an address: a pointer may not step in front of its array.
    const auto before_pool = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(first) - 1);
    EXPECT_FALSE(LM_Phapi::IsInPool(before_pool));
    EXPECT_FALSE(LM_Phapi::IsInPool(on_heap.get()));
    EXPECT_FALSE(LM_Phapi::IsInPool(&on_stack));
    LM_Phapi::AlignedBufFree(first);
}

TEST_F(Platform, WaitStatesGoToTheBankThatHoldsTheFpga) {
    m_board[Controller::kOr3] = 0xFFF08165;
    LM_Phapi::Get().SetFPGAAccessWS(15);
    // The wait states fill bits 4 to 7, so 15 turns the 6 there into F, and -1 brings the 6 back.
    // 16 would not fit the four bits and is refused.
    EXPECT_EQ(m_board[Controller::kOr3], 0xFFF001F5U);
    theLM_Phapi.SetFPGAAccessWS(-1);
    EXPECT_EQ(m_board[Controller::kOr3], 0xFFF00165U);
    EXPECT_EQ(ErrorOf([] { theLM_Phapi.SetFPGAAccessWS(16); }).line, 283U);

    // Initialize picks the bank from the base registers. The two bases lie on either side of a
    // boundary, and bank 0, one below 0xFA500000, is the one taken.
    m_board = {{Controller::kBr0, 0xFA4FFFFF}, {Controller::kOr0, 0x8030}, {Controller::kBr3, 0xFA500000}};
    theLM_Phapi.Initialize();
    theLM_Phapi.SetFPGAAccessWS(0);
    EXPECT_EQ(m_board[Controller::kOr0], 0x8000U);

    // Now neither base fits. After the failed Initialize there is no bank to write to, so even a
    // valid count is refused.
    m_board[Controller::kBr0] = 0;
    EXPECT_EQ(ErrorOf([] { theLM_Phapi.Initialize(); }).code, 37U);
    EXPECT_EQ(ErrorOf([] { theLM_Phapi.SetFPGAAccessWS(0); }).line, 276U);
}

TEST_F(Platform, SocketModesCountBothWays) {
    // DUTs count from the opposite end to sockets: sockets 1, 2 and 4 are DUTs 4, 3 and 1. Hence
    // DUT 3 below reads back as socket 2.
    EXPECT_EQ(ActiveDUTMaskGet(), 0b1101U);
    EXPECT_EQ(ActiveSocketMaskGet(), 0b1011);
    EXPECT_EQ(theLM_Phapi.FPGAVerGet(), Indexed(REG_VERSION) & 0xFFFF);
    uint32_t socket = 0;
    theLM_Phapi.SetSingleSktMode(3);
    EXPECT_TRUE(theLM_Phapi.ActiveReadSocketGet(&socket));
    EXPECT_EQ(socket, 2U);
    // The top four bits are the DUT mask and bits 8 and up hold the read DUT less one: DUT 3 gives
    // 0x4000 and 0x0200. Gang mode replaces only the mask, so the 2 stays in 0x3200.
    EXPECT_EQ(Indexed(REG_DUT_STATUS), 0x4200U);
    theLM_Phapi.SetGangSktMode(0b0011);
    EXPECT_FALSE(theLM_Phapi.ActiveReadDUTGet(&socket));
    EXPECT_EQ(Indexed(REG_DUT_STATUS), 0x3200U);
    // The last socket alone, and all four together, are the highest values taken.
    theLM_Phapi.SetSingleSktMode(4);
    EXPECT_EQ(Indexed(REG_DUT_STATUS), 0x8300U);
    theLM_Phapi.SetGangSktMode(0b1111);
    EXPECT_EQ(Indexed(REG_DUT_STATUS), 0xF300U);
    EXPECT_EQ(ErrorOf([] { theLM_Phapi.SetGangSktMode(16); }).line, 423U);
    EXPECT_EQ(ErrorOf([] { theLM_Phapi.SetSingleSktMode(5); }).line, 387U);
}

TEST_F(Platform, TheSocketFieldsAndTheScopePinKeepTheOtherBits) {
    Fpga& fpga = m_programmer.fpga;
    EXPECT_EQ(ActiveDUTMaskGet(), 0b1101U);
    fpga.Write16(Fpga::OffsetOf(REG_DUT_STATUS), 0xD005);
    theLM_Phapi.SetGangSktMode(0b0101);
    EXPECT_EQ(Indexed(REG_DUT_STATUS), 0x5005U);
    theLM_Phapi.SetSingleSktMode(2);
    EXPECT_EQ(Indexed(REG_DUT_STATUS), 0x2105U);

    fpga.Write16(0xC, 0x1234);
    ScopePinSet(true);
    // The pin is bit 7: 0x34 becomes 0xB4.
    EXPECT_EQ(fpga.Peek(0xC), 0x12B4U);
    ScopePinSet(false);
    EXPECT_EQ(fpga.Peek(0xC), 0x1234U);
}

// A pool that is full hands out nothing, and with no host to stop the caller nothing is built.
TEST_F(Platform, AnObjectThatThePoolCannotHoldIsNotBuilt) {
    LM_Phapi::LMRegisterAPI(nullptr);
    for (uint32_t n = 0; n < LM_Phapi::kMaxPoolEntries; ++n) ASSERT_NE(LM_Phapi::AlignedBufGet(4), nullptr);
    struct alignas(LM_Phapi::kPoolAlignment) Piece {
        std::array<uint32_t, 4> words{1, 2, 3, 4};
    };
    // PoolNew must check for null before it constructs, since Piece's initialisers would otherwise
    // write through the null pointer.
    EXPECT_EQ(LM_Phapi::PoolNew<Piece>(), nullptr);
    EXPECT_EQ(LM_Phapi::PoolEntries(), LM_Phapi::kMaxPoolEntries);
    EXPECT_EQ(m_programmer.os.console, "Error at ..\\LM_Phapi line 128: too many elements allocated\n");
    for (uint32_t n = 0; n < LM_Phapi::kMaxPoolEntries; ++n) LM_Phapi::AlignedBufFree(nullptr);
}

TEST_F(Platform, TheOscillatorAndTheAddressShiftTouchOnlyTheirBits) {
    const LM_Phapi& platform = LM_Phapi::Get();
    const uint32_t mode_a = Indexed(REG_MODE_A);
    const uint32_t line_drive = Indexed(REG_LINE_DRIVE);
    platform.SetGNGWSBit(true);
    platform.OSC_Control_A31(true, AlgorithmTypes::OSC_FREQ_E{0xA7});
    // 0x80 is the GNGWS bit and 0x1000 the oscillator's; the frequency goes to bits 16 to 23 of
    // the routing register. Switching off drops 0x1000, keeps 0x80 and sets bit 31 of the line
    // drive.
    EXPECT_EQ((Blocks{Indexed(REG_MODE_A), Indexed(REG_ROUTING)}), (Blocks{mode_a | 0x1080, 0xA70000}));
    platform.OSC_Control_A31(false, {});
    EXPECT_EQ((Blocks{Indexed(REG_MODE_A), Indexed(REG_LINE_DRIVE)}),
              (Blocks{mode_a | 0x80, line_drive | 0x80000000}));

    platform.EnableAddressShift(false);
    // Bit 1 is set when the shift is off, unless the hardware byte swap is on.
    EXPECT_EQ(Indexed(REG_MODE_B), 2U);
    platform.EnableHWByteSwap(true);
    platform.EnableAddressShift(false);
    EXPECT_EQ(Indexed(REG_MODE_B), 0U);
    platform.Set32BitAddressShift(1);
    EXPECT_EQ(Indexed(REG_MODE_B), 0x400U);
}

TEST(Oscillator, OffTheFpgaDrivesNoCycles) {
    Job job = SchemeJob(0x01, kLargePages, 4, {{}, {}});
    job.board.fpga = sim::FpgaModel::Accelerated();
    Programmer programmer(job);
    programmer.Initialize();
    const LM_Phapi& platform = LM_Phapi::Get();
    platform.OSC_Control_A31(false, {});
    const Outcome stopped = programmer.Run({Operation::kIdentify});
    // Both sockets fail as ordinary results, with no error raised, so the same programmer can run
    // again.
    EXPECT_EQ(stopped.failed.size(), 2U);
    EXPECT_FALSE(stopped.error) << stopped.error->what();
    platform.OSC_Control_A31(true, AlgorithmTypes::OSC_FREQ_E{0xA7});
    EXPECT_TRUE(programmer.Run({Operation::kIdentify}).AllPassed());

    // Nor does the state machine, whose blank check sends its own commands.
    programmer.PowerUp();
    platform.OSC_Control_A31(false, {});
    EXPECT_EQ(programmer.Perform(Operation::kBlankCheck), ALG_BLANK_FAIL);
}

TEST_F(Platform, TheClockGoesOnWhenTheMicrosecondsWrap) {
    m_programmer.os.microseconds = 0xFFFFFF00;
    EXPECT_EQ(theLM_Phapi.ClockMS(), 4294967U);
    m_programmer.os.microseconds = 5000;
    // The wrap adds 2^32: 4294967296 + 5000 microseconds is 4294972 whole milliseconds.
    EXPECT_EQ(theLM_Phapi.ClockMS(), 4294972U);
}

TEST_F(Platform, DebugTextReachesTheEventLogInLinesOnlyOnRequest) {
    vx_printf("early %d\n", 1);
    m_programmer.host.settings["Debug Messages in Eventlog"] = 1;
    theLM_Phapi.Initialize();
    vx_printf("%s\r\n\nnext", std::string(90, 'x').c_str());
    EXPECT_EQ(m_programmer.os.console, "early 1\n");
    // A line is cut at 85 characters, so 90 give 85 and 5. The carriage return and the empty line
    // leave no entry, and "next" is logged without a newline.
    EXPECT_EQ(m_programmer.host.log, (std::vector<std::string>{std::string(85, 'x'), "xxxxx", "next"}));
}

TEST_F(Platform, TheAllocationListShowsWhatIsStillLive) {
    const auto address = [](uintptr_t value) { return reinterpret_cast<const void*>(value); };
    AddMallocInfo(address(0x10), 1, "first");
    AddMallocInfo(address(0xAB), 2, "second");
    RemoveMallocInfo(address(0x10));
    // The second removal finds nothing; it must report that and leave the other entry alone.
    RemoveMallocInfo(address(0x10));
    DumpMallocInfo();
    EXPECT_EQ(m_programmer.os.console,
              "DynPtrArray::Remove: element not in list\nDumpMallocInfo:\nMALLOC: p=0xAB, second line 2\n");
}

TEST_F(Platform, ACacheFlushCoversEveryLineOfTheRange) {
    // The 18 bytes end at 0x1030 and so touch three 16-byte lines. With the processor version set
    // below, lines are 32 bytes and 0x201F to 0x203F touches two. An empty range flushes none.
    _FLUSH_CACHE(reinterpret_cast<const void*>(0x101F), 18);
    m_programmer.controller.processor_version = 0x00810000;
    _FLUSH_CACHE(reinterpret_cast<const void*>(0x201F), 33);
    _FLUSH_CACHE(reinterpret_cast<const void*>(0x301F), 0);
    EXPECT_EQ(m_programmer.controller.flushed_lines,
              (std::vector<uintptr_t>{0x1010, 0x1020, 0x1030, 0x2000, 0x2020}));
}

}  // namespace
}  // namespace test
