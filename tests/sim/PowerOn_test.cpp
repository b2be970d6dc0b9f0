// A chip comes up as a bench chip does: its supply must rise and its power-on time pass before it
// takes the reset that has to be its first command. A module that waits less fails on the chips.
#include "platform/Controller.h"
#include "platform/Os.h"
#include "tests/support/Support.h"

namespace test {
namespace {

constexpr uint8_t kReadId = 0x90;
constexpr uint8_t kReset = 0xFF;

class PowerOn : public testing::Test {
protected:
    // The first ID byte, or what floats on the bus.
    uint16_t FirstIdByte() {
        m_die.Command(kReadId);
        m_die.Address(0);
        return m_die.ReadData();
    }

    void Reset() {
        m_die.Command(kReset);
        m_die.FinishOperation();
    }

    Programmer m_programmer{{.sockets = {{1}}}};
    sim::NandDie& m_die = m_programmer.Chip(1).Dies()[0];
    const uint8_t m_maker = m_programmer.Chip(1).Model().maker_id;
};

// Half a millisecond for the supply, 10 ms for the chip.
TEST_F(PowerOn, AChipTakesNothingButAResetAndThatOnlyOnceItsTimeHasPassed) {
    m_programmer.host.Supply1Set(330, true);
    EXPECT_EQ(FirstIdByte(), 0xFF);

    controller::Spin(4999);  // 0.4999 ms
    os::delay(10);
    Reset();
    EXPECT_EQ(FirstIdByte(), 0xFF) << "a reset before the chip is up is lost";

    controller::Spin(1);
    EXPECT_EQ(FirstIdByte(), 0xFF) << "nothing but a reset wakes it";
    Reset();
    EXPECT_EQ(FirstIdByte(), m_maker);

    // Off and on again: the wait starts over.
    m_programmer.host.Supply1Set(0, true);
    m_programmer.host.Supply1Set(330, true);
    os::delay(10);
    Reset();
    EXPECT_EQ(FirstIdByte(), 0xFF);
    os::delay(1);
    Reset();
    EXPECT_EQ(FirstIdByte(), m_maker);
}

// The OS clock is the same time, in microseconds, and wraps.
TEST_F(PowerOn, TheOsClockMovesWithDelaysAndEmptyLoops) {
    const uint32_t start = os::microseconds();
    os::delay(3);
    controller::Spin(25);
    controller::Spin(5);
    EXPECT_EQ(os::microseconds() - start, 3003U);
    m_programmer.os.microseconds = 0xFFFFFFFF;
    os::delay(1);
    EXPECT_EQ(os::microseconds(), 999U);
}

// The chips go off at power-down, and the module waits for them again at the next power-up.
TEST(PowerUp, WaitsForTheChipsAgainAfterAPowerDown) {
    Programmer programmer(SchemeJob(0x01, kLargePages, 16, {{}, {2}, {}, {5, 7}}));
    EXPECT_TRUE(AllPass(programmer.Run()));
    EXPECT_TRUE(AllPass(programmer.Run({Operation::kIdentify, Operation::kVerify})));
}

}  // namespace
}  // namespace test
