#include "platform/serial/machine.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/serial/endpoint.h"
#include "platform/serial/int14drivers.h"
#include "platform/terminal.h"
#include "tools/testing/terminal_emulator.h"

namespace tv::serial {
namespace {

// Counts the interrupts a vector receives, and ends them as a handler would.
struct Counter {
    Machine* m = nullptr;
    int calls = 0;
    bool eoi = true;
    bool slave = false;
    static void Entry(void* ctx, Regs&) {
        auto* c = static_cast<Counter*>(ctx);
        ++c->calls;
        EXPECT_FALSE(c->m->InterruptsEnabled()) << "an interrupt routine runs with interrupts off";
        if (!c->eoi) return;
        if (c->slave) c->m->Out(0xA0, 0x20);
        c->m->Out(0x20, 0x20);
    }
};

TEST(Pics, EdgeTriggeredMasksAndPriority) {
    InterruptControllers p;
    uint8_t v = 0;
    p.Out(0x21, 0x00);
    p.SetLine(4, true);
    p.SetLine(3, true);
    ASSERT_TRUE(p.Acknowledge(v));
    EXPECT_EQ(v, 0x0B);  // IRQ 3 before IRQ 4
    EXPECT_FALSE(p.Acknowledge(v)) << "IRQ 4 waits while IRQ 3 is in service";
    p.Out(0x20, 0x20);
    ASSERT_TRUE(p.Acknowledge(v));
    EXPECT_EQ(v, 0x0C);
    p.Out(0x20, 0x20);
    EXPECT_FALSE(p.Acknowledge(v)) << "a line that stays high requests once";
    p.SetLine(4, false);
    p.SetLine(4, true);
    EXPECT_TRUE(p.Acknowledge(v)) << "a new edge requests again";
    p.Out(0x20, 0x20);
    p.Out(0x21, 0x10);
    p.SetLine(4, false);
    p.SetLine(4, true);
    EXPECT_FALSE(p.Acknowledge(v)) << "masked";
    p.Out(0x21, 0x00);
    EXPECT_TRUE(p.Acknowledge(v)) << "the request waited behind the mask";
}

TEST(Pics, SecondControllerNeedsTheCascadeLine) {
    InterruptControllers p;
    uint8_t v = 0;
    p.Out(0xA1, 0xFB);  // IRQ 10 unmasked on the second controller
    p.SetLine(10, true);
    EXPECT_FALSE(p.Acknowledge(v)) << "IRQ 2 still masked on the first";
    p.Out(0x21, 0xFB);
    ASSERT_TRUE(p.Acknowledge(v));
    EXPECT_EQ(v, 0x72);
    EXPECT_EQ(p.master().Isr(), 0x04);
    EXPECT_EQ(p.slave().Isr(), 0x04);
    p.Out(0x20, 0x20);
    EXPECT_EQ(p.slave().Isr(), 0x04) << "an end of interrupt to the first leaves the second in service";
    p.Out(0xA0, 0x20);
    EXPECT_EQ(p.slave().Isr(), 0);
}

TEST(Machine, DeliversOnlyAtItsPointsWithInterruptsOn) {
    Machine m;
    MemoryLine& line = m.AddMemoryLine(0);
    m.AddUart(0x3F8, 4, UartType::U16450, 0);
    Counter c{&m};
    m.SetVector(0x0C, {Counter::Entry, &c});
    m.Out(0x21, 0xEF);
    m.Out(0x3F9, 0x01);  // received-data interrupt
    m.Out(0x3FC, 0x0B);  // OUT2 on
    line.Type("a");
    bool was = m.DisableInterrupts();
    m.Wait(0);
    m.Out(0x3FF, 0);
    EXPECT_EQ(c.calls, 0) << "nothing is delivered with interrupts off";
    m.RestoreInterrupts(was);
    EXPECT_EQ(c.calls, 1) << "enabling interrupts is a delivery point";
    m.Out(0x3FF, 0);
    EXPECT_EQ(c.calls, 1) << "the byte still waits, but its line never fell: no new edge";
    m.Out(0x3F9, 0);
    m.Out(0x3F9, 1);
    EXPECT_EQ(c.calls, 2) << "IER written off and on again gives a new edge";
    EXPECT_EQ(m.In(0x3F8), 'a');
    line.Type("b");
    m.Wait(0);
    EXPECT_EQ(c.calls, 3) << "the wait loop is a delivery point";
}

TEST(Machine, WaitSleepsOnTheProgramsClockWhenNothingMoves) {
    FakeClock clock;
    ScopedClock scope(clock);
    Machine m;
    MemoryLine& line = m.AddMemoryLine(0);
    m.AddUart(0x3F8, 4, UartType::U16550A, 0);
    m.Out(0x3FC, 0x0B);
    m.Wait(55);
    EXPECT_EQ(clock.SleptMs(), 55);
    line.Type("x");
    m.Wait(55);
    EXPECT_EQ(clock.SleptMs(), 55) << "a byte moved: no sleep";
    EXPECT_EQ(m.In(0x3FD) & 0x01, 0x01);
}

TEST(Machine, BiosBytesAndConfigurationTable) {
    Machine::Options o;
    o.model = 0xF8;
    o.submodel = 0x04;
    Machine m(o);
    EXPECT_EQ(m.PeekByte(0xF000, 0xFFFE), 0xF8);
    Regs r;
    r.ax = 0xC000;
    m.Intr(0x15, r);
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(m.PeekByte(r.es, uint16_t(r.bx + 2)), 0xF8);
    EXPECT_EQ(m.PeekByte(r.es, uint16_t(r.bx + 3)), 0x04);
    o.configTable = false;
    Machine old(o);
    Regs q;
    q.ax = 0xC000;
    old.Intr(0x15, q);
    EXPECT_TRUE(q.carry);
}

TEST(Machine, TraceShowsEveryAccess) {
    Machine m;
    m.StartTrace();
    m.Out(0x21, 0xFB);
    m.In(0x21);
    m.In(0x3F8);  // nothing there: the bus floats high
    auto t = m.StopTrace();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(ToString(t[0]), "out 21 FB");
    EXPECT_EQ(ToString(t[1]), "in 21 FB");
    EXPECT_EQ(ToString(t[2]), "in 3F8 FF");
}

// The machine of a program is flushed at its end and the end closes its lines: a caller on a
// pseudo-terminal who reads a moment later must still get the last of what was sent.
TEST(Machine, FlushAtTheEndWaitsUntilAPseudoTerminalCallerHasReadIt) {
    Machine m;
    std::string error;
    std::unique_ptr<FdEndpoint> made = FdEndpoint::NewPty("COM1", error);
    ASSERT_TRUE(made) << error;
    int peer = open(made->PeerName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(peer, 0);
    Endpoint* line = m.SetLine(0, std::move(made));
    for (int i = 0; i < 2000 && !line->Carrier(); ++i) {
        line->Pump();
        usleep(1000);
    }
    ASSERT_TRUE(line->Carrier());
    std::atomic<size_t> read{0};
    std::thread caller([&] {
        usleep(50 * 1000);
        for (int i = 0; i < 200 && read < 10; ++i) {
            pollfd p{peer, POLLIN, 0};
            char buf[64];
            ssize_t n = poll(&p, 1, 10) == 1 ? ::read(peer, buf, sizeof buf) : 0;
            if (n > 0) read += size_t(n);
        }
    });
    for (char c : std::string("Goodbye.\r\n")) line->Send(uint8_t(c));
    m.Flush();
    EXPECT_EQ(read.load(), 10u) << "the end came before the caller had read what was sent";
    caller.join();
    close(peer);
}

TEST(Int14Drivers, FossilAnswersOnlyForPortsItInitialised) {
    Machine m;
    MemoryLine& line = m.AddMemoryLine(1);
    m.AddMemoryLine(2);
    auto call = [&](uint16_t ax, uint16_t dx, uint16_t bx = 0, uint16_t cx = 0) {
        Regs r;
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.dx = dx;
        m.Intr(0x14, r);
        return r;
    };
    EXPECT_NE(call(0x0400, 0).ax, 0x1954) << "no line for COM1";
    EXPECT_EQ(call(0x0300, 2).al() & 0x08, 0) << "an uninitialised port is the extended driver's";
    EXPECT_NE(call(0x0400, 2, 0x0000, 0x0309).ax, 0x1954) << "its 04h sets the extended driver's line";
    EXPECT_EQ(m.ExtInt14()->Port(2).rateCode, 9);
    EXPECT_EQ(call(0x0400, 1).ax, 0x1954);
    line.Type("q");
    EXPECT_EQ(call(0x0200, 1).al(), 'q');
    EXPECT_EQ(call(0x0B00 | 'z', 1).ax, 1);
    EXPECT_EQ(line.Take(), "z");
    EXPECT_EQ(call(0x0300, 1).al() & 0x08, 0x08) << "now the FOSSIL driver's";
}

// Runs body in a child on a new 80x25 pseudo-terminal, its screen started (xterm, UTF-8) and
// cleared, with COM1 set to com1; returns the child (-1 when none), master its terminal's side.
template <class F>
pid_t OnTerminalScreen(int& master, const char* com1, F body) {
    return tv::testing::OnTerminal(master, [com1, body] {
        setenv("TVCOM1", com1, 1);
        body();
    });
}

// A door whose screen runs on the sysop's terminal tells there on which pseudo-terminal its caller
// should call, and waits; once he has come, the door's screen is shown whole, without the notice
// or the cursor's move under it left on it.
TEST(Machine, ThePtyNoticeLeavesNoTraceOnTheTerminalScreen) {
    int master = -1;
    pid_t pid = OnTerminalScreen(master, "pty", [] {
        screen().ShowCursor(false);
        screen().Flush();
        std::unique_ptr<Machine> m = Machine::FromEnvironment();  // the notice, then the wait
        screen().PutText(1, 1, "tvCHAT Ver 4.00", 0x07);
        screen().PutText(25, 41, "Name Ann Marie Lee", 0x1F);
        for (int i = 0; i < 2000; ++i) {
            screen().Flush();
            if (keyboard().KeyPressed() && keyboard().ReadKey() == 'q') break;
            usleep(5000);
        }
    });
    ASSERT_GE(pid, 0);
    tv::testing::TerminalEmulator term;
    std::string pts;
    auto noticed = [&] {
        for (int r = 0; r < 25 && pts.empty(); ++r) {
            std::string row = term.Row(r);
            size_t at = row.find("/dev/pts/");
            if (at != std::string::npos) pts = row.substr(at, row.find_first_of(" \r\n", at) - at);
        }
        return !pts.empty();
    };
    ASSERT_TRUE(term.Pump(master, noticed));
    int caller = open(pts.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(caller, 0) << pts;
    auto shown = [&] { return term.Row(24).find("Name Ann Marie Lee") != std::string::npos; };
    EXPECT_TRUE(term.Pump(master, shown)) << term.Row(24);
    const std::string top = term.Row(0);
    EXPECT_EQ(top.substr(0, 15), "tvCHAT Ver 4.00") << top;
    EXPECT_EQ(top.find_first_not_of(' ', 15), std::string::npos) << top;
    EXPECT_EQ(term.Row(24).find("Name Ann Marie Lee"), 40u) << term.Row(24);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(term.Row(r).find("waiting"), std::string::npos) << r << ": " << term.Row(r);
    ASSERT_EQ(write(master, "q", 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(caller);
    close(master);
}

// A line that cannot be opened is told of on the console; while a door's screen holds the
// terminal the notice waits until the terminal is given back, so that it is still there to read.
// The path and the system's reason are the system's own text: they are shown as they are, not
// taken for the DOS characters of a program's text.
TEST(Machine, ALineThatCannotBeOpenedIsToldOfAfterTheTerminalScreen) {
    for (const char* device : {"/nonexistent/ttyS9", "/nonexistent/p\xc3\xa9riph\xc3\xa9rique"}) {
        SCOPED_TRACE(device);
        int master = -1;
        const std::string com1 = std::string("tty:") + device;
        pid_t pid = OnTerminalScreen(master, com1.c_str(), [] {
            screen().Flush();
            std::unique_ptr<Machine> m = Machine::FromEnvironment();
            screen().PutText(1, 1, std::string(80, 'x'), 0x07);
            screen().Flush();
        });
        ASSERT_GE(pid, 0);
        tv::testing::TerminalEmulator term;
        char buf[4096];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 5000) != 1) break;
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            term.Feed(std::string_view(buf, size_t(n)));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        close(master);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        bool told = false;
        const std::string notice = std::string("TVCOM1: cannot open ") + device + ": ";
        for (int r = 0; r < 25; ++r) told = told || term.Row(r).find(notice) != std::string::npos;
        EXPECT_TRUE(told);
    }
}

}  // namespace
}  // namespace tv::serial
