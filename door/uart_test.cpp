/*
 * Drives the UART layer through TUartPort against a simulated machine: each test puts a UART chip
 * and the far end of its line on a PortBench, opens a port, feeds or holds the line, and checks
 * the result. After an outside event, Settle gives the simulated hardware and the layer's
 * interrupt handler their turn before anything is read back. Results are judged from the port's
 * own answers, from the chip's registers, and from a trace of port reads and writes, which begins
 * at StartTrace. The last test runs in real time instead, with a thread echoing a megabyte over a
 * pseudo-terminal.
 */
#include "door/uart.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "door/porttest_support.h"
#include "platform/memory.h"

namespace tv::door {
namespace {

using serial::UartType;
using testing::PortBench;

// The opens below share these options. The two close tests OR one more bit in, so a difference at
// close comes from that bit.
constexpr uint16_t kDoorOptions = 0x47;

// A line has to match as a whole, value included: "in 3FA 02" counts the reads of port 3FA that
// gave 02 and passes over those that gave anything else.
int Count(const std::vector<std::string>& trace, const std::string& line) {
    return int(std::count(trace.begin(), trace.end(), line));
}

TEST(UartLayer, FailedOpensHoldNothing) {
    const struct {
        bool uart;
        size_t budget;
        uint16_t status;
    } cases[] = {
        {false, 1 << 20, kCommNoUart},
        {true, 0, kCommNoMemory},
        {true, sizeof(PortRec), kCommNoMemory},
        {true, sizeof(PortRec) + 2078 + 100, kCommNoMemory},
    };
    // The budgets stop the open at successive blocks. With 0 the port record itself does not fit;
    // with the record's size the first ring does not; with 2078 + 100 more, one ring fits and the
    // other finds 100 bytes for its 2078. The row without a UART has ample memory, so its failure
    // can only come from detection.
    for (auto c : cases) {
        PortBench b;
        if (c.uart) b.AddUart(0);
        // The budget has to stay in scope up to the MemAvail check below, which compares what is
        // left with the amount granted.
        ScopedMemBudget budget(c.budget);
        TUartPort p;
        EXPECT_FALSE(p.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, kDoorOptions, 1));
        EXPECT_EQ(CommStatus(), c.status);
        EXPECT_EQ(MemAvail(), c.budget) << "every block given back";
        EXPECT_EQ(FirstFreeRegistrySlot(1), 1);
        for (auto& h : portLayer().Handlers) EXPECT_FALSE(h.InUse);
    }
}

TEST(UartLayer, FifthUartFindsNoHandlerSlot) {
    PortBench b;
    for (int port = 0; port < 5; ++port) b.AddUart(port);
    TUartPort ports[5];
    // Four open ports take the four interrupt entries. The registry still has room, so the fifth
    // open fails for want of an entry and not of a registry slot.
    for (int port = 0; port < 4; ++port)
        ASSERT_TRUE(ports[port].Init(uint8_t(port), 9600, kParityNone, 8, 1, 100, 100, kDoorOptions, 1)) << port;
    EXPECT_FALSE(ports[4].Init(4, 9600, kParityNone, 8, 1, 100, 100, kDoorOptions, 1));
    EXPECT_EQ(CommStatus(), kCommNoSlot);
    EXPECT_EQ(FirstFreeRegistrySlot(1), 5) << "the failed open took no registry slot";
    ports[1].ClosePort();
    EXPECT_TRUE(ports[4].Init(4, 9600, kParityNone, 8, 1, 100, 100, kDoorOptions, 1)) << "a freed slot is taken again";
}

TEST(UartLayer, DetectsEachTypeAndSetsTheBurst) {
    const struct {
        UartType chip;
        uint8_t type, burst;
        bool is8250B;
    } cases[] = {
        {UartType::U8250B, kUart8250B, 1, true},
        {UartType::U16450, kUart16450, 1, false},
        {UartType::U16550, kUart16550, 9, false},
        {UartType::U16550A, kUart16550A, 9, false},
    };
    for (auto c : cases) {
        PortBench b;
        b.AddUart(0, c.chip);
        EXPECT_EQ(DetectUart(0x3F8, true), c.type);
        TUartPort p;
        // A burst of 9 is asked of each chip. The 8250B and the 16450 have no FIFO and are cut to
        // 1, while both 16550 types keep the 9.
        ASSERT_TRUE(p.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, kDoorOptions, 9));
        EXPECT_EQ(p.Rec->TxBurst, c.burst) << int(c.type);
        EXPECT_EQ(p.Rec->Is8250B != 0, c.is8250B);
        EXPECT_FALSE(b.m.UartAt(0x3F8)->FifoOn()) << "detection leaves the FIFO as it found it";
    }
    // With no chip on the bench nothing answers at the base address, and the presence tests must
    // report that instead of naming a type.
    PortBench empty;
    EXPECT_EQ(DetectUart(0x3F8, true), kNoUart);
}

