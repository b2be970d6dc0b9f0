// The FPGA layer by itself, against simulated chips.
#include "tests/alg/Fixture.h"

namespace test {
namespace {

using sim::Fpga;

class FpgaLayer : public testing::Test {
protected:
    void Start(sim::FpgaModel model, const Geometry& geometry = kLargePages) {
        m_programmer.emplace(
            Job{.board = {.fpga = model}, .device = geometry, .sockets = {{1}, {2}, {3}, {4}}});
        LM_Phapi::StaticInit();
        LM_Phapi::LMRegisterAPI(&m_programmer->host);
        if (m_stuck) m_programmer->fpga.StickBits(m_stuck->first, m_stuck->second);
        m_api.emplace();
        m_api->Initialize(&m_programmer->host, true);
        m_api->InitPins(PIN_CE_ALL, PIN_WE, PIN_RE, PIN_ALE, PIN_CLE);
        m_programmer->host.Supply1Set(300, true);
        m_api->PinSet(PIN_WP, PIN_HIGH);
        m_api->PinSet(PIN_CE_ALL, PIN_LOW);
    }

    void Stop() {
        m_api.reset();
        m_programmer.reset();
    }

    // Each socket's own page of block 0.
    void Address(uint8_t command, const SocketWords& pages, uint8_t confirm = 0) {
        m_api->CommandWrite(command);
        for (const SocketWords& cycle : {SocketWords{}, {}, pages, {}, {}}) m_api->AddrWriteSet(cycle);
        if (confirm != 0) Confirm(confirm);
    }

    void Confirm(uint8_t command) {
        m_api->CommandWrite(command);
        m_programmer->fpga.LetTimePass();
    }

    bool Printed(const char* text) { return m_programmer->os.console.find(text) != std::string::npos; }

