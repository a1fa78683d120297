/*
 * Runs the FOSSIL layer against a simulated machine, driver and memory line, and checks the
 * caller's view through TFossilPort next to the driver's own state. Each test builds its own
 * FossilBench, opens port 0 and reads CommStatus() straight after a call, because the next call
 * may overwrite it. They cover refused opens, line settings, flow control, output counts and
 * single characters.
 */
#include "door/fossil.h"

#include <gtest/gtest.h>

#include "door/porttest_support.h"
#include "platform/memory.h"
#include "platform/serial/int14drivers.h"

namespace tv::door {
namespace {

using testing::PortBench;

// The output test needs kOptFossilOneLeft set and kOptFossilExactFree clear in this value: it
// expects one pending byte to read as 0 used and the free count as FFFFh or 0.
constexpr uint16_t kDoorOptions = 0xA047;

// The machine takes over the line, and `line` is a plain pointer into it for the test's use. `p`
// is declared after `b`, so the port is destroyed while the machine still exists.
struct FossilBench {
    explicit FossilBench(size_t lineBuffer = 65536, serial::Machine::Options o = {}) : b(o) {
        auto l = std::make_unique<serial::MemoryLine>(lineBuffer);
        line = l.get();
        b.m.SetLine(0, std::move(l));
    }
    serial::DriverPort& Driver() { return b.m.Fossil()->Port(0); }
    PortBench b;
    serial::MemoryLine* line;
    TFossilPort p;
};

TEST(FossilLayer, OpenRefusals) {
    serial::Machine::Options noDriver;
    noDriver.fossilDriver = false;
    FossilBench none(65536, noDriver);
    // Fixes the memory figure, so that an unchanged 4096 after the refused open shows that no
    // record was left allocated.
    ScopedMemBudget budget(4096);
    EXPECT_FALSE(none.p.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, kDoorOptions));
    EXPECT_EQ(CommStatus(), kCommNoFossil);
    EXPECT_EQ(MemAvail(), 4096u) << "no memory taken";
    FossilBench f;
    // Ports 0 to 3 are accepted, so 4 is the first number refused.
    EXPECT_FALSE(f.p.Init(4, 38400, kParityNone, 8, 1, 2078, 2078, kDoorOptions));
    EXPECT_EQ(CommStatus(), kCommPortUnavailable);
    EXPECT_FALSE(f.Driver().active) << "refused before the driver is asked";
}

TEST(FossilLayer, RatesAndParity) {
    // `code` is the index in the layer's rate table, as 38400 is 1 and 9600 is 7. Rows with a
    // non-zero status do not use it.
    const struct {
        uint32_t baud;
        uint8_t parity;
        uint16_t status;
        uint8_t code;
    } cases[] = {
        {38400, kParityNone, 0, 1}, {19200, kParityNone, 0, 0}, {300, kParityEven, 0, 2},
        {9600, kParityOdd, 0, 7},   {57600, kParityNone, kCommBadBaud, 0},
        {115200, kParityNone, kCommBadBaud, 0}, {2400, kParityMark, kCommFossilParity, 0},
    };
    for (auto c : cases) {
        // A new bench for each row, so no setting carries over from the row before.
        FossilBench f;
        bool ok = f.p.Init(0, c.baud, c.parity, 8, 1, 2078, 2078, kDoorOptions);
        EXPECT_EQ(CommStatus(), c.status) << c.baud;
        EXPECT_EQ(ok, c.status == 0);
        if (ok) {
            EXPECT_EQ(f.Driver().rateCode, c.code) << c.baud;
            EXPECT_EQ(f.Driver().parity, c.parity);
            uint32_t baud;
            uint8_t parity, data, stop;
            // True asks the driver instead of the record, so the rate makes the full trip from
            // baud to code and back.
            f.p.GetLineParams(baud, parity, data, stop, true);
            EXPECT_EQ(baud, c.baud) << "the driver reports the rate back";
        } else {
            EXPECT_EQ(FirstFreeRegistrySlot(1), 1) << "the record went with the failed line set";
        }
    }
}

TEST(FossilLayer, FlowNeedsBothLines) {
    FossilBench f;
    ASSERT_TRUE(f.p.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, kDoorOptions));
    // One line alone must fail without reaching the driver, hence the check that its flow flag is
    // still off.
    f.p.EnableHardwareFlow(1800, 200, kFlowRts);
    EXPECT_EQ(CommStatus(), kCommBadOptions);
    EXPECT_FALSE(f.Driver().flow);
    f.p.EnableHardwareFlow(1800, 200, kFlowRts | kFlowCts);
    EXPECT_EQ(CommStatus(), 0);
    EXPECT_TRUE(f.Driver().flow);
    EXPECT_EQ(f.p.HardwareFlowOn(), 1);
    f.p.DisableHardwareFlow();
    EXPECT_FALSE(f.Driver().flow);
}

