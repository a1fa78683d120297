// The older build of the port layer that LINECHK carries: the door's sources with TV_PORT_UART_ONLY.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "door/porttest_support.h"
#include "door/uart.h"

namespace tv::door {
namespace {

using serial::UartType;
using testing::PortBench;

// Checks the port layer as built with 32 registry slots and neither transmit bursts nor driver
// layers; another configuration stops the compile here. The tests open TUartPort objects on the
// simulated UARTs of a PortBench and let it settle before judging what moved. Open ports share the
// registry behind portLayer(), so a full one makes a further Init fail.
static_assert(kRegistrySlots == 32 && !kTransmitBursts && !kDriverLayers);

TEST(UartOnlyBuild, OneByteEachTransmitInterrupt) {
    PortBench b;
    serial::MemoryLine& line = b.AddUart(0, UartType::U16550A);
    TUartPort p;
    ASSERT_TRUE(p.Init(0, 38400, kParityNone, 8, 1, 2048, 2048, 0x47));
    std::string text(100, 'x');
    b.m.StartTrace();
    uint16_t written = 0;
    p.PutBlock(reinterpret_cast<const uint8_t*>(text.data()), 100, written);
    b.Settle();
    auto trace = b.Trace();
    EXPECT_EQ(line.Take(), text);
    // 3FA is the interrupt identification register and 02 means transmitter empty: 100 reads for
    // 100 bytes, where filling a 16-byte FIFO would take about 7.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "in 3FA 02"), 100);
}

TEST(UartOnlyBuild, FourUartsAndThirtyTwoSlots) {
    PortBench b;
    for (int port = 0; port < 5; ++port) b.AddUart(port);
    TUartPort ports[5];
    for (int port = 0; port < 4; ++port) ASSERT_TRUE(ports[port].Init(uint8_t(port), 9600, kParityNone, 8, 1, 100, 100, 0x47));
    EXPECT_FALSE(ports[4].Init(4, 9600, kParityNone, 8, 1, 100, 100, 0x47));
    EXPECT_EQ(CommStatus(), kCommNoSlot);
    ports[3].ClosePort();
    static PortRec dummy;
    // Slots count from 1, so 0 can mean none free. Port 3 was closed first, which leaves the
    // registry as the reason the next Init fails.
    for (int i = 1; i <= kRegistrySlots; ++i)
        if (!portLayer().PortRegistry[i]) portLayer().PortRegistry[i] = &dummy;
    EXPECT_EQ(FirstFreeRegistrySlot(1), 0) << "no 33rd slot";
    EXPECT_FALSE(ports[3].Init(3, 9600, kParityNone, 8, 1, 100, 100, 0x47));
    EXPECT_EQ(CommStatus(), kCommNoSlot);
    for (PortRec*& slot : portLayer().PortRegistry)
        if (slot == &dummy) slot = nullptr;
}

TEST(UartOnlyBuild, SharedOperationsWorkOnTheRecord) {
    PortBench b;
    serial::MemoryLine& line = b.AddUart(0, UartType::U16450);
    TUartPort p;
    ASSERT_TRUE(p.Init(0, 38400, kParityNone, 8, 1, 2048, 2048, 0x47));
    p.EnableHardwareFlow(20, 10, kFlowRts);
    EXPECT_EQ(CommStatus(), 0);
    line.Type(std::string(30, 'r'));
    b.Settle();
    // The byte that passes the mark of 20 is still stored, then RTS drops: 21 are buffered and 9
    // of the 30 wait.
    EXPECT_EQ(p.InBufferUsed(), 21);
    EXPECT_EQ(p.InBufferFree(), 2048 - 21);
    EXPECT_EQ(p.HardwareFlowOn(), 3) << "receive held";
    EXPECT_EQ(b.m.UartAt(0x3F8)->Mcr() & 0x02, 0);
    p.PurgeInput();
    EXPECT_EQ(b.m.UartAt(0x3F8)->Mcr() & 0x02, 0x02) << "the purge lets the caller go";
    b.Settle();
    EXPECT_EQ(p.InBufferUsed(), 9) << "the rest came";
    // 08 is the framing error bit, which a read of the line status register clears in the UART.
    b.m.UartAt(0x3F8)->Receive('e', 0x08);
    b.Settle();
    EXPECT_EQ(p.LineStatus() & 0x08, 0x08) << "from the shadow the handler keeps";
    EXPECT_TRUE(p.CarrierDetect());
    line.Close();
    b.Settle();
    EXPECT_FALSE(p.CarrierDetect());
    p.WriteString("bye");
    p.PurgeOutput();
    EXPECT_EQ(p.OutBufferUsed(), 0);
    p.DisableHardwareFlow();
    EXPECT_EQ(p.HardwareFlowOn(), 0);
}

}  // namespace
}  // namespace tv::door
