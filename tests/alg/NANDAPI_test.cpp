// The FPGA layer by itself, against simulated chips.
#include "tests/alg/Fixture.h"

namespace test {
namespace {

using sim::Fpga;

// Drives NANDHardwareAPI directly, with no algorithm above it, against four simulated chips.
// Sockets are numbered from 0 in masks and per-socket arrays, but the chips from 1 and in the
// opposite order: socket 0 is Chip(4) and socket 3 is Chip(1), so mask 0b0100 speaks of Chip(2). A
// test calls Start before it uses m_api, and Stop before it starts another board.
class FpgaLayer : public testing::Test {
protected:
    // Builds the board, registers the host, plants the fault a test asked for and only then
    // initialises the layer, whose self-test has to meet that fault. An error thrown on the way
    // leaves m_programmer in place, so the test can still read its log and console.
    void Start(sim::FpgaModel model, const Geometry& geometry = kLargePages) {
        m_programmer.emplace(
            Job{.board = {.fpga = model}, .device = geometry, .sockets = {{1}, {2}, {3}, {4}}});
        LM_Phapi::StaticInit();
        LM_Phapi::LMRegisterAPI(&m_programmer->host);
        if (m_stuck) m_programmer->fpga.StickBits(m_stuck->first, m_stuck->second, m_stuck_high);
        m_api.emplace();
        m_api->Initialize(&m_programmer->host, true);
        m_api->InitPins(PIN_CE_ALL, PIN_WE, PIN_RE, PIN_ALE, PIN_CLE);
        m_programmer->host.Supply1Set(300, true);
        // Write protect is active low on a NAND chip, so it goes high before anything is
        // programmed; chip enable is then left low, which keeps all four chips selected.
        m_api->PinSet(PIN_WP, PIN_HIGH);
        m_api->PinSet(PIN_CE_ALL, PIN_LOW);
        // The chips take nothing before their power-on time and the reset after it.
        os::delay(11);
        Confirm(0xFF);
    }

    void Stop() {
        // The layer goes first: its destructor still writes to the simulated hardware and the host
        // that m_programmer owns.
        m_api.reset();
        m_programmer.reset();
    }

    // Each socket's own page of block 0.
    void Address(uint8_t command, const SocketWords& pages, uint8_t confirm = 0) {
        m_api->CommandWrite(command);
        // Two column cycles of 0, then the low byte of the row, which may differ per socket, then
        // two more cycles of 0. With {0, 1, 2, 3} each socket opens the page of its own number.
        for (const SocketWords& cycle : {SocketWords{}, {}, pages, {}, {}}) m_api->AddrWriteSet(cycle);
        if (confirm != 0) Confirm(confirm);
    }

    void Confirm(uint8_t command) {
        m_api->CommandWrite(command);
        m_programmer->fpga.LetTimePass();
    }

    bool Printed(const char* text) { return m_programmer->os.console.find(text) != std::string::npos; }