TEST(UartLayer, LineSettingsAndDivisor) {
    const struct {
        uint32_t baud;
        uint8_t parity, data, stop;
        uint16_t status, divisor;
        uint8_t lcr;
    } cases[] = {
        {115200, kParityNone, 8, 1, 0, 1, 0x03},
        {300, kParityNone, 8, 1, 0, 384, 0x03},
        {38400, kParityEven, 7, 2, 0, 3, 0x1E},
        {0, kParityOdd, 5, 1, 0, 48, 0x08},  // 0 keeps the rate
        {109, kParityNone, 8, 1, kCommBaudRange, 48, 0x03},
        {115201, kParityNone, 8, 1, kCommBaudRange, 48, 0x03},
    };
    // The divisor is 115200 / baud, so 300 gives 384 and 38400 gives 3. The LCR holds data bits
    // minus 5, plus 04 for two stop bits and 08 or 18 for odd or even parity: 7 data bits, 2 stop
    // bits and even parity make 02 + 04 + 18 = 1E.
    for (auto c : cases) {
        PortBench b;
        b.AddUart(0);
        TUartPort p;
        // Opening at 2400 sets divisor 48, a value that none of the accepted new rates gives.
        // Finding 48 afterwards therefore proves that the old rate was kept, both for baud 0 and
        // for the refused rates 109 and 115201.
        ASSERT_TRUE(p.Init(0, 2400, kParityNone, 8, 1, 2078, 2078, kDoorOptions, 1));
        p.SetLineParams(c.baud, c.parity, c.data, c.stop);
        EXPECT_EQ(CommStatus(), c.status) << c.baud;
        serial::UartChip* u = b.m.UartAt(0x3F8);
        EXPECT_EQ(u->Divisor(), c.divisor) << c.baud;
        EXPECT_EQ(u->Lcr(), c.lcr) << c.baud;
        uint32_t baud;
        uint8_t parity, data, stop;
        // The last argument asks for the values in the chip's registers, so this checks the
        // decoding as well: divisor 384 has to come back as 300.
        p.GetLineParams(baud, parity, data, stop, true);
        EXPECT_EQ(baud, 115200u / c.divisor) << c.baud;
        if (c.status == 0) {
            EXPECT_EQ(parity, c.parity);
            EXPECT_EQ(data, c.data);
            EXPECT_EQ(stop, c.stop);
        }
    }
}