    std::optional<std::pair<uint32_t, uint32_t>> m_stuck;
    std::optional<Programmer> m_programmer;
    std::optional<NANDHardwareAPI> m_api;
};

TEST_F(FpgaLayer, TellsTheFpgasApart) {
    for (const auto& [version, line] : {std::pair<uint16_t, const char*>{8, "Using standard FPGA (0x8)\n"},
                                        {0x0FFF, "Using standard FPGA (0xFFF)\n"},
                                        {0xF019, "Using Nandx16 TSOP FPGA (0xF019)\n"},
                                        {0x1234, "FPGA version (0x1234; revision 3)\n"},
                                        {0xF111, "Using Nand accelerated FPGA (0xF111; revision 3)\n"}}) {
        Start({version, 3});
        EXPECT_EQ(m_programmer->host.log.back(), line);
        EXPECT_EQ(m_api->SpeedUpInstalled(), version == 0xF111);
        Stop();
    }
}

TEST_F(FpgaLayer, TheSelfTestNamesWhatIsBroken) {
    for (const auto& [offset, text] : {std::pair<uint32_t, const char*>{Fpga::OffsetOf(REG_SOCKET_OUT + 1),
                                                                        "FPGARegisterTest failed - code 3"},
                                       {Fpga::kRam + 8188, "FPGATest_BRAM failed - code 1"},
                                       {Fpga::kSecondBuffer + 8, "FPGATest_BRAM failed - code 2"},
                                       {Fpga::kAddressQueue + 60, "FPGATest_BRAM failed - code 51"}}) {
        m_stuck = {offset, 0x100};
        EXPECT_STREQ(ErrorOf([&] { Start(sim::FpgaModel::Accelerated()); }).what(), text);
        EXPECT_EQ(m_programmer->host.LiveAllocations(), 0U);
        Stop();
    }
}

TEST_F(FpgaLayer, PlainCyclesProgramAndCompareEachSocketsOwnPage) {
    Start(sim::FpgaModel::Standard(), With16Bits(kLargePages));
    Address(0x80, {0, 1, 2, 3});
    m_api->DataWriteBuff16(Hex("12 34 56 78"));
    m_api->DataWriteSet({0x0000, 0x0001, 0x0103, 0x0000});
    Confirm(0x10);
    EXPECT_EQ(BytesAt(m_programmer->Chip(2).Page(0, 2), 0, 7), Hex("12 34 56 78 01 03 FF"));

    Address(0x00, {0, 1, 2, 2}, 0x30);
    EXPECT_EQ(m_api->DataCompareBuff16(Hex("12 34 56 78")), 0b1000U);
    EXPECT_EQ(m_api->DataCompareSet({0x0000, 0x0001, 0x0003, 0xFFFF}), 0b0100U);

    Address(0x00, {0, 1, 2, 3}, 0x30);
    BitErrorRecord record{7, 7, 7, 7};
    EXPECT_EQ(m_api->DataCompareBuff16(Hex("92 34 56 78 00 00"), 2, &record), 0b0100U);
    EXPECT_EQ(record, (BitErrorRecord{7, 7, 4 << 24 | 2, 7}));
}

TEST_F(FpgaLayer, TheStateMachineProgramsAndComparesFromEitherBank) {
    Start(sim::FpgaModel::Accelerated(3));
    m_api->SM_InitNandParameters({2112, 5, 8, 0, true, 10});
    EXPECT_TRUE(Printed("NOT supportted while uSdelayBusyPoll = #10!"));
    m_programmer->Chip(3).faults.fail_program = {0};
    m_programmer->Chip(1).faults.flipped_bits = {{0, 3, 0, 0}, {0, 3, 4, 7}};
    m_api->SM_SetSwitchMask();
    m_api->CopyData2BRAM(Hex("01 02 03 04 05"), true);
    m_api->CopyData2BRAM(Filled(4096, 0), false);
    m_api->SM_SetNandAddr({0, 0, 0x03020100, 0, 0}, true);

    m_api->SM_DataWriteBuff8(5, true);
    EXPECT_EQ(m_api->SM_ProgData_GetResult(), 0x22);
    EXPECT_TRUE(Printed("ProgData_GetResult: DUT timeout, mask 0x2\n"));
    EXPECT_EQ(BytesAt(m_programmer->Chip(2).Page(0, 2), 0, 6), Hex("01 02 03 04 05 FF"));

    m_programmer->Chip(4).faults.stuck_busy = true;
    m_api->SM_DataCompareBuff8(5, true, false);
    EXPECT_EQ(m_api->SM_BitErrorsGet(), 0x20F0U);
    EXPECT_EQ(m_api->SM_VerData_GetResult(), 0x1B);
    EXPECT_EQ(m_api->SM_VerData_GetResult(), 0);

    m_api->SM_ResetSwitchMask();
    m_api->SM_DataWriteBuff8(5, true);
    EXPECT_EQ(m_api->SM_ProgData_GetResult(), 0xFF);
}

TEST_F(FpgaLayer, RegistersThatDoNotHoldTheirValueAreErrors) {
    Start(sim::FpgaModel::Accelerated(6));
    const auto line_with = [&](uint32_t offset, uint32_t bits, const std::function<void()>& call) {
        m_programmer->fpga.StickBits(offset, bits);
        return ErrorOf(call).line;
    };
    const auto load = [&] { m_api->SM_InitNandParameters({1056, 4, 16, 3, false, 10}); };
    load();
    EXPECT_EQ(m_programmer->fpga.Peek(Fpga::kConfig), 0x3404U);
    EXPECT_EQ(m_programmer->fpga.Peek(Fpga::kBusyDelay), 480U);
    EXPECT_EQ(ErrorOf([&] { m_api->SM_InitNandParameters({1056, 4, 32, 0, false, 0}); }).line, 1395U);
    EXPECT_EQ(line_with(Fpga::kConfig, 0x80, load), 1403U);
    EXPECT_EQ(line_with(Fpga::kCount, 1, load), 1409U);
    EXPECT_EQ(line_with(Fpga::kCompareResult, 0x100, [&] { m_api->SM_VerData_GetResult(); }), 1814U);
    for (const auto& [offset, line] : {std::pair{Fpga::kCommand, 1582U},
                                       {Fpga::kCompareResult, 1585},
                                       {Fpga::kBitErrors, 1588},
                                       {Fpga::kLineConfig, 1639}}) {
        EXPECT_EQ(line_with(offset, 2, [&] { m_api->SetFPGADefaults(); }), line);
    }
}

TEST_F(FpgaLayer, ExtendedPinsFollowTheGroupsThatModeASelects) {
    Start(sim::FpgaModel::Accelerated(5));
    m_programmer->fpga.Write(Fpga::OffsetOf(REG_MODE_A), 0x8014, 0xFFFF);
    m_api->ExtPinEnable(true);
    m_api->ExtPinSet(PIN_CE_ALL, PIN_LOW, 0b0101);
    m_api->ExtPinSet(static_cast<PIN_NAME_E>(228), PIN_HIGH, 0b0011);
    EXPECT_EQ(m_programmer->fpga.Peek(Fpga::kExtPins), 0xFA30F0U);
    EXPECT_EQ(m_programmer->fpga.Peek(Fpga::OffsetOf(REG_MODE_A)), 0xC014U);
    EXPECT_EQ(ErrorOf([&] { m_api->ExtPinSet(PIN_WP, PIN_LOW, 1); }).line, 287U);
    Stop();
    Start(sim::FpgaModel::Standard());
    EXPECT_EQ(ErrorOf([&] { m_api->ExtPinEnable(false); }).line, 314U);
}

}  // namespace
}  // namespace test