    // Register offset and bits of a fault for the next Start. It stays set, so every later Start
    // in the same test plants it again until it is reset.
    std::optional<std::pair<uint32_t, uint32_t>> m_stuck;
    bool m_stuck_high = true;
    std::optional<Programmer> m_programmer;
    // Declared after m_programmer so that it is destroyed before it; a test that ends without Stop
    // relies on this order.
    std::optional<NANDHardwareAPI> m_api;
};

TEST_F(FpgaLayer, TellsTheFpgasApart) {
    // The version ranges are tested at their edges: 8 is the lowest standard version and 0x0FFF
    // still counts as one, while 0x1000 does not. Of these only 0xF111 has the speed-up.
    for (const auto& [version, line] : {std::pair<uint16_t, const char*>{8, "Using standard FPGA (0x8)\n"},
                                        {0x0FFF, "Using standard FPGA (0xFFF)\n"},
                                        {0x1000, "FPGA version (0x1000; revision 3)\n"},
                                        {0xF019, "Using Nandx16 TSOP FPGA (0xF019)\n"},
                                        {0x1234, "FPGA version (0x1234; revision 3)\n"},
                                        {0xF111, "Using Nand accelerated FPGA (0xF111; revision 3)\n"}}) {
        Start({version, 3});
        EXPECT_EQ(m_programmer->host.log.back(), line);
        EXPECT_EQ(m_api->SpeedUpInstalled(), version == 0xF111);
        Stop();
    }

    EXPECT_EQ(ErrorOf([&] { Start({7, 3}); }).line, 189U);
    EXPECT_EQ(m_programmer->host.log.back(),
              "I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n");
    Stop();
    EXPECT_EQ(ErrorOf([&] { Start({0xF110, 2}); }).line, 218U);
    EXPECT_EQ(m_programmer->host.log.back(), "Using Nand accelerated FPGA (0xF110; revision 2)\n");
    EXPECT_TRUE(Printed("obsolete FPGA revision 0x2"));
    Stop();
}

// The layer judges the FPGA anew at each initialisation, whatever it found before.
TEST_F(FpgaLayer, EachInitialisationFindsTheFpgaAnew) {
    Start(sim::FpgaModel::Accelerated());
    ASSERT_TRUE(m_api->SpeedUpInstalled());
    m_programmer.emplace(Job{.board = {.fpga = sim::FpgaModel::Standard()}, .sockets = {{1}}});
    LM_Phapi::StaticInit();
    LM_Phapi::LMRegisterAPI(&m_programmer->host);
    EXPECT_EQ(m_api->Initialize(&m_programmer->host, true), 0);
    EXPECT_FALSE(m_api->SpeedUpInstalled());
}

// A bit stuck low in the top bit of word 2 escapes the ramps, which never reach it there, and is
// found by the pattern, which puts 0xFFFFFFFF in that word.
TEST_F(FpgaLayer, TheSelfTestNamesWhatIsBroken) {
    struct Case {
        uint32_t offset;
        uint32_t bits;
        bool high;
        const char* text;
        uint32_t line;
    };
    // The code in each text tells which step of the self-test failed. In the two RAM buffers a bit
    // stuck high is caught by steps 1 and 2, while a top bit stuck low gets as far as step 50 or
    // 52. The word 2 spoken of above is the one at byte offset 8.
    for (const Case& c : std::vector<Case>{
             {Fpga::OffsetOf(REG_SOCKET_OUT + 1), 0x100, true, "FPGARegisterTest failed - code 3", 1974},
             {Fpga::OffsetOf(REG_LINE_MODE), 0x80, false, "FPGARegisterTest failed - code 7", 1974},
             {Fpga::kRam + 8188, 0x100, true, "FPGATest_BRAM failed - code 1", 2107},
             {Fpga::kSecondBuffer + 8, 0x100, true, "FPGATest_BRAM failed - code 2", 2107},
             {Fpga::kRam + 8, 0x80000000, false, "FPGATest_BRAM failed - code 50", 2107},
             {Fpga::kAddressQueue + 60, 0x100, true, "FPGATest_BRAM failed - code 51", 2107},
             {Fpga::kSecondBuffer + 8, 0x80000000, false, "FPGATest_BRAM failed - code 52", 2107},
         }) {
        m_stuck = {c.offset, c.bits};
        m_stuck_high = c.high;
        const sim::HostError error = ErrorOf([&] { Start(sim::FpgaModel::Accelerated()); });
        EXPECT_STREQ(error.what(), c.text);
        EXPECT_EQ(error.code, ERR_ASSERT);
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_EQ(m_programmer->host.LiveAllocations(), 0U);
        Stop();
    }

    // The block RAM test takes its 16 KB of host memory and gives it back.
    m_stuck.reset();
    // With the fault cleared the self-test passes. The allocation hook goes in after this Start,
    // so it sees the second Initialize alone.
    Start(sim::FpgaModel::Accelerated());
    std::vector<uint32_t> taken;
    m_programmer->host.on_allocation = [&](uint32_t bytes) { taken.push_back(bytes); };
    m_api->Initialize(&m_programmer->host, true);
    EXPECT_EQ(taken, std::vector<uint32_t>{16384});
    EXPECT_EQ(m_programmer->host.LiveAllocations(), 0U);
    Stop();

    // Register 9 holds only its low byte, so its upper byte is no fault.
    m_stuck = {Fpga::OffsetOf(REG_LINE_MODE), 0xFF00};
    m_stuck_high = true;
    EXPECT_EQ(ErrorOf([&] { Start(sim::FpgaModel::Accelerated()); }).line, 0U);
    EXPECT_TRUE(Printed("FPGARegisterTest\nFPGATest_BRAM\n"));
}

TEST_F(FpgaLayer, PlainCyclesProgramAndCompareEachSocketsOwnPage) {
    Start(sim::FpgaModel::Standard(), With16Bits(kLargePages));
    Address(0x80, {0, 1, 2, 3});
    m_api->DataWriteBuff16(Hex("12 34 56 78"));
    // One word per socket instead of the same for all. Socket 2 gets 0x0103, which its 16-bit chip
    // stores high byte first as 01 03; the byte after it stays erased at FF.
    m_api->DataWriteSet({0x0000, 0x0001, 0x0103, 0x0000});
    Confirm(0x10);
    EXPECT_EQ(BytesAt(m_programmer->Chip(2).Page(0, 2), 0, 7), Hex("12 34 56 78 01 03 FF"));

    // Socket 3 is pointed at page 2 although it programmed page 3, so it reads an erased page: the
    // common data fails there alone, and in the per-socket compare its 0xFFFF matches. Socket 2
    // fails that one because it holds 0x0103 and not 0x0003.
    Address(0x00, {0, 1, 2, 2}, 0x30);
    EXPECT_EQ(m_api->DataCompareBuff16(Hex("12 34 56 78")), 0b1000U);
    EXPECT_EQ(m_api->DataCompareSet({0x0000, 0x0001, 0x0003, 0xFFFF}), 0b0100U);
    EXPECT_EQ(m_programmer->fpga.Peek(Fpga::OffsetOf(REG_MODE_B)) & 0x8, 0U) << "compares stay per socket";
    for (const uint32_t socket : kSockets)
        EXPECT_EQ(m_programmer->fpga.Peek(Fpga::OffsetOf(REG_SOCKET_OUT + socket)), 0U) << "left behind";

    Address(0x00, {0, 1, 2, 3}, 0x30);
    BitErrorRecord record{7, 7, 7, 7};
    // With a record given, up to 2 wrong bits per socket are let through. 0x92 against the stored
    // 0x12 costs every socket one bit; the last word, expected as 0, adds 0, 1, 3 and 0, which
    // makes 1, 2, 4 and 1. Only socket 2 exceeds the limit, and its entry holds the count 4 in the
    // top byte and the word index 2 below it.
    EXPECT_EQ(m_api->DataCompareBuff16(Hex("92 34 56 78 00 00"), 2, &record), 0b0100U);
    EXPECT_EQ(record, (BitErrorRecord{7, 7, 4 << 24 | 2, 7}));
}

// A compare of each socket's own words stops at the first word that differs and names it and its
// socket, in the loop's full turns and in the words left over after them, with every socket holding
// data or any one of them without; a socket without data is left erased by the program.
TEST_F(FpgaLayer, EachSocketsOwnCompareStopsAtTheWordThatDiffers) {
    Start(sim::FpgaModel::Standard());
    constexpr uint32_t kWords = 20;  // a full turn of the loop and a few words after it
    constexpr uint32_t kEverySocket = 4;
    for (const uint32_t without : {kEverySocket, 0U, 1U, 2U, 3U}) {
        SCOPED_TRACE(without == kEverySocket ? std::string("every socket with data")
                                             : "socket " + std::to_string(without) + " without data");
        std::array<ByteVector, 4> pages;
        for (const uint32_t socket : kSockets) {
            // Socket 1 starts at 0x40 and socket 3 at 0xC0, and 20 words never reach the next
            // socket's range or 0xFF, so a word from the wrong socket, the wrong place or an
            // erased page cannot match by chance.
            for (uint32_t i = 0; i < kWords; ++i) pages[socket].push_back(uint8_t(socket * 0x40 + i));
        }
        if (without != kEverySocket) pages[without].clear();
        const auto spans = [](const std::array<ByteVector, 4>& bytes) {
            PerSocket<ConstBytes> out{};
            for (const uint32_t socket : kSockets) out[socket] = bytes[socket];
            return out;
        };
        // Nothing is erased between rounds, so each one takes four fresh pages. The round with
        // every socket gives (4 + 1) % 5 * 4 = 0 and starts at page 0; leaving out socket 0, 1, 2
        // or 3 starts at page 4, 8, 12 or 16.
        const auto page = uint16_t((without + 1) % 5 * 4);
        const SocketWords pages_of_each{page, uint16_t(page + 1), uint16_t(page + 2), uint16_t(page + 3)};
        Address(0x80, pages_of_each);
        struct SocketWrites final : sim::BusObserver {
            void Access(bool write, uint32_t, uint32_t address, uint32_t value) override {
                for (const uint32_t socket : kSockets) {
                    if (write && address == Fpga::kBase + Fpga::OffsetOf(REG_SOCKET_OUT + socket))
                        words[socket].push_back(uint16_t(value));
                }
            }
            std::array<std::vector<uint16_t>, 4> words;
        } writes;
        m_programmer->controller.observer = &writes;
        m_api->DataWriteSets(spans(pages), kWords, 1);
        m_programmer->controller.observer = nullptr;
        Confirm(0x10);
        for (const uint32_t socket : kSockets) {
            std::vector<uint16_t> expected;  // each word, then the register cleared
            for (uint32_t i = 0; i < kWords; ++i) {
                const uint16_t word = pages[socket].empty() ? 0xFFFF : pages[socket][i];
                expected.insert(expected.end(), {word, 0});
            }
            EXPECT_EQ(writes.words[socket], expected) << "socket " << socket;
        }
        for (const uint32_t socket : kSockets) {
            const ByteVector written = pages[socket].empty() ? ByteVector(kWords, 0xFF) : pages[socket];
            const uint32_t row = pages_of_each[socket];
            const uint32_t pages_per_block = kLargePages.pages_per_block;
            EXPECT_EQ(
                BytesAt(m_programmer->Chip(4 - socket).Page(row / pages_per_block, row % pages_per_block), 0,
                        kWords),
                written)
                << "socket " << socket;
        }

        struct Case {
            uint32_t socket;
            uint32_t word;  // kWords: none differs
            // The first number counts the words compared, including the one that differs, and the
            // second marks the socket that failed: a difference at word 3 of socket 0 ends with
            // {4, 0b0001}, and none at all with {20, 0}.
            controller::RunEnd end;
        };
        for (const Case& c :
             {Case{0, kWords, {kWords, 0}}, Case{0, 3, {4, 0b0001}}, Case{0, 17, {18, 0b0001}},
              Case{2, 19, {20, 0b0100}}, Case{1, 0, {1, 0b0010}}, Case{3, 9, {10, 0b1000}}}) {
            // The socket without data has an empty vector, so there is no byte to spoil and
            // indexing it would run past its end.
            if (c.socket == without && c.word < kWords) continue;
            SCOPED_TRACE(testing::Message() << "socket " << c.socket << ", word " << c.word);
            std::array<ByteVector, 4> expected = pages;
            if (c.word < kWords) expected[c.socket][c.word] ^= 0x01;
            Address(0x00, pages_of_each, 0x30);
            const controller::RunEnd end = m_api->DataCompareSets(spans(expected), 0, kWords, 1);
            EXPECT_EQ(end.words, c.end.words);
            EXPECT_EQ(end.read, c.end.read);
        }
    }
}

// On an 8-bit part the upper data lines float; only bits 0-7 of what a socket returned are errors.
TEST_F(FpgaLayer, ABitErrorCountOnABytePartLeavesTheUpperLinesOut) {
    Start(sim::FpgaModel::Standard());
    Address(0x80, {0, 0, 0, 0});
    m_api->DataWriteBuff8(Hex("12 34"));
    Confirm(0x10);
    m_programmer->fpga.StickBits(Fpga::OffsetOf(REG_SOCKET_IN + 2), 0xFF00);
    Address(0x00, {0, 0, 0, 0}, 0x30);
    BitErrorRecord record{};
    // 0x13 against 0x12 is one wrong bit and within the limit of 1. With 35 against 34 in the
    // second compare every socket reaches two, and socket 2 records count 2 at word 1; had its
    // upper lines counted as errors, its count would be higher.
    EXPECT_EQ(m_api->DataCompareBuff8(Hex("13 34"), 1, &record), 0U);
    Address(0x00, {0, 0, 0, 0}, 0x30);
    EXPECT_EQ(m_api->DataCompareBuff8(Hex("13 35"), 1, &record), 0b1111U);
    EXPECT_EQ(record[2], 2U << 24 | 1);
}

TEST_F(FpgaLayer, TheStateMachineProgramsAndComparesFromEitherBank) {
    Start(sim::FpgaModel::Accelerated(3));
    // In order: page size, address bytes, bus width, wait states, whether a read takes a second
    // command, and the delay in microseconds before polling busy. Revision 3 cannot do that delay
    // and says so.
    m_api->SM_InitNandParameters({2112, 5, 8, 0, true, 10});
    EXPECT_TRUE(Printed("NandAPI params: PageSize=2112\tNumAddrBytes=5\tTwoByteReadCmd=1\tWaitStates=0\n"));
    EXPECT_TRUE(Printed("NOT supportted while uSdelayBusyPoll = #10!"));
    // Chip 3 is socket 1 and fails to program; Chip 1 is socket 3 and returns two flipped bits, in
    // bytes 0 and 4 of page 3, the page that socket 3 is about to use.
    m_programmer->Chip(3).faults.fail_program = {0};
    m_programmer->Chip(1).faults.flipped_bits = {{0, 3, 0, 0}, {0, 3, 4, 7}};
    m_api->SM_SetSwitchMask();
    m_api->CopyData2BRAM(Hex("01 02 03 04 05"), true);
    // The other bank is filled with zeros, so a page taken from the wrong bank would show in the
    // chips.
    m_api->CopyData2BRAM(Filled(4096, 0), false);
    // One word per address cycle and one byte per socket in it, socket 0 in the lowest: in the
    // third cycle, the row's low byte, sockets 0 to 3 get pages 0 to 3.
    const AddressWords page_of_each{0, 0, 0x03020100, 0, 0};
    m_api->SM_SetNandAddr(page_of_each, true);

    m_api->SM_DataWriteBuff8(5, true);
    // The low four bits name the sockets that failed and the next four those that timed out. Here
    // both are socket 1, the one set up to fail.
    EXPECT_EQ(m_api->SM_ProgData_GetResult(), 0x22);
    EXPECT_TRUE(Printed("ProgData_GetResult: DUT timeout, mask 0x2\n"));
    EXPECT_EQ(BytesAt(m_programmer->Chip(2).Page(0, 2), 0, 6), Hex("01 02 03 04 05 FF"));

    m_api->SM_SetNandAddr(page_of_each, true);
    EXPECT_EQ(m_api->SM_DataCompareBuff8(5, true, false), 0);
    // Sockets 1 and 3 differ. The bit error counts below take four bits per socket: socket 3 has
    // its 2 flipped bits, and socket 1, whose program failed, stands at 0xF, the most the field
    // can hold.
    EXPECT_EQ(m_api->SM_VerData_GetResult(), 0x0A);
    EXPECT_EQ(m_api->SM_BitErrorsGet(), 0x20F0U);

    m_programmer->Chip(4).faults.stuck_busy = true;
    m_api->SM_SetNandAddr(page_of_each, true);
    m_api->SM_DataCompareBuff8(5, true, true);
    // Socket 0 is now stuck busy and joins sockets 1 and 3: 1 + 2 + 8 = 0xB failed, with only
    // socket 0 marked as timed out in the upper half.
    EXPECT_EQ(m_api->SM_VerData_GetResult(), 0x1B);
    EXPECT_TRUE(Printed("VerData_GetResult: DUT timeout, mask 0x1\n"));
    EXPECT_EQ(m_programmer->fpga.Peek(Fpga::kCommand), 0U)
        << "a failed compare is reset before it is reported";
    m_api->SM_Clear();
    EXPECT_EQ(m_api->SM_VerData_GetResult(), 0);

    // Without the switch mask the machine has no lines to the chips, so its page never ends. The
    // layer then gives up and fails every socket with 0xFF.
    m_api->SM_ResetSwitchMask();
    m_api->SM_SetNandAddr(page_of_each, true);
    m_api->SM_DataWriteBuff8(5, true);
    EXPECT_FALSE(Printed("ProgData_GetResult: SM timeout\n"));
    EXPECT_EQ(m_api->SM_ProgData_GetResult(), 0xFF);
    EXPECT_TRUE(Printed("ProgData_GetResult: SM timeout\n"));
    m_api->SM_SetNandAddr(page_of_each, true);
    m_api->SM_DataCompareBuff8(5, true, true);
    EXPECT_EQ(m_api->SM_VerData_GetResult(), 0xFF);
    EXPECT_TRUE(Printed("VerData_GetResult: SM timeout\n"));
    EXPECT_FALSE(Printed("unexpected failure"));
    EXPECT_TRUE(m_programmer->fpga.ProtocolFaults().empty());
}

// The machine is done only after as many status reads as the model says: the module must wait
// for up to 1,000,001 of them for a program and 100,001 for a compare. Then it may give up, look at
// the compare result of a machine still running, and fail every socket.
TEST_F(FpgaLayer, TheStateMachineIsWaitedForAsLongAsAPageMayTake) {
    // 0 puts the machine exactly at the last poll that the layer still waits for; 1 puts it one
    // poll beyond, where the layer gives up.
    for (const uint32_t beyond : {0U, 1U}) {
        sim::FpgaModel model = sim::FpgaModel::Accelerated();
        model.program_polls = 1000000 + beyond;
        model.compare_polls = 100000 + beyond;
        Start(model);
        const ProtocolFaultsExpected expected;
        m_api->SM_InitNandParameters({2112, 5, 8, 0, true, 0});
        m_api->SM_SetSwitchMask();
        m_api->CopyData2BRAM(Hex("01 02 03 04"), false);
        m_api->SM_SetNandAddr({}, false);
        m_api->SM_DataWriteBuff8(4, false);
        EXPECT_EQ(m_api->SM_ProgData_GetResult(), beyond == 0 ? 0 : 0xFF);
        m_api->SM_SetNandAddr({}, false);
        m_api->SM_DataCompareBuff8(4, false, true);
        EXPECT_EQ(m_api->SM_VerData_GetResult(), beyond == 0 ? 0 : 0xFF);
        // Reading the result of a machine that is still running counts as a protocol fault
        // elsewhere; after a full wait it must not.
        EXPECT_TRUE(expected.faults.empty());
        for (const char* line :
             {"ProgData_GetResult: unexpected failure \n", "VerData_GetResult: unexpected failure \n"})
            EXPECT_EQ(Printed(line), beyond == 1) << line;
        Stop();
    }
}

// What a real machine would not survive is a protocol fault, and the page does not run.
TEST_F(FpgaLayer, TheStateMachineRecordsCyclesItWouldNotSurvive) {
    // Writes a register directly, so a case can leave out or spoil one step of what the layer does
    // as a whole.
    const auto raw = [](uint32_t offset, uint32_t value) {
        controller::Write32(Fpga::kBase + offset, value);
    };
    const std::vector<std::pair<const char*, std::function<void(NANDHardwareAPI&)>>> cases{
        {"page data overwritten",
         [](NANDHardwareAPI& api) { api.SM_DataWriteBuff8(4, false), api.CopyData2BRAM(Hex("00"), false); }},
        {"address words overwritten",
         [](NANDHardwareAPI& api) { api.SM_DataWriteBuff8(4, true), api.SM_SetNandAddr({}, true); }},
        {"a page started while another runs",
         [&](NANDHardwareAPI& api) { api.SM_DataWriteBuff8(4, false), raw(Fpga::kCommand, 0x200); }},
        {"written while a page runs",
         [](NANDHardwareAPI& api) { api.SM_DataWriteBuff8(4, false), api.SM_SetInterleavedVerify(true); }},
        {"without its count word",
         [&](NANDHardwareAPI& api) {
             // The address words are renewed after the first page but the count word is not, and
             // the raw command starts the machine without it: both are used up by each page.
             api.SM_DataWriteBuff8(4, false), api.SM_ProgData_GetResult(), api.SM_SetNandAddr({}, false);
             raw(Fpga::kCommand, 0x100);
         }},
        {"without its address words",
         [](NANDHardwareAPI& api) {
             api.SM_DataWriteBuff8(4, false), api.SM_ProgData_GetResult(), api.SM_DataWriteBuff8(4, false);
         }},
        {"read before the page was done",
         [](NANDHardwareAPI& api) { api.SM_DataCompareBuff8(4, false, true), api.SM_BitErrorsGet(); }},
        {"read before the page was done",
         [&](NANDHardwareAPI& api) {
             api.SM_DataCompareBuff8(4, false, true);
             (void)controller::Read32(Fpga::kBase + Fpga::kCompareResult);
         }},
        {"while the reset is held",
         [&](NANDHardwareAPI& api) { raw(Fpga::kCommand, 0x10000), api.SM_DataWriteBuff8(4, false); }},
        {"does not name its bank's offset",
         [&](NANDHardwareAPI&) { raw(Fpga::kCount, 0x20000004), raw(0x80, 0x100); }},
        {"does not name its bank's offset",
         [&](NANDHardwareAPI&) { raw(Fpga::kCount, 0x40000004), raw(0x80, 0x100); }},
        {"asks for 6 address bytes",
         [&](NANDHardwareAPI& api) { raw(Fpga::kConfig, 0x306), api.SM_DataWriteBuff8(4, false); }},
        {"unknown command 0x401",
         [&](NANDHardwareAPI& api) {
             // The first page is finished and address and count are renewed, so the command itself
             // is the only thing wrong.
             api.SM_DataCompareBuff8(4, false, false), api.SM_VerData_GetResult(),
                 api.SM_SetNandAddr({}, false);
             raw(Fpga::kCount, 4), raw(Fpga::kCommand, 0x401);
         }},
        {"names no bus width",
         [&](NANDHardwareAPI& api) { raw(Fpga::kConfig, 0x005), api.SM_DataWriteBuff8(4, false); }},
        {"given lines 0x1 that carry no strobe or latch",
         [&](NANDHardwareAPI& api) { raw(Fpga::kSwitchData + 4, 0xF1), api.SM_DataWriteBuff8(4, false); }},
    };
    for (const auto& [fault, call] : cases) {
        Start(sim::FpgaModel::Accelerated());
        m_api->SM_InitNandParameters({2112, 5, 8, 0, true, 0});
        m_api->SM_SetSwitchMask();
        // Both banks get address words up front, so a case lacks nothing but what it means to
        // lack.
        for (const bool bank : {false, true}) m_api->SM_SetNandAddr({}, bank);
        const ProtocolFaultsExpected expected;
        call(*m_api);
        ASSERT_EQ(expected.faults.size(), 1U) << fault;
        EXPECT_NE(expected.faults[0].find(fault), std::string::npos) << expected.faults[0];
        Stop();
    }
}

// The reset clears the results only once timer 1 has moved on, and timer 1 moves with the bus.
TEST_F(FpgaLayer, TheStateMachineResetLastsATickOfTimer1) {
    Start(sim::FpgaModel::Accelerated());
    m_api->SM_InitNandParameters({2112, 5, 8, 0, true, 0});
    EXPECT_EQ(ErrorOf([&] { m_api->SM_Clear(); }).line, 0U);
    m_api->SM_SetSwitchMask();
    // A byte of 00 against an erased page differs in all eight bits, hence 0x8888: 8 for each of
    // the four sockets.
    m_api->CopyData2BRAM(Hex("00"), false);
    m_api->SM_SetNandAddr({}, false);
    m_api->SM_DataCompareBuff8(1, false, true);
    EXPECT_EQ(m_api->SM_VerData_GetResult(), 0x0F);
    EXPECT_EQ(m_api->SM_BitErrorsGet(), 0x8888U);

    const auto timer = [] { return controller::Read16(0xFA20099C); };
    // Runs to the moment timer 1 changes, so that the two writes below, setting the reset and
    // releasing it, fall within one tick. The loop ends because each read is a bus access and
    // moves the timer.
    for (const uint16_t tick = timer(); timer() == tick;) {
    }
    for (const uint32_t command : {0x10000, 0}) controller::Write32(Fpga::kBase + Fpga::kCommand, command);
    EXPECT_EQ(m_api->SM_BitErrorsGet(), 0x8888U);
    EXPECT_EQ(ErrorOf([&] { m_api->SM_Clear(); }).line, 0U);
    EXPECT_EQ(m_api->SM_BitErrorsGet(), 0U);
}

// The compare leaves out what the compare mask leaves out; the configuration says how many address
// bytes go out, how wide a cycle is and whether a read needs its confirm.
TEST_F(FpgaLayer, TheStateMachineFollowsItsConfigurationAndTheCompareMask) {
    const ByteVector data = Hex("12 34 56 78");
    // Programs four bytes and compares them, with the mask applied to the compare alone. The count
    // is in bus cycles: 4 * 8 / 16 = 2 on a 16-bit bus and 4 on an 8-bit one.
    const auto program_and_compare = [&](const NAND_API_PARMS& parms, uint16_t mask) {
        m_api->SM_InitNandParameters(parms);
        m_api->SM_SetSwitchMask();
        m_api->CopyData2BRAM(data, false);
        m_api->SM_SetNandAddr({}, false);
        m_api->SM_DataWriteBuff8(4 * 8 / parms.DataWidth, false);
        EXPECT_EQ(m_api->SM_ProgData_GetResult(), 0);
        controller::Write16(Fpga::kBase + Fpga::kCompareMask, mask);
        m_api->SM_SetNandAddr({}, false);
        m_api->SM_DataCompareBuff8(4 * 8 / parms.DataWidth, false, true);
        return m_api->SM_VerData_GetResult();
    };
    Start(sim::FpgaModel::Accelerated(), With16Bits(kLargePages));
    // Bit 2 of byte 1, which is the low half of the first 16-bit word: bus bit 2, mask 0x0004.
    // Chip 4 is socket 0, hence the result 0x01 while nothing is masked.
    m_programmer->Chip(4).faults.flipped_bits = {{0, 0, 1, 2}};
    EXPECT_EQ(program_and_compare({1056, 5, 16, 0, true, 0}, 0), 0x01);
    m_api->SM_Clear();
    EXPECT_EQ(program_and_compare({1056, 5, 16, 0, true, 0}, 0x0004), 0);
    Stop();

    Start(sim::FpgaModel::Accelerated(), With16Bits(kLargePages));
    // Configured for bytes on a 16-bit chip, the machine spends one word per byte. The upper half
    // stays FF in the chip and has to be masked out of the compare.
    EXPECT_EQ(program_and_compare({1056, 5, 8, 0, true, 0}, 0xFF00), 0);  // a cycle of bytes
    EXPECT_EQ(BytesAt(m_programmer->Chip(1).Page(0, 0), 0, 8), Hex("FF 12 FF 34 FF 56 FF 78"));
    Stop();

    Start(sim::FpgaModel::Accelerated());
    // Without the confirm the chips never start the read and every socket fails, although the data
    // below did reach the page.
    EXPECT_EQ(program_and_compare({2112, 5, 8, 0, false, 0}, 0xFF00), 0xF);  // no read confirm
    EXPECT_EQ(BytesAt(m_programmer->Chip(1).Page(0, 0), 0, 4), data);
    Stop();

    Start(sim::FpgaModel::Accelerated());
    // The chips need five address bytes, so with four the program does not take place; the result
    // is not looked at, only the untouched page.
    program_and_compare({2112, 4, 8, 0, true, 0}, 0xFF00);  // the row's last byte never goes out
    EXPECT_EQ(m_programmer->Chip(1).Page(0, 0), Filled(2112));
}

// The machine drives the latches only through the lines that it is given.
TEST_F(FpgaLayer, TheStateMachineReachesTheChipsOnlyThroughItsLines) {
    Start(sim::FpgaModel::Accelerated());
    m_api->SM_InitNandParameters({2112, 5, 8, 0, true, 0});
    m_api->SM_SetSwitchMask();
    // Written after SM_SetSwitchMask, which would put the full set of lines back.
    controller::Write32(Fpga::kBase + Fpga::kSwitchData + 4, 0xD0);  // no ALE
    m_api->CopyData2BRAM(Hex("12"), false);
    m_api->SM_SetNandAddr({}, false);
    m_api->SM_DataWriteBuff8(1, false);
    EXPECT_EQ(m_api->SM_ProgData_GetResult(), 0xFF);
    EXPECT_EQ(m_programmer->Chip(1).Page(0, 0), Filled(2112));
}

// The defaults take the bus back from the state machine, as after a run that an error cut short, and
// the layer knows it: the next status poll goes to the chips.
TEST_F(FpgaLayer, TheDefaultsTakeTheBusBackFromTheStateMachine) {
    Start(sim::FpgaModel::Accelerated());
    m_api->SM_InitNandParameters({2112, 5, 8, 0, true, 0});
    m_api->SM_SetSwitchMask();
    ASSERT_TRUE(m_api->SM_OwnsBus());
    m_api->SetFPGADefaults();
    EXPECT_FALSE(m_api->SM_OwnsBus());
    EXPECT_EQ(m_programmer->fpga.Peek(Fpga::kSwitchData + 4), 0U);
}

TEST_F(FpgaLayer, RegistersThatDoNotHoldTheirValueAreErrors) {
    Start(sim::FpgaModel::Accelerated(6));
    const auto line_with = [&](uint32_t offset, uint32_t bits, const std::function<void()>& call) {
        m_programmer->fpga.StickBits(offset, bits);
        return ErrorOf(call).line;
    };
    // Revision 6 does take the delay: 10 microseconds at 48 MHz are 480 clocks. In the
    // configuration 0x3404 the top digit holds the 3 wait states and the low byte the 4 address
    // bytes.
    const auto load = [&] { m_api->SM_InitNandParameters({1056, 4, 16, 3, false, 10}); };
    load();
    EXPECT_EQ(m_programmer->fpga.Peek(Fpga::kConfig), 0x3404U);
    EXPECT_EQ(m_programmer->fpga.Peek(Fpga::kBusyDelay), 480U);
    EXPECT_TRUE(Printed("NandAPI params: PageSize=1056\tNumAddrBytes=4\tTwoByteReadCmd=0\tWaitStates=3\n"));
    EXPECT_TRUE(Printed("*m_SM_BUSYWAIT_REG = #480(clks at 48Mhz)\n"));
    EXPECT_EQ(ErrorOf([&] { m_api->SM_InitNandParameters({1056, 4, 32, 0, false, 0}); }).line, 1395U);
    EXPECT_EQ(line_with(Fpga::kConfig, 0x80, load), 1403U);
    EXPECT_EQ(line_with(Fpga::kCount, 1, load), 1409U);
    m_programmer->fpga.StickBits(Fpga::kCount, 0);
    m_api->SM_Clear();  // a clean finish, with 0x100 in the result alone
    EXPECT_EQ(line_with(Fpga::kCompareResult, 0x100, [&] { m_api->SM_VerData_GetResult(); }), 1814U);
    EXPECT_TRUE(Printed("VerData_GetResult: SM_COMP_Q_REG return 0x100\n"));
    struct Stuck {
        uint32_t offset;
        uint32_t bits;
        uint32_t line;
    };
    for (const Stuck& stuck : std::vector<Stuck>{{Fpga::kCommand, 2, 1582},
                                                 {Fpga::kCommand, 1, 1579},
                                                 {Fpga::kCompareResult, 2, 1585},
                                                 {Fpga::kBitErrors, 2, 1588},
                                                 {Fpga::kLineConfig, 2, 1639}}) {
        EXPECT_EQ(line_with(stuck.offset, stuck.bits, [&] { m_api->SetFPGADefaults(); }), stuck.line);
    }
}

// Legacy chip enable knows only low and high; a page larger than its bank does not go into block RAM.
TEST_F(FpgaLayer, WhatTheLayerCannotDoIsAnError) {
    Start(sim::FpgaModel::Accelerated(3));
    const sim::HostError level = ErrorOf([&] { m_api->PinSet(PIN_CE_ALL, static_cast<PIN_LEVEL_E>(2)); });
    EXPECT_EQ(level.code, ERR_ALG_CONFIG);
    EXPECT_EQ(level.line, 362U);
    // One byte more than the 4096 that a bank holds in this layout.
    const sim::HostError page = ErrorOf([&] { m_api->CopyData2BRAM(Filled(4097), true); });
    EXPECT_EQ(page.code, ERR_ASSERT);
    EXPECT_STREQ(page.what(), "page does not fit the block RAM");
}

// The data pins are driven or read once with the strobes held, and only on a legacy adapter.
TEST_F(FpgaLayer, TheDataPinsAreSetOnlyOnALegacyAdapter) {
    struct Cycles final : sim::BusObserver {
        void Access(bool write, uint32_t, uint32_t address, uint32_t) override {
            if (address == Fpga::kBase + Fpga::kGangPort) (write ? writes : reads)++;
        }
        uint32_t writes = 0;
        uint32_t reads = 0;
    } cycles;
    Start(sim::FpgaModel::Standard());
    m_programmer->controller.observer = &cycles;
    m_api->SetDataPins(0xFFFF, true);
    m_api->SetDataPins(0, false);
    EXPECT_EQ(cycles.writes, 1U);
    EXPECT_EQ(cycles.reads, 1U);
    EXPECT_EQ(m_programmer->fpga.Peek(Fpga::OffsetOf(REG_LINE_DRIVE)) & 0x40, 0U);

    NANDHardwareAPI routed;
    routed.Initialize(&m_programmer->host, false);
    // Taken after Initialize, so any access counted later comes from SetDataPins, which must do
    // nothing on an adapter with routed pins.
    const uint64_t accesses = m_programmer->controller.accesses;
    routed.SetDataPins(0xFFFF, true);
    routed.SetDataPins(0, false);
    EXPECT_EQ(m_programmer->controller.accesses, accesses);
    m_programmer->controller.observer = nullptr;
}

// Each group of extended pins has its bit in mode A and its field of four sockets in their register.
TEST_F(FpgaLayer, EachExtendedPinHasItsOwnField) {
    struct Group {
        uint32_t pin;
        uint16_t mode_bit;
        uint32_t field;
    };
    Start(sim::FpgaModel::Accelerated(5));
    const auto ext_pins = [&] { return m_programmer->fpga.Peek(Fpga::kExtPins); };
    for (const Group& group : std::vector<Group>{{4, 1U << 2, 0xF0000},
                                                 {8, 1U << 2, 0xF0000},
                                                 {225, 1U << 3, 0xF},
                                                 {226, 1U << 4, 0xF0},
                                                 {227, 1U << 5, 0xF00},
                                                 {228, 1U << 6, 0xF000},
                                                 {26, 1U << 15, 0xF00000}}) {
        m_programmer->fpga.Write(Fpga::OffsetOf(REG_MODE_A), group.mode_bit, 0xFFFF);
        m_api->ExtPinEnable(true);
        EXPECT_EQ(ext_pins(), group.field) << group.pin;
        const auto pin = static_cast<PIN_NAME_E>(group.pin);
        m_api->ExtPinSet(pin, PIN_LOW, 0b0110);
        // field / 0xF is the field's lowest bit, so the product moves a socket mask into place:
        // 0xF0000 / 0xF * 0b0110 = 0x60000, which leaves 0x90000. Raising socket 2 again then
        // leaves only socket 1 low, 0xD0000.
        EXPECT_EQ(ext_pins(), group.field & ~(group.field / 0xF * 0b0110)) << group.pin;
        m_api->ExtPinSet(pin, PIN_HIGH, 0b0100);
        EXPECT_EQ(ext_pins(), group.field & ~(group.field / 0xF * 0b0010)) << group.pin;
        const sim::HostError error = ErrorOf([&] { m_api->ExtPinSet(pin, static_cast<PIN_LEVEL_E>(2), 1); });
        EXPECT_EQ(error.code, ERR_PARAM_RANGE);
        EXPECT_EQ(error.line, 302U);
    }
    for (const uint32_t neighbour : {0, 3, 5, 7, 9, 25, 27, 224, 229}) {
        const sim::HostError error =
            ErrorOf([&] { m_api->ExtPinSet(static_cast<PIN_NAME_E>(neighbour), PIN_HIGH, 1); });
        EXPECT_EQ(error.code, ERR_PARAM_RANGE);
        EXPECT_EQ(error.line, 287U) << neighbour;
    }
    Stop();
    for (const sim::FpgaModel model : {sim::FpgaModel::Standard(), sim::FpgaModel::Accelerated(4)}) {
        Start(model);
        const sim::HostError error = ErrorOf([&] { m_api->ExtPinSet(PIN_CE_ALL, PIN_HIGH, 1); });
        EXPECT_EQ(error.code, ERR_ASSERT);
        EXPECT_EQ(error.line, 276U);
        EXPECT_STREQ(error.what(), "assert failed: IsDUTSpecificCESupported()==true");
        Stop();
    }
}

TEST_F(FpgaLayer, ExtendedPinsFollowTheGroupsThatModeASelects) {
    Start(sim::FpgaModel::Accelerated(5));
    // Bits 2, 4 and 15 select three groups, so enabling gives 0xFF00F0. Lowering sockets 0 and 2
    // of the chip enables makes it 0xFA00F0, and raising sockets 0 and 1 of pin 228 adds 0x3000,
    // although its group was not selected.
    m_programmer->fpga.Write(Fpga::OffsetOf(REG_MODE_A), 0x8014, 0xFFFF);
    m_api->ExtPinEnable(true);
    m_api->ExtPinSet(PIN_CE_ALL, PIN_LOW, 0b0101);
    m_api->ExtPinSet(static_cast<PIN_NAME_E>(228), PIN_HIGH, 0b0011);
    EXPECT_EQ(m_programmer->fpga.Peek(Fpga::kExtPins), 0xFA30F0U);
    // Enabling also sets bit 14 of mode A: 0x8014 becomes 0xC014.
    EXPECT_EQ(m_programmer->fpga.Peek(Fpga::OffsetOf(REG_MODE_A)), 0xC014U);
    EXPECT_EQ(ErrorOf([&] { m_api->ExtPinSet(PIN_WP, PIN_LOW, 1); }).line, 287U);
    Stop();
    Start(sim::FpgaModel::Standard());
    EXPECT_EQ(ErrorOf([&] { m_api->ExtPinEnable(false); }).line, 314U);
}

// The routing register's read-enable step keeps its bits 12-15 and the write-enable step its bits
// 10-15, whatever they held; the line configuration starts from 0 and gets the bit of each routed line.
TEST_F(FpgaLayer, EachPinIsRoutedByItsOwnFields) {
    struct Case {
        std::array<PIN_NAME_E, 4> pins;  // WE, RE, ALE, CLE
        uint16_t routing;
        uint32_t line_configuration;
    };
    constexpr uint32_t kFound = 0xF0FF1234;  // routing in the upper half, as the big-endian bus has it
    const uint32_t routing = Fpga::OffsetOf(REG_ROUTING);
    Start(sim::FpgaModel::Accelerated());
    // Bits 12-15 are 0xF in every routing value because they were found that way. In the line
    // configuration PIN_OE_BB shows as the shared bit 0x00400000 of the first two rows; the last
    // row ends with the routing as it was found and a configuration of 0.
    for (const Case& c : std::vector<Case>{
             {{PIN_WE_BA, PIN_OE_BB, PIN_ALE_BC, PIN_CLE_BD}, 0xF900, 0x0E400000},
             {{PIN_WE_6, PIN_OE_BB, PIN_ALE_BE, PIN_CLE_B1}, 0xF800, 0x20400000},
             {{PIN_WE_BA, PIN_OE_9, PIN_ALE_B2, PIN_CLE_BD}, 0xF100, 0x0C000000},
             {{PIN_WE_10, PIN_OE_5, PIN_ALE_B2, PIN_CLE_B1}, 0xF0FF, 0},
         }) {
        // Both registers start out with stale bits, so whatever is wrongly kept or wrongly cleared
        // shows. The lower half of the first, 0x1234, lies beside the routing and must survive.
        m_programmer->fpga.Write(routing, kFound, 0xFFFFFFFF);
        m_programmer->fpga.Write(Fpga::kLineConfig, 0xFFFFFFFF, 0xFFFFFFFF);
        NANDHardwareAPI api;
        api.Initialize(&m_programmer->host, false);
        api.InitPins(PIN_CE, c.pins[0], c.pins[1], c.pins[2], c.pins[3]);
        EXPECT_EQ(m_programmer->fpga.Peek(routing), uint32_t{c.routing} << 16 | (kFound & 0xFFFF))
            << c.routing;
        EXPECT_EQ(m_programmer->fpga.Peek(Fpga::kLineConfig), c.line_configuration) << c.routing;
    }
}

// The state machine is given exactly the lines and host strobes of the pins named last: what an earlier
// set of pins asked for is gone.
TEST_F(FpgaLayer, TheStateMachineIsGivenTheLinesOfThePinsNamedLast) {
    struct Pins {
        std::array<PIN_NAME_E, 5> pins;  // CE, WE, RE, ALE, CLE
        uint32_t lines;
        uint32_t modes;
    };
    const Pins routed{{PIN_CE, PIN_WE_BA, PIN_OE_BB, PIN_ALE_BC, PIN_CLE_BD}, 0x3C000000, 0};
    const Pins host{{PIN_CE_ALL, PIN_WE_6, PIN_OE_5, PIN_ALE_B2, PIN_CLE_B1}, 0x00060000, 0x6};
    Start(sim::FpgaModel::Accelerated());
    NANDHardwareAPI api;
    api.Initialize(&m_programmer->host, false);
    // The routed pins come twice, with the host's in between: a line or strobe left over from the
    // host's set would show in the third round.
    for (const Pins& set : {routed, host, routed}) {
        api.InitPins(set.pins[0], set.pins[1], set.pins[2], set.pins[3], set.pins[4]);
        api.SM_SetSwitchMask();
        EXPECT_EQ(m_programmer->fpga.Peek(Fpga::kSwitchData + 4), set.lines);
        EXPECT_EQ(m_programmer->fpga.Peek(Fpga::kSwitchData + 8), set.modes);
        api.SM_ResetSwitchMask();
    }
}

// A device record that names pins the board cannot route is refused at the line that names the pin.
TEST_F(FpgaLayer, PinsThatTheBoardCannotRouteAreRefused) {
    struct Case {
        sim::FpgaModel fpga;
        bool legacy;
        std::array<PIN_NAME_E, 4> pins;  // WE, RE, ALE, CLE
        uint32_t line;
        const char* text;
    };
    const auto accelerated = sim::FpgaModel::Accelerated();
    const auto standard = sim::FpgaModel::Standard();
    // Line control and FPGA type decide which check applies: the ALE and CLE texts are the same
    // for both FPGAs, but each FPGA raises them from its own place. Each row spoils one pin and
    // keeps the others valid.
    for (const Case& c : std::vector<Case>{
             {standard,
              true,
              {PIN_WE_BA, PIN_RE, PIN_ALE, PIN_CLE},
              503,
              "An adapter with legacy line control takes WE, RE, ALE and CLE on their usual pins; the device "
              "record must give those"},
             {standard,
              false,
              {PIN_WE_BA, PIN_RE, PIN_ALE_B2, PIN_CLE_B1},
              528,
              "unsupported setting for OE pin"},
             {standard,
              false,
              {PIN_WE, PIN_OE_BB, PIN_ALE_B2, PIN_CLE_B1},
              548,
              "unsupported setting for WE pin"},
             {standard,
              false,
              {PIN_WE_BA, PIN_OE_BB, PIN_WP, PIN_CLE_B1},
              558,
              "unsupported setting for ALE pin"},
             {standard,
              false,
              {PIN_WE_BA, PIN_OE_BB, PIN_ALE_B2, PIN_WP},
              564,
              "unsupported setting for CLE pin"},
             {accelerated,
              false,
              {PIN_WE_BA, PIN_OE_BB, PIN_CLE_BD, PIN_CLE_B1},
              590,
              "unsupported setting for ALE pin"},
             {accelerated,
              false,
              {PIN_WE_BA, PIN_OE_BB, PIN_ALE_B2, PIN_ALE_BC},
              608,
              "unsupported setting for CLE pin"},
         }) {
        Start(c.fpga);
        {
            NANDHardwareAPI api;
            api.Initialize(&m_programmer->host, c.legacy);
            const sim::HostError error =
                ErrorOf([&] { api.InitPins(PIN_CE_ALL, c.pins[0], c.pins[1], c.pins[2], c.pins[3]); });
            EXPECT_EQ(error.line, c.line);
            EXPECT_STREQ(error.what(), c.text);
        }
        Stop();
    }
}

TEST_F(FpgaLayer, TheHostsAccessTimingIsGivenBackWhenTheLayerGoes) {
    Start(sim::FpgaModel::Accelerated());
    m_programmer->host.access_timing = 7;
    m_api.reset();
    EXPECT_EQ(m_programmer->host.access_timing, 0U);
}

// What the layer set for NAND work is given back when it goes: legacy mode, the strobes of mode B, the
// memory controller's wait states, and the state machine's hold on the bus.
TEST_F(FpgaLayer, TheLayerGivesTheHardwareBackWhenItGoes) {
    Start(sim::FpgaModel::Accelerated());
    m_api->SM_InitNandParameters({2112, 5, 8, 0, true, 0});
    m_api->SM_SetSwitchMask();
    const uint32_t mode_b = Fpga::OffsetOf(REG_MODE_B);
    // The bits must be set first, or finding them clear at the end would prove nothing; the wait
    // states below are checked in the same way.
    ASSERT_EQ(m_programmer->fpga.Peek(mode_b) & 0x110, 0x110U);
    LM_Phapi::Get().SetFPGAAccessWS(5);
    ASSERT_FALSE(m_programmer->controller.LeftAsFound());
    m_api->CopyData2BRAM(Hex("12"), false);
    m_api->SM_SetNandAddr({}, false);
    // A page is started and never waited for, so the layer goes while the machine still holds the
    // bus.
    m_api->SM_DataWriteBuff8(1, false);
    m_api.reset();
    EXPECT_EQ(m_programmer->fpga.Peek(mode_b) & 0x110, 0U);
    EXPECT_TRUE(m_programmer->controller.LeftAsFound());
    for (const uint32_t mask : {0, 4, 8}) EXPECT_EQ(m_programmer->fpga.Peek(Fpga::kSwitchData + mask), 0U);
    EXPECT_EQ(controller::Read32(Fpga::kBase + Fpga::kCommand), 0U);
}

// A layer that never learnt its host says so, and has nothing to give back and no register to touch.
TEST_F(FpgaLayer, ALayerNeverInitialisedLeavesTheHardwareAlone) {
    Start(sim::FpgaModel::Accelerated());
    m_programmer->host.access_timing.reset();
    const uint64_t accesses = m_programmer->controller.accesses;
    { NANDHardwareAPI idle; }
    {
        NANDHardwareAPI without_host;
        // Without a host Initialize returns 1 and stops before it touches the FPGA, whichever kind
        // of line control is asked for.
        EXPECT_EQ(without_host.Initialize(nullptr, true), 1);
        EXPECT_EQ(without_host.Initialize(nullptr, false), 1);
    }
    EXPECT_EQ(m_programmer->controller.accesses, accesses);
    EXPECT_FALSE(m_programmer->host.access_timing.has_value());
}

// An error while the layer goes has no operation left to fail; it is told on the debug console.
TEST_F(FpgaLayer, ALayerThatCannotRestoreTheDefaultsSaysSo) {
    Start(sim::FpgaModel::Accelerated());
    // The command register no longer reads back as written, so restoring the defaults fails inside
    // the destructor. An exception that left a destructor would end the program, so it has to be
    // caught there.
    m_programmer->fpga.StickBits(Fpga::kCommand, 2);
    m_api.reset();
    EXPECT_TRUE(Printed("NANDHardwareAPI: could not restore the hardware defaults\n"));
}

// Either bank, with one page buffer or two, on either bus: each layout has its own offset of the
// second bank, and the machine runs only with the right one.
TEST_F(FpgaLayer, TheStateMachineRunsFromEitherBankOfEachLayout) {
    for (const uint8_t revision : {3, 4}) {
        for (const uint32_t width : {8U, 16U}) {
            Start(sim::FpgaModel::Accelerated(revision), width == 16 ? With16Bits(kLargePages) : kLargePages);
            const uint32_t page_words = width == 16 ? 1056 : 2112;
            m_api->SM_InitNandParameters({page_words, 5, width, 0, true, 0});
            m_api->SM_SetSwitchMask();
            for (const bool bank : {false, true}) {
                const ByteVector data = Hex(bank ? "A1 B2 C3 D4" : "11 22 33 44");
                // Each socket's byte of the row is 1 for the second bank, so the two banks go to
                // pages 1 and 0, and their different data shows which one the machine used.
                const AddressWords page{0, 0, bank ? 0x01010101U : 0U, 0, 0};
                m_api->CopyData2BRAM(data, bank);
                m_api->SM_SetNandAddr(page, bank);
                m_api->SM_DataWriteBuff8(4 * 8 / width, bank);
                EXPECT_EQ(m_api->SM_ProgData_GetResult(), 0) << int{revision} << " " << width;
                m_api->SM_SetNandAddr(page, bank);
                m_api->SM_DataCompareBuff8(4 * 8 / width, bank, true);
                EXPECT_EQ(m_api->SM_VerData_GetResult(), 0) << int{revision} << " " << width;
                EXPECT_EQ(BytesAt(m_programmer->Chip(3).Page(0, bank ? 1 : 0), 0, 4), data);
            }
            EXPECT_FALSE(Printed("Delay before busy poll NOT supportted")) << "no delay was asked for";
            Stop();
        }
    }
}

}  // namespace
}  // namespace test