TEST(UartLayer, IrqOnTheSecondControllerUsesTheCascade) {
    PortBench b;
    serial::MemoryLine& line = b.m.AddMemoryLine(4);
    b.m.AddUart(0x4220, 10, UartType::U16550A, 4);
    // The zero base keeps the table's address, so the chip above has to sit at that same address.
    // The zero vector follows the IRQ: IRQs 8 to 15 start at vector 70h, which puts IRQ 10 at 72h.
    SetUartResources(4, 0, 10, 0);
    EXPECT_EQ(portLayer().ComTable[4].Vector, 0x72);
    const serial::IntVector bios = b.m.GetVector(0x72);
    TUartPort p;
    ASSERT_TRUE(p.Init(4, 38400, kParityNone, 8, 1, 2078, 2078, kDoorOptions, 1));
    // IRQ 10 is input 2 of the second controller, hence mask bit 04 at A1. The second controller
    // reports through IRQ 2 of the first, so bit 04 at 21 has to be clear too or no interrupt
    // arrives.
    EXPECT_EQ(b.m.In(0xA1) & 0x04, 0) << "IRQ 10 unmasked";
    EXPECT_EQ(b.m.In(0x21) & 0x04, 0) << "IRQ 2 unmasked for the cascade";
    EXPECT_NE(b.m.GetVector(0x72), bios);
    line.Type("k");
    b.m.StartTrace();
    b.Settle();
    auto trace = b.Trace();
    auto a0 = std::find(trace.begin(), trace.end(), "out A0 20");
    auto m20 = std::find(trace.begin(), trace.end(), "out 20 20");
    ASSERT_NE(a0, trace.end());
    EXPECT_LT(a0, m20) << "end of interrupt to the second controller first";
    EXPECT_EQ(p.ReadChar(), 'k');
    p.ClosePort();
    EXPECT_EQ(b.m.GetVector(0x72), bios);
    EXPECT_EQ(b.m.In(0xA1) & 0x04, 0x04);
}

TEST(UartLayer, ReceiveFlowDropsAndRaisesRtsAtItsLevels) {
    PortBench b;
    serial::MemoryLine& line = b.AddUart(0, UartType::U16450);
    TUartPort p;
    ASSERT_TRUE(p.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, kDoorOptions, 1));
    // RTS drops when more than 1800 bytes wait and rises again when fewer than 200 do. The gap
    // between the levels keeps the line from switching at each byte.
    p.EnableHardwareFlow(1800, 200, kFlowRts | kFlowCts);
    ASSERT_EQ(CommStatus(), 0);
    const serial::UartChip* u = b.m.UartAt(0x3F8);
    line.Type(std::string(3000, 'x'));
    b.Settle();
    EXPECT_EQ(p.InBufferUsed(), 1801) << "RTS dropped as the byte after the 1800th came in";
    EXPECT_EQ(u->Mcr() & 0x02, 0);
    EXPECT_EQ(line.Available(), 3000u - 1801) << "the rest waits with the caller";
    // The answer is 1 while flow control is on and nothing is held, 3 while this side holds the
    // caller, and 2, as a later test shows, while the caller holds the transmitter.
    EXPECT_EQ(p.HardwareFlowOn(), 3);
    while (p.InBufferUsed() > 200) p.ReadChar();
    b.Settle();
    EXPECT_EQ(u->Mcr() & 0x02, 0) << "still held with 200 waiting";
    p.ReadChar();
    EXPECT_EQ(u->Mcr() & 0x02, 0x02) << "raised with 199 waiting";
    EXPECT_EQ(p.HardwareFlowOn(), 1);
    b.Settle();
    // The 3000 - 1801 = 1199 bytes that waited with the caller join the 199 still in the ring. The
    // 1398 together stay under the stop level, so RTS is not dropped a second time.
    EXPECT_EQ(p.InBufferUsed(), 199 + 1199);
}

TEST(UartLayer, FullRingLosesTheByteAndTheNextReadSaysSo) {
    PortBench b;
    serial::MemoryLine& line = b.AddUart(0, UartType::U16450);
    TUartPort p;
    ASSERT_TRUE(p.Init(0, 38400, kParityNone, 8, 1, 10, 100, kDoorOptions, 1));
    // Eleven bytes for a ring of ten: the first ten stay in their order and the X is the one lost.
    line.Type("0123456789X");
    b.Settle();
    EXPECT_EQ(p.InBufferUsed(), 10);
    EXPECT_EQ(p.Rec->LostCharCount, 1);
    EXPECT_EQ(p.ReadChar(), '0');
    // The read still delivers a good byte, so the loss is reported as a warning added to the code.
    // It is reported once: the next read leaves status 0.
    EXPECT_EQ(CommStatus(), kCommBufferFull + kCommWarning);
    EXPECT_EQ(p.ReadChar(), '1');
    EXPECT_EQ(CommStatus(), 0);
}