TEST(FossilLayer, OutputFreeAndTheDriversOwnCount) {
    FossilBench f(4);  // the caller takes 4 bytes, then the driver's buffer fills
    ASSERT_TRUE(f.p.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, kDoorOptions));
    EXPECT_EQ(f.p.OutBufferFree(), 0xFFFF) << "more than 90% free";
    EXPECT_EQ(f.p.OutBufferUsed(), 0);
    // The line takes 4 of the 5 bytes, which leaves 1 in the driver.
    f.p.WriteString(std::string(5, 'o'));
    EXPECT_EQ(f.p.OutBufferUsed(), 0) << "one byte left in the driver counts as empty";
    f.p.WaitOutputDrained(182);
    EXPECT_EQ(CommStatus(), 0);
    EXPECT_EQ(f.b.clock.SleptMs(), 0) << "a drain that finds the buffer empty does not wait";
    // The line is still full, so all 495 stay in the driver: 1 + 495 = 496.
    f.p.WriteString(std::string(495, 'o'));
    EXPECT_EQ(f.p.OutBufferUsed(), 496);
    EXPECT_EQ(f.p.OutBufferFree(), 0) << "less than 90% free";
    f.p.WaitOutputDrained(18);
    EXPECT_EQ(CommStatus(), 12923) << "nobody takes the bytes";
    EXPECT_EQ(f.line->Take(), "oooo");
    f.b.Settle();
    f.line->Take();
    f.b.Settle();
    EXPECT_GT(f.p.OutBufferUsed(), 400) << "the caller took only a few";
    // At 4 bytes a round 496 bytes need about 124 rounds. The limit of 200 ends the loop should
    // the output stop moving.
    for (int i = 0; i < 200 && f.p.OutBufferUsed() != 0; ++i) {
        f.line->Take();
        f.b.Settle();
    }
    int64_t before = f.b.clock.SleptMs();
    f.p.WaitOutputDrained(182);
    EXPECT_EQ(CommStatus(), 0);
    EXPECT_EQ(f.b.clock.SleptMs(), before);
}

TEST(FossilLayer, CharactersAndRefusals) {
    FossilBench f;
    ASSERT_TRUE(f.p.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, kDoorOptions));
    EXPECT_FALSE(f.p.CharReady());
    // FFh can also be a real character, so the status is what tells an empty buffer.
    EXPECT_EQ(f.p.ReadChar(), 0xFF);
    EXPECT_EQ(CommStatus(), 12922);
    EXPECT_EQ(f.p.PeekChar(1), 0xFF);
    EXPECT_EQ(CommStatus(), 12922);
    f.line->Type("kq");
    EXPECT_EQ(f.p.PeekChar(1), 'k');
    EXPECT_EQ(CommStatus(), 0);
    // Refused although a second character is waiting: the driver can show only the next one.
    EXPECT_EQ(f.p.PeekChar(2), 0xFF);
    EXPECT_EQ(CommStatus(), kCommNotBuffered);
    EXPECT_EQ(f.p.ReadChar(), 'k');
    f.p.WriteChar('w');
    EXPECT_EQ(f.line->Take(), "w");
    f.p.ResizeBuffers(0, 256);
    EXPECT_EQ(CommStatus(), kCommNotBuffered) << "the driver's buffers are its own";
    bool dtr, rts;
    f.p.GetModemLines(dtr, rts);
    EXPECT_EQ(CommStatus(), kCommNotSupported);
    f.p.SendBreak();
    EXPECT_EQ(CommStatus(), kCommNotSupported);
    std::string s;
    // The 'q' typed earlier is still unread. The call keeps it and reports the time-out for the
    // rest.
    f.p.ReadStringTimed(s, 0, CharSet("\r"), 9);
    EXPECT_EQ(s, "q");
    EXPECT_EQ(CommStatus(), 12923);
    EXPECT_TRUE(f.p.CarrierDetect());
    f.line->Close();
    EXPECT_FALSE(f.p.CarrierDetect());
    f.p.ClosePort();
    EXPECT_FALSE(f.Driver().active) << "closing de-initialises the driver's port";
}

}  // namespace
}  // namespace tv::door
