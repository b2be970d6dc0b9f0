// The lines between the FPGA and the chips: each field that routes one, undone behind the module's
// back, cuts the chips off as it would on a board.
#include "tests/alg/Fixture.h"

namespace test {
namespace {

using sim::Fpga;

constexpr uint32_t kAny = 0;
constexpr uint32_t kAcceleratedOnly = 1;
// Also cuts off the pages of the state machine, which drives its lines itself.
constexpr uint32_t kStateMachineToo = 2;

struct Cut {
    const char* pins;
    const char* what;
    uint32_t offset;
    uint32_t bits;
    uint32_t value;
    uint32_t boards = kAny;
};

const std::vector<Cut> kCuts{
    {"legacy", "legacy mode off", Fpga::OffsetOf(REG_MODE_B), 0x10, 0},
    {"legacy", "strobes off the legacy lines", Fpga::OffsetOf(REG_MODE_B), 0x100, 0},
    {"legacy", "write enable held", Fpga::OffsetOf(REG_LINE_DRIVE), 0x40, 0x40},
    {"legacy", "read enable held", Fpga::OffsetOf(REG_LINE_DRIVE), 0x80, 0x80},
    {"legacy", "command latch not driven", Fpga::OffsetOf(REG_LINE_DRIVE), 0x10, 0},
    {"legacy", "address latch not driven", Fpga::OffsetOf(REG_LINE_DRIVE), 0x20, 0},
    {"legacy", "chip enable of socket 4 not driven", Fpga::OffsetOf(REG_LINE_DRIVE), 0x1, 0},
    {"legacy", "write strobe taken elsewhere", Fpga::OffsetOf(REG_LINE_MODE), 0x1, 0x1},
    {"legacy", "read strobe taken elsewhere", Fpga::OffsetOf(REG_LINE_MODE), 0x2, 0x2},
    {"routed", "write enable not on BA", Fpga::OffsetOf(REG_ROUTING), 0x03000000, 0},
    {"routed", "read enable not on BB", Fpga::OffsetOf(REG_ROUTING), 0x0C000000, 0x04000000},
    {"routed", "strobes on the legacy lines", Fpga::OffsetOf(REG_MODE_B), 0x100, 0x100},
    {"routed", "BB not configured", Fpga::kLineConfig, 0x00400000, 0, kStateMachineToo},
    {"routed", "BC not configured", Fpga::kLineConfig, 0x02000000, 0, kStateMachineToo},
    {"routed", "BD half configured", Fpga::kLineConfig, 0x04000000, 0, kStateMachineToo},
    {"host", "write enable sent to BA", Fpga::OffsetOf(REG_ROUTING), 0x03000000, 0x01000000},
    {"host", "read enable sent to BB", Fpga::OffsetOf(REG_ROUTING), 0x0C000000, 0x08000000},
    {"host", "extended pins drive the chip enables", Fpga::OffsetOf(REG_MODE_A), 0x4004, 0x4004,
     kAcceleratedOnly},
    {"host-alt", "BE not configured", Fpga::kLineConfig, 0x20000000, 0, kStateMachineToo},
    {"mixed", "lines handed to the state machine", Fpga::kSwitchData + 4, ~0U, 0x0C000000, kAcceleratedOnly},
};

// Plain cycles throughout, and where the cut reaches them, the state machine's pages as well.
TEST(Wiring, EveryRoutingFieldDecidesWhetherTheChipsAreReached) {
    struct Board {
        sim::FpgaModel fpga;
        bool pages = false;
    };
    for (const Cut& cut : kCuts) {
        for (const Board board : {Board{sim::FpgaModel::Standard()}, Board{sim::FpgaModel::Accelerated()},
                                  Board{sim::FpgaModel::Accelerated(), true}}) {
            if (cut.boards != kAny && !board.fpga.IsAccelerated()) continue;
            if (board.pages && cut.boards != kStateMachineToo) continue;
            SCOPED_TRACE(std::string(cut.pins) + ": " + cut.what +
                         (board.fpga.IsAccelerated() ? ", accelerated" : "") +
                         (board.pages ? ", state machine" : ""));
            Job job = SchemeJob(kSkip, kSmallPages, 4, {{}, {}, {}, {}});
            job.board = {.fpga = board.fpga, .pins = cut.pins};
            if (!board.pages) job.device->parms.AlgFlags |= ALGF_PLAIN_CYCLES;
            Programmer programmer(job);
            programmer.PowerUp();
            ASSERT_EQ(programmer.Perform(Operation::kIdentify), ALG_OK);
            programmer.fpga.Write(cut.offset, cut.value, cut.bits);
            const bool programmed = programmer.Perform(Operation::kProgram) == ALG_OK &&
                                    programmer.Perform(Operation::kVerify) == ALG_OK;
            EXPECT_FALSE(programmed && programmer.host.reports.empty());
            EXPECT_EQ(programmer.fpga.StateMachinePrograms() > 0, board.pages)
                << "the pages went another way";
        }
    }
}

// A 16-bit access reaches the half of a 32-bit register that a big-endian bus puts at its address.
TEST(Wiring, SixteenBitViewsLandWhereTheBusPutsThem) {
    Programmer programmer({.sockets = {{1}}});
    const uint32_t routing = Fpga::kBase + Fpga::OffsetOf(REG_ROUTING);
    const uint32_t dut_status = Fpga::kBase + Fpga::OffsetOf(REG_DUT_STATUS);
    controller::Write32(routing, 0x12345678);
    controller::Write16(routing, 0x0900);
    EXPECT_EQ(controller::Read32(routing), 0x09005678U);
    EXPECT_EQ(controller::Read16(routing + 2), 0x5678U);
    controller::Write16(routing + 2, 0xABCD);
    EXPECT_EQ(programmer.fpga.Peek(Fpga::OffsetOf(REG_ROUTING)), 0x0900ABCDU);
    EXPECT_EQ(controller::Read32(dut_status), 0x8000FFFFU) << "socket 1 alone, and nothing behind it";
    controller::Write32(dut_status, 0x30000000);
    EXPECT_EQ(programmer.fpga.ActiveSockets(), 0b0011U);
}

TEST(Wiring, TheMemoryControllerServesTheFpgaThroughItsOwnBankOnly) {
    Programmer programmer({.sockets = {{1}}});
    sim::Controller& board = programmer.controller;
    const uint32_t version = Fpga::kBase + Fpga::OffsetOf(REG_VERSION);
    EXPECT_EQ(controller::Read32(version) & 0xFFFF, 0xF111U);

    const uint32_t found = controller::Read32(sim::Controller::kOr3);
    controller::Write32(sim::Controller::kOr3, found & ~0xF0U);
    EXPECT_EQ(controller::Read32(version), ~0U) << "too fast for the FPGA";
    EXPECT_FALSE(board.LeftAsFound());
    controller::Write32(sim::Controller::kOr3, found);
    EXPECT_EQ(controller::Read32(version) & 0xFFFF, 0xF111U);
    EXPECT_TRUE(board.LeftAsFound());

    const uint32_t boot_flash = controller::Read32(sim::Controller::kOr0);
    EXPECT_THROW(controller::Write32(sim::Controller::kOr0, boot_flash), std::logic_error)
        << "bank 0 holds the boot flash, and even its own value is not the module's to write";
    EXPECT_FALSE(board.LeftAsFound()) << "an error in a destructor would hide the write";

    board.internal[sim::Controller::kBr3] = 0;
    static_cast<void>(controller::Read32(sim::Controller::kBr3));
    EXPECT_THROW(static_cast<void>(controller::Read32(version)), std::out_of_range);
}

// The module sets nothing that it does not put back, on either board. Only a board of type 1 has the
// stray address-mask bit cleared.
TEST(Wiring, AJobLeavesTheMemoryControllerAsItFoundIt) {
    for (const uint32_t board : {1U, 2U}) {
        for (const uint32_t stray : {0U, 0x8000U}) {
            Job job = SchemeJob(kSkip, kSmallPages, 4, {{}, {}});
            job.board.controller = board;
            job.board.wait_states = 9;
            Programmer programmer(job);
            const uint32_t options = board == 1 ? sim::Controller::kOr3 : sim::Controller::kOr0;
            programmer.controller.internal[options] |= stray;
            ASSERT_TRUE(AllPass(programmer.Run())) << "board " << board;
            programmer.Unload();
            EXPECT_TRUE(programmer.controller.LeftAsFound()) << "board " << board;
            EXPECT_EQ(programmer.controller.internal[options] & 0x80F0, 0x90U | (board == 2 ? stray : 0))
                << "board " << board;
        }
    }
}

}  // namespace
}  // namespace test