TEST(UartLayer, LineErrorsComeWithTheirByte) {
    const struct {
        uint8_t lsrBits;
        uint16_t status;
    } cases[] = {{0x02, 12901}, {0x04, 12902}, {0x08, 12903}, {0x0C, 12902}, {0x10, 0}};
    // The bits are those of the line status register: 02 overrun, 04 parity, 08 framing, 10 break.
    // With parity and framing together (0C) parity is the one reported. A break is no error and
    // shows up in BreakReceived alone.
    for (auto c : cases) {
        PortBench b;
        b.AddUart(0, UartType::U16450);
        TUartPort p;
        ASSERT_TRUE(p.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, kDoorOptions, 1));
        b.m.UartAt(0x3F8)->Receive('z', c.lsrBits);
        b.Settle();
        EXPECT_EQ(p.ReadChar(), 'z');
        EXPECT_EQ(CommStatus(), c.status) << int(c.lsrBits);
        EXPECT_EQ(p.Rec->BreakReceived, c.lsrBits == 0x10 ? 1 : 0);
        EXPECT_EQ(p.ReadChar(), 0xFF);
        EXPECT_EQ(CommStatus(), kCommNoChar) << "the UART layer leaves 2922, without the warning";
    }
}

TEST(UartLayer, TransmitBurstsPerInterrupt) {
    const struct {
        UartType chip;
        uint8_t burst;
        int interrupts;  // transmitter interrupts for 100 bytes
    } cases[] = {
        {UartType::U16550A, 15, 7},
        {UartType::U16550A, 8, 13},
        {UartType::U16550A, 16, 100},  // only the low four bits count: 0 is one byte
        {UartType::U16450, 15, 100},   // no burst without a FIFO
    };
    std::string data;
    for (int i = 0; i < 100; ++i) data.push_back(char('A' + i % 26));
    // The expected counts are 100 bytes divided by the burst, rounded up: 15 a time takes 7
    // interrupts, and 8 a time takes 13, the last one carrying 4 bytes.
    for (auto c : cases) {
        PortBench b;
        serial::MemoryLine& line = b.AddUart(0, c.chip);
        TUartPort p;
        ASSERT_TRUE(p.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, kDoorOptions, c.burst));
        b.m.StartTrace();
        uint16_t written = 0;
        p.PutBlock(reinterpret_cast<const uint8_t*>(data.data()), 100, written);
        b.Settle();
        auto trace = b.Trace();
        EXPECT_EQ(written, 100);
        EXPECT_EQ(line.Take(), data);
        // Port 3FA is the interrupt identification register, and 02 there means the transmitter is
        // empty, so each such read is one transmitter interrupt.
        EXPECT_EQ(Count(trace, "in 3FA 02"), c.interrupts) << int(c.burst);
        // 41 is the letter A, which the data holds at positions 0, 26, 52 and 78. A byte sent
        // twice or skipped would change the count.
        EXPECT_EQ(Count(trace, "out 3F8 41"), 4) << "each byte written once";
    }
}

TEST(UartLayer, ClearToSendHoldsTheTransmitter) {
    PortBench b;
    serial::MemoryLine& line = b.AddUart(0);
    TUartPort p;
    ASSERT_TRUE(p.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, kDoorOptions, 15));
    p.EnableHardwareFlow(1800, 200, kFlowRts | kFlowCts);
    line.HoldSend(true);
    // The handler has to take in the change of CTS before the text is written, or the first byte
    // could go out before the hold is known.
    b.Settle();
    p.WriteString("abc");
    b.Settle();
    EXPECT_EQ(line.Take(), "");
    EXPECT_EQ(p.OutBufferUsed(), 3);
    EXPECT_EQ(p.HardwareFlowOn(), 2);
    line.HoldSend(false);
    b.Settle();
    EXPECT_EQ(line.Take(), "abc") << "the modem-status interrupt restarts the transmitter";
    EXPECT_EQ(p.HardwareFlowOn(), 1);
}

