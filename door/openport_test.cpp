/*
 * Opens ports through OpenCommPort on a simulated machine and checks the result from both sides:
 * the port record, and the registers or driver state of the machine. For the UART the whole
 * register trace is compared, so an added, missing or moved access fails the test. PortConfig
 * fills the global configuration for COM1, and a test changes single fields after creating it and
 * before the open. The bench is declared before PortConfig, so the port is closed while the
 * machine still exists.
 */
#include "door/openport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/config.h"
#include "door/porttest_support.h"
#include "door/uart.h"
#include "platform/serial/int14drivers.h"

namespace tv::door {
namespace {

using serial::UartType;
using testing::PortBench;
using Lines = std::vector<std::string>;

// The configuration a door reads its port from, put back afterwards.
struct PortConfig {
    PortConfig() {
        BoardConfigRec& c = board().Config;
        c.CommPort = 1;
        c.PortIrq = 4;
        c.PortBase = 0x3F8;
        c.PortDriver = 0;
        c.UartOption1 = 0x02;  // RTS/CTS
        c.UartOption2 = 14;
        c.UartOption3 = 15;
    }
    // The port goes first, while its configuration and the bench are still in place.
    ~PortConfig() {
        doorPort().Port.reset();
        board().Config = saved;
    }
    BoardConfigRec saved = board().Config;
};

// Flattens the steps into one list; an empty part adds nothing, which is how steps of a single
// UART type are left out.
Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// DetectUart without the presence tests, as each type answers it.
Lines Detection(UartType t) {
    switch (t) {
    // The written F0 does not read back from the scratch register, so detection stops after three
    // accesses.
    case UartType::U8250B: return {"in 3FF FF", "out 3FF F0", "in 3FF FF"};
    case UartType::U16450:
        // The scratch register holds F0, so the FIFO is tried by writing C1 to 3FA. Reading 01
        // back means there is none.
        return {"in 3FF 00", "out 3FF F0", "in 3FF F0", "out 3FF 00", "in 3FA 01",
                "out 3FA C1", "in 3FA 01", "out 3FA 01", "out 3FA 00"};
    case UartType::U16550:
        // 81 in answer to C1: only one of the two top bits is set, which marks the FIFO of the
        // 16550.
        return {"in 3FF 00", "out 3FF F0", "in 3FF F0", "out 3FF 00", "in 3FA 01",
                "out 3FA C1", "in 3FA 81", "out 3FA 01", "out 3FA 00"};
    case UartType::U16550A:
        // Both top bits come back, C1, which marks the 16550A.
        return {"in 3FF 00", "out 3FF F0", "in 3FF F0", "out 3FF 00", "in 3FA 01",
                "out 3FA C1", "in 3FA C1", "out 3FA 01", "out 3FA 00"};
    }
    return {};
}

// The register trace of OpenCommPort on COM1 (3F8h, IRQ 4) for a UART of type t at `divisor`.
Lines OpenTrace(UartType t, uint8_t divisor) {
    const bool a = t == UartType::U16550A;
    // The low divisor byte as two hex digits, in the form the trace uses: 3 becomes "03" and 0x80
    // stays "80".
    const std::string dll = "out 3F8 " + std::string(divisor < 16 ? "0" : "") + [&] {
        char b[3];
        snprintf(b, sizeof b, "%X", divisor);
        return std::string(b);
    }();
    // Once the FIFO of a 16550A is on, its top bits show in every later read of 3FA, so the same
    // access reads C1 instead of 01.
    const std::string iir = a ? "in 3FA C1" : "in 3FA 01";  // after the FIFO went on
    // The first detection is the one OpenCommPort makes itself before Init. At the end the resize
    // closes IRQ 4 at the interrupt controller (EF to FF) and opens it again (FF to EF), so no
    // interrupt comes in while the ring changes.
    return Join({
        Detection(t),                                                             // is it a 16550A?
        {"in 3F9 00", "in 3FA 01", "in 3FC 03"},                                  // reserved bits
        {"in 3F9 00", "out 3F9 00", "in 3F9 00", "out 3F9 00"},                   // IER writable
        {"in 3F9 00", "in 3FC 03", "in 3FB 03", "out 3FB 83", "in 3F8 03", "in 3F9 00", "out 3FB 03"},
        Detection(t), a ? Lines{"in 3FA 01"} : Lines{},                           // saved state
        Detection(t),                                                             // transmit burst
        {"in 3FD 60", "in 3FB 03", "out 3FB 83", "in 3F8 03", "in 3F9 00", "out 3FB 03"},  // line found
        {"in 3FC 03"},                                                            // modem lines found
        {"out 3FC 03", "out 3F9 00", "in 3FD 60", "in 3FE B0", "in 3F8 00", "in 3FA 01", "in 21 FF",
         "out 21 FF"},                                                            // interrupts off
        {"out 3F9 00", "out 3F9 0D", "in 3FD 60", "in 3FE B0", "in 3F8 00", "in 3FA 01", "in 21 FF",
         "out 21 EF", "in 3FC 03", "out 3FC 0B"},                                 // on, vector installed
        {"out 3FB 80", dll, "out 3F9 00", "out 3FB 00", "out 3FB 03", "in 3FD 60", "in 3FE B0",
         "in 3F8 00", "in 3FA 01"},                                               // the caller's rate
        {"out 3FC 0B"},                                                           // DTR, RTS, OUT2
        a ? Lines{"out 3FA 01", "out 3FA C1"} : Lines{},                          // FIFO at 14
        {"out 3FC 03", "out 3F9 00", "in 3FD 60", "in 3FE B0", "in 3F8 00", iir, "in 21 EF",
         "out 21 FF"},                                                            // ring resized
        {"out 3F9 00", "out 3F9 0D", "in 3FD 60", "in 3FE B0", "in 3F8 00", iir, "in 21 FF", "out 21 EF",
         "in 3FC 03", "out 3FC 0B"},
    });
}

TEST(OpenCommPort, RegisterTraceOfEachUartType) {
    // The divisor is 115200 / baud: 38400 gives 3, and 300 gives 384 = 180h, of which only the low
    // byte 80h fits here. The burst is 15 for both 16550 types and 1 for the UARTs without a FIFO.
    const struct {
        UartType type;
        uint32_t baud;
        uint8_t divisor, burst;
    } cases[] = {
        {UartType::U16550A, 115200, 1, 15}, {UartType::U16550A, 300, 0x80, 15},
        {UartType::U16550, 115200, 1, 15},  {UartType::U16450, 38400, 3, 1},
        {UartType::U8250B, 115200, 1, 1},
    };
    for (auto c : cases) {
        PortBench b;
        b.AddUart(0, c.type);
        PortConfig cfg;
        b.m.StartTrace();
        ASSERT_TRUE(OpenCommPort(c.baud)) << CommStatus();
        Lines expected = OpenTrace(c.type, c.divisor);
        if (c.baud == 300) {  // divisor 384: the high byte too
            // The write to 3F9 right after the low byte carries the high byte, 01 for a divisor of
            // 384.
            auto dlm = std::find(expected.begin(), expected.end(), "out 3F8 80") + 1;
            *dlm = "out 3F9 01";
        }
        EXPECT_EQ(b.Trace(), expected) << serial::UartTypeName(c.type) << " " << c.baud;
        TCommPort& p = *doorPort().Port;
        EXPECT_EQ(p.Rec->TxBurst, c.burst);
        EXPECT_EQ(p.Rec->OutBuffSize, 256);
        EXPECT_EQ(p.Rec->OutBuffAlloc, 2078) << "the ring keeps what was allocated";
        EXPECT_EQ(p.HardwareFlowOn(), 1);
        EXPECT_EQ(doorPort().Is16550A, c.type == UartType::U16550A);
        // The plain 16550 has a FIFO too, but it must stay off: only a 16550A gets it switched on.
        EXPECT_EQ(b.m.UartAt(0x3F8)->FifoOn(), c.type == UartType::U16550A);
        EXPECT_TRUE(doorPort().PortOpen);
    }
}

TEST(OpenCommPort, Irq10OnTheSecondController) {
    PortBench b;
    b.m.AddMemoryLine(1);
    b.m.AddUart(0x2F8, 10, UartType::U16550A, 1);
    PortConfig cfg;
    board().Config.CommPort = 2;
    // With a base of 0 the UART is still found at 2F8, so the address comes from the port table.
    board().Config.PortBase = 0;
    board().Config.PortIrq = 10;
    b.m.StartTrace();
    ASSERT_TRUE(OpenCommPort(38400)) << CommStatus();
    Lines t = b.Trace();
    // Each write clears bit 2: on the second controller that is IRQ 8 + 2 = 10, on the first IRQ
    // 2, through which the second one reports.
    const Lines unmask = {"in A1 FF", "out A1 FB", "in 21 FF", "out 21 FB"};  // IRQ 10, then IRQ 2
    EXPECT_NE(std::search(t.begin(), t.end(), unmask.begin(), unmask.end()), t.end());
    // 10 + 68h = 72h; IRQs from 8 up do not follow the + 8 rule of the lower ones.
    EXPECT_EQ(doorPort().Port->Rec->IntVector, 0x72);
    // Restarted so that the search below sees only what the received character causes.
    b.m.StartTrace();
    b.m.UartAt(0x2F8)->Receive('!');
    b.Settle();
    t = b.Trace();
    const Lines eoi = {"in 2FA C1", "out A0 20", "out 20 20", "in 2F9 0D", "out 2F9 00", "out 2F9 0D"};
    EXPECT_NE(std::search(t.begin(), t.end(), eoi.begin(), eoi.end()), t.end())
        << "both controllers, the second first, then IER written again";
    EXPECT_EQ(doorPort().Port->ReadChar(), '!');
}

TEST(OpenCommPort, NoUartAndBadPorts) {
    // Ports 9 and 0 become the indexes 8 and 255. They report a bad port rather than a missing
    // UART, although there is none on the bench, so the number is judged first.
    const struct {
        uint8_t commPort;
        bool uart;
        uint8_t irq;
        uint16_t status;
    } cases[] = {
        {1, false, 4, kCommNoUart},        {9, false, 4, kCommBadPortOrSize}, {0, false, 4, kCommBadPortOrSize},
        {1, true, 16, kCommBadPortOrSize},  // no such interrupt line: the door would hear nothing
        {1, true, 40, kCommBadPortOrSize},  {1, true, 255, kCommBadPortOrSize},
    };
    for (auto c : cases) {
        PortBench b;
        if (c.uart) b.AddUart(0);
        PortConfig cfg;
        board().Config.CommPort = c.commPort;
        board().Config.PortIrq = c.irq;
        EXPECT_FALSE(OpenCommPort(38400));
        EXPECT_EQ(CommStatus(), c.status) << int(c.commPort) << " IRQ " << int(c.irq);
        EXPECT_FALSE(doorPort().PortOpen);
        // A failed open must not keep a registry slot, or later opens would run out of them.
        EXPECT_EQ(FirstFreeRegistrySlot(1), 1);
    }
}

TEST(OpenCommPort, DriverPortsAndTheirFlow) {
    // The status is what CommStatus holds after a successful open: for FOSSIL the refused resize
    // still shows, while the INT 14h path makes no resize.
    const struct {
        uint8_t driver, option1;
        bool flow;
        uint16_t status;
    } cases[] = {
        {2, 0x00, false, kCommNotBuffered},  // FOSSIL: flow only when asked; it has no ring to resize
        {2, 0x02, true, kCommNotBuffered},
        {1, 0x00, true, 0},  // extended INT 14h: always
        {1, 0x02, true, 0},
    };
    for (auto c : cases) {
        PortBench b;
        serial::MemoryLine& line = b.m.AddMemoryLine(0);
        PortConfig cfg;
        board().Config.PortDriver = c.driver;
        board().Config.UartOption1 = c.option1;
        ASSERT_TRUE(OpenCommPort(38400)) << CommStatus();
        EXPECT_EQ(CommStatus(), c.status);
        TCommPort& p = *doorPort().Port;
        EXPECT_EQ(p.HardwareFlowOn(), c.flow ? 1 : 0) << int(c.driver) << " " << int(c.option1);
        // Asks the driver itself, since the port object could report flow control that never
        // reached it.
        bool driverFlow = c.driver == 2 ? b.m.Fossil()->Port(0).flow : b.m.ExtInt14()->Port(0).flow;
        EXPECT_EQ(driverFlow, c.flow);
        // Extended INT 14h ports register from slot 5 here, the FOSSIL port in slot 1.
        EXPECT_EQ(p.Rec->RegistrySlot, c.driver == 1 ? 5 : 1);
        p.WriteString("hi");
        b.Settle();
        EXPECT_EQ(line.Take(), "hi");
    }
}

TEST(OpenCommPort, UartFlowOnlyWhenConfigured) {
    PortBench b;
    b.AddUart(0);
    PortConfig cfg;
    board().Config.UartOption1 = 0;
    // Vector 0Ch is 4 + 8, so the IRQ and its vector both come from the table's entry for COM1.
    board().Config.PortIrq = 0;  // no IRQ named: the table's stays
    ASSERT_TRUE(OpenCommPort(38400));
    EXPECT_EQ(doorPort().Port->HardwareFlowOn(), 0);
    EXPECT_EQ(doorPort().Port->Rec->IntVector, 0x0C);
    EXPECT_EQ(doorPort().Port->Rec->Irq, 4);
}

}  // namespace
}  // namespace tv::door