TEST(UartLayer, CloseGivesBackVectorMaskAndOut2) {
    const struct {
        uint16_t options;
        bool dtrAfter;
    } cases[] = {{kDoorOptions, true}, {kDoorOptions | kOptDropOnClose, false}};
    for (auto c : cases) {
        PortBench b;
        serial::MemoryLine& line = b.AddUart(0);
        const serial::IntVector bios = b.m.GetVector(0x0C);
        // Mask and vector are noted before the open, since closing is measured against what was
        // there beforehand. The port uses IRQ 4: vector 0Ch and mask bit 10.
        const uint8_t mask = b.m.In(0x21);
        TUartPort p;
        ASSERT_TRUE(p.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, c.options, 1));
        EXPECT_EQ(b.m.In(0x21) & 0x10, 0);
        EXPECT_TRUE(p.CarrierDetect());
        p.ClosePort();
        EXPECT_EQ(p.Rec, nullptr);
        EXPECT_EQ(b.m.GetVector(0x0C), bios);
        EXPECT_EQ(b.m.In(0x21), mask);
        EXPECT_EQ(b.m.UartAt(0x3F8)->Mcr() & 0x08, 0) << "OUT2 off";
        EXPECT_EQ(line.Dtr(), c.dtrAfter) << c.options;
        EXPECT_EQ(line.HungUp(), !c.dtrAfter);
    }
}

TEST(UartLayer, CloseCanRestoreTheSavedDeviceState) {
    PortBench b;
    b.AddUart(0);
    // LCR bit 80 turns port 3F8 into the low divisor byte, so the 12 written next sets the rate
    // (115200 / 12 = 9600) and is not sent as data. Writing 03 turns the data register back.
    b.m.Out(0x3FB, 0x83);  // as some earlier program left it: 9600 bps 8N1, FIFO on at 14
    b.m.Out(0x3F8, 12);
    b.m.Out(0x3FB, 0x03);
    SetUartFifo(0x3F8, true, 14);
    TUartPort p;
    ASSERT_TRUE(p.Init(0, 115200, kParityEven, 7, 1, 2078, 2078, kDoorOptions | kOptRestoreOnClose, 1));
    // The FIFO is switched off while the port is open, so finding it on after the close shows that
    // it was restored and not merely left alone.
    SetUartFifo(0x3F8, false, 0);
    serial::UartChip* u = b.m.UartAt(0x3F8);
    EXPECT_EQ(u->Divisor(), 1);
    b.m.StartTrace();
    p.SendBreak();
    auto trace = b.Trace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "out 3FB 5A"), trace.end()) << "LCR with the break bit";
    // Ending the break puts back the LCR of the open port, 1A for 7 data bits, even parity and 1
    // stop bit.
    EXPECT_EQ(trace.back(), "out 3FB 1A");
    p.ClosePort();
    EXPECT_EQ(u->Divisor(), 12);
    EXPECT_EQ(u->Lcr(), 0x03);
    EXPECT_TRUE(u->FifoOn());
    EXPECT_EQ(u->TriggerLevel(), 8) << "a FIFO that was on comes back on at 8";
    EXPECT_EQ(u->Ier(), 0);
    EXPECT_EQ(u->Mcr(), 0x03) << "DTR and RTS as they were, OUT2 off";
}

TEST(UartLayer, CarrierLossReachesTheModemStatus) {
    PortBench b;
    serial::MemoryLine& line = b.AddUart(0);
    TUartPort p;
    ASSERT_TRUE(p.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, kDoorOptions, 1));
    EXPECT_TRUE(p.CarrierDetect());
    line.Close();
    b.Settle();
    EXPECT_FALSE(p.CarrierDetect());
    // Bit 08 records that carrier changed, apart from the present level that CarrierDetect reads.
    // It stays set until ClearStatusDeltas clears the four change bits.
    EXPECT_EQ(p.ModemStatus(0xFF) & 0x08, 0x08) << "the change of carrier stays latched";
    p.ClearStatusDeltas();
    EXPECT_EQ(p.ModemStatus(0xFF) & 0x0F, 0);
}

}  // namespace
}  // namespace tv::door

namespace tv::door {
namespace {

// The caller on the other side of a pseudo-terminal: echoes everything until it has echoed
// `total` bytes, then hangs up.
void EchoingCaller(const std::string& name, size_t total) {
    int fd = open(name.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return;
    size_t echoed = 0;
    char buf[4096];
    while (echoed < total) {
        // The 20-second limit ends the thread if the other side falls silent, so that the join in
        // the test can return.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20000) != 1) break;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        // A write may take fewer bytes than offered, so the rest is offered again from where it
        // stopped.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(fd, buf + done, size_t(n - done));
            if (w <= 0) break;
            done += w;
        }
        echoed += size_t(n);
    }
    close(fd);
}

TEST(UartOverPty, MegabyteEachWayThenTheCallerHangsUp) {
    constexpr size_t kSize = 1 << 20;
    PortBench b({}, PortBench::Time::Real);
    std::string error;
    auto pty = serial::FdEndpoint::NewPty("COM1", error);
    ASSERT_TRUE(pty) << error;
    // The name is taken before the endpoint moves into the machine, because the pointer is empty
    // afterwards.
    const std::string peer = pty->PeerName();
    b.m.SetLine(0, std::move(pty));
    b.m.AddUart(0x3F8, 4, UartType::U16550A, 0);
    std::thread caller(EchoingCaller, peer, kSize);
    TUartPort p;
    ASSERT_TRUE(p.Init(0, 115200, kParityNone, 8, 1, 2078, 2078, kDoorOptions, 15));
    SetUartFifo(0x3F8, true, 14);
    p.EnableHardwareFlow(1800, 200, kFlowRts | kFlowCts);
    for (int i = 0; i < 200 && !p.CarrierDetect(); ++i) b.m.Wait(55);
    ASSERT_TRUE(p.CarrierDetect()) << "the caller came";

    std::string sent(kSize, '\0'), got;
    // Adding i / 251 keeps the pattern from repeating every 256 bytes: 256 places on, the value
    // differs by 1 or 2. A lost or doubled block of that size therefore shows in the comparison.
    for (size_t i = 0; i < kSize; ++i) sent[i] = char((i * 7 + i / 251) & 0xFF);
    size_t off = 0;
    // A busy machine stretches the whole transfer as it likes: the test gives up only when no
    // byte has moved either way for half a minute.
    auto lastMoved = std::chrono::steady_clock::now();
    while (got.size() < kSize && std::chrono::steady_clock::now() - lastMoved < std::chrono::seconds(30)) {
        bool moved = false;
        if (off < kSize) {
            // Each pass writes no more than the ring has room for and then reads. The caller
            // echoes while it receives, so writing the whole megabyte first would fill the way
            // back.
            uint16_t room = p.OutBufferFree();
            if (room > 0) {
                uint16_t n = uint16_t(std::min<size_t>(room, kSize - off)), written = 0;
                p.PutBlock(reinterpret_cast<const uint8_t*>(sent.data() + off), n, written);
                off += written;
                moved = written > 0;
            }
        }
        uint8_t buf[2048];
        uint16_t count = 0;
        p.GetBlockUntil(buf, sizeof buf, count, CharSet());
        got.append(reinterpret_cast<char*>(buf), count);
        if (moved || count > 0) lastMoved = std::chrono::steady_clock::now();
        else b.m.Wait(55);
    }
    ASSERT_EQ(got.size(), kSize) << "nothing moved for half a minute";
    EXPECT_TRUE(got == sent) << "every byte back, in order";
    // Once the thread has ended its side is closed, so the loop below waits only for the loss of
    // carrier to get through to the port.
    caller.join();
    for (int i = 0; i < 100 && p.CarrierDetect(); ++i) b.m.Wait(55);
    EXPECT_FALSE(p.CarrierDetect()) << "the caller hung up";
}

}  // namespace
}  // namespace tv::door
