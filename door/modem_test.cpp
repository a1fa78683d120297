/*
 * Runs the modem and terminal routines against simulated lines, and the I/O table both without a
 * port and with one. InitCommIO has to open the port before a Remote routine or a query is called,
 * since those work on the session's port object; tests that opened one close it with
 * CloseCommPort. Results are read from the far end: the bytes and command lines the simulated
 * modem received, its DTR changes, the flags of the session and the text of ERROR.LOG. Waits are
 * measured as differences of the bench clock's ticks, with a small tolerance. Board settings are
 * global, so a test or fixture sets what it depends on.
 */
#include "door/modem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/config.h"
#include "door/doortest_support.h"
#include "door/iotable.h"
#include "door/prompts.h"
#include "tools/mkhome/mkhome.h"

namespace tv::door {
namespace {

using testing::Halted;
using testing::RemoteBench;
using testing::ScriptedModem;
using testing::TerminalLine;
using Lines = std::vector<std::string>;

// A fresh test session has the local table. Commands and queries must give an answer that lets
// callers go on without a modem: ModemCommand succeeds, and DetectRip reports ANSI but not RIP.
TEST(LocalIO, ReadsNothingDropsEveryWriteAndKeepsTheOnlineFlag) {
    testing::TestSession t;
    IOCallbackTable& io = t.s.io;
    uint8_t c = 'x';
    EXPECT_EQ(io.ReadChar(), 0);
    EXPECT_FALSE(io.PeekChar(c));
    EXPECT_FALSE(io.CharReady());
    EXPECT_FALSE(io.CarrierDetect());
    EXPECT_EQ(io.LineSpeed(), 38400);
    EXPECT_TRUE(io.EightDataBits());
    EXPECT_EQ(io.ReadResponse(), "");
    EXPECT_TRUE(io.ModemCommand("ATZ", 100));
    EXPECT_FALSE(io.CheckRing());
    io.DetectRip();
    EXPECT_TRUE(t.s.comm.ansiDetected);
    EXPECT_FALSE(t.s.comm.ripDetected);
    EXPECT_TRUE(io.Online());
    // Hanging up locally only ends the online state, which the table keeps in the session flag
    // checked below.
    io.HangUp(true);
    EXPECT_FALSE(io.Online());
    EXPECT_FALSE(t.s.TestFlags(kSessLocalOnline));
}

// Both numbers have to be nonzero: port 1 with node 0 stays local, as does port 0 with node 1. The
// local cases show up as a line speed of 38400 instead of the configured 19200.
TEST(InitCommIO, APortAndANodeNumberMakeARemoteSession) {
    const struct { uint8_t port, node; bool remote; } cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}};
    for (auto c : cases) {
        RemoteBench<ScriptedModem> b;
        testing::SessionConfig cfg;
        board().Config.CommPort = c.port;
        board().Config.NodeNumber = c.node;
        board().Config.PortBaud = 19200;
        testing::TestSession t;
        // Without this the local table would report Online through the flag, and the two local
        // cases could not be told from the remote one.
        t.s.ClearFlags(kSessLocalOnline);
        InitCommIO();
        EXPECT_EQ(bool(t.s.comm.port), c.remote) << int(c.port) << "/" << int(c.node);
        EXPECT_EQ(t.s.io.LineSpeed(), c.remote ? 19200 : 38400);
        EXPECT_EQ(t.s.io.Online(), c.remote);
        t.s.io.SendString("hello");
        t.s.io.DrainOutput(false);
        b.bench.Settle();
        // In the local cases the text is dropped, so nothing may reach the line.
        EXPECT_EQ(b.line->sent, c.remote ? "hello" : "");
        CloseCommPort();
        EXPECT_FALSE(t.s.comm.port);
    }
}

// InitCommIO does not return here: the halt hook turns the program's end into a Halted exception,
// with exit code 0, after the status message was put on the local screen.
TEST(InitCommIO, APortThatDoesNotOpenEndsTheProgram) {
    tv::door::testing::PortBench bench;  // no UART at COM1
    testing::SessionConfig cfg;
    testing::TestSession t;
    testing::ScopedHaltHook halt;
    try {
        InitCommIO();
        FAIL() << "no halt";
    } catch (const Halted& h) {
        EXPECT_EQ(h.code, 0);
    }
    std::string shown;
    for (const Cell& cell : t.s.local.cells[0]) shown += char(cell.ch);
    // The compared 44 characters end with the blank after the equals sign; the status number that
    // follows is left out.
    EXPECT_EQ(shown.substr(0, 44), "Unable to open communication port. Status = ");
}

// A caller who hangs up while his modem still holds back what the door sent is not waited for:
// the drain ends with the carrier, not after its whole time.
TEST(RemoteDrainOutput, EndsWhenTheCallerHangsUpWithOutputStillHeld) {
    RemoteBench<serial::MemoryLine> b;
    testing::SessionConfig cfg;
    testing::TestSession t;
    t.s.ClearFlags(kSessLocalOnline);
    InitCommIO();
    ASSERT_TRUE(t.s.comm.port);
    b.line->HoldSend(true);
    b.bench.Settle();
    t.s.io.SendString("Goodbye, and thanks for calling");
    b.bench.Settle();
    // The drain must start with bytes in the ring, or it would end at once and the tick limit
    // below would prove nothing.
    ASSERT_GT(t.s.comm.port->OutBufferUsed(), 0);
    b.line->Close();
    const uint32_t start = b.bench.clock.Ticks();
    RemoteDrainOutput(false);
    EXPECT_LE(b.bench.clock.Ticks() - start, 2u);
    CloseCommPort();
}

// Opens a remote session on a scripted modem and collects what it received, what was shown of its
// answers and what was logged. Members are built in the order they are declared, so the bench
// exists before the session and is destroyed after it.
class ModemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log path is the home directory plus the file name, so this puts ERROR.LOG at the
        // root of the drive, where Log() reads it.
        board().Home = "C:\\";
        InitCommIO();
        ASSERT_TRUE(t.s.comm.port);
        // Only lines that begin with "AT" get an OK; the escape "+++" gets no answer.
        modem().answer = [](const std::string& line) { return line.rfind("AT", 0) == 0 ? "\r\nOK\r\n" : ""; };
        t.s.services.modemResponse = [this](std::string_view text) { shown.emplace_back(text); };
    }
    void TearDown() override {
        CloseCommPort();
        board().Home.clear();
    }
    ScriptedModem& modem() { return *b.line; }
    std::string Log() { return dir.ReadFile("ERROR.LOG"); }
    // The times DTR stayed down, in BIOS ticks.
    std::vector<int64_t> DtrDownTicks() {
        std::vector<int64_t> out;
        const auto& d = modem().dtr;
        // Entries are taken in pairs, off then on. A last entry without a partner is not counted,
        // so the result has one wait for each completed drop.
        for (size_t i = 0; i + 1 < d.size(); i += 2) {
            EXPECT_FALSE(d[i].on);
            EXPECT_TRUE(d[i + 1].on);
            out.push_back(int64_t(d[i + 1].ticks) - int64_t(d[i].ticks));
        }
        return out;
    }

    tv::testing::TempDir dir;
    RemoteBench<ScriptedModem> b;
    testing::SessionConfig cfg;
    testing::TestSession t;
    testing::ScopedHaltHook halt;
    Lines shown;
};

// With a delay of 300 the first three tries wait 500, 700 and 900 ms, which are 9, 12 and 16 whole
// ticks. The modem gives up the carrier at the third drop, so a fourth must not follow.
TEST_F(ModemTest, HangUpDropsDtrWithLongerWaitsUntilTheCarrierGoes) {
    board().Config.HangUpDelay = 300;
    modem().hangUpOnDrop = 3;
    RemoteHangUp(false);
    EXPECT_TRUE(modem().HungUp());
    const std::vector<int64_t> ticks = DtrDownTicks();
    ASSERT_EQ(ticks.size(), 3u);
    for (size_t i = 0; i < ticks.size(); ++i) {
        // The index starts at 0 but tries are numbered from 1. One tick more is accepted because a
        // wait can begin in the middle of a tick.
        const int64_t want = HangUpWaitMs(int(i) + 1) / 55;  // 500, 700, 900 ms
        EXPECT_GE(ticks[i], want) << i;
        EXPECT_LE(ticks[i], want + 1) << i;
    }
    EXPECT_TRUE(modem().lines.empty()) << "no escape before the eighth try";
    EXPECT_EQ(Log(), "");
}

// The carrier survives all ten tries, so RemoteHangUp leaves through the halt with code 1 after it
// has logged the failure.
TEST_F(ModemTest, AModemThatKeepsTheCarrierIsLoggedAndEndsTheDoor) {
    board().Config.HangUpDelay = 300;
    modem().hangUpOnDrop = 0;
    // With no answers at all the escape commands get no OK, and the tries must go on regardless.
    modem().answer = nullptr;
    try {
        RemoteHangUp(false);
        FAIL() << "no halt";
    } catch (const Halted& h) {
        EXPECT_EQ(h.code, 1);
    }
    const std::vector<int64_t> ticks = DtrDownTicks();
    ASSERT_EQ(ticks.size(), 10u);
    // 10 x 200 + 300 = 2300 ms, or 41 whole ticks, is the longest wait.
    EXPECT_EQ(HangUpWaitMs(10), 2300u);
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_LE(std::abs(ticks[i] - int64_t(HangUpWaitMs(int(i) + 1) / 55)), 1) << i;
    // Tries 8, 9 and 10 each send these four lines before DTR drops, which makes twelve in all.
    const Lines escape = {"+++", "AT&C1&D2", "+++", "ATH0"};
    Lines expected;
    for (int k = 8; k <= 10; ++k) expected.insert(expected.end(), escape.begin(), escape.end());
    EXPECT_EQ(modem().lines, expected) << modem().sent;
    // The log names the configured delay of 300, not the 2300 ms of the last wait.
    EXPECT_EQ(Log(), "Node 1: Modem did not hangup. Delay set to: 300\r\n");
}

// The text queued before the hang-up must arrive complete, which shows that the drain comes before
// DTR drops.
TEST_F(ModemTest, HangUpAfterDrainingShowsTheNoticeWithTheLocalDisplayOn) {
    t.s.io.SendString("bye");
    RemoteHangUp(true);
    EXPECT_EQ(modem().sent, "bye");
    EXPECT_EQ(screen().GetText(1, 7, int(kDrainNotice.size())), kDrainNotice);
    EXPECT_EQ(screen().At(1, 7).attr, 0x78);
    EXPECT_FALSE(t.s.io.Online());
    RemoteHangUp(true);  // nothing left to hang up
    // Two entries are one drop and one raise, both from the first call; with the carrier gone the
    // second call leaves DTR alone.
    EXPECT_EQ(modem().dtr.size(), 2u);
}

// Blanks around a command are trimmed before it is sent and shown. A command of blanks only counts
// as done and sends nothing, so the line count stays at 1.
TEST_F(ModemTest, ModemCommandsWaitForOk) {
    EXPECT_TRUE(SendModemCommand("  ATZ  ", 100));
    EXPECT_EQ(modem().lines, Lines{"ATZ"});
    EXPECT_EQ(shown, (Lines{" >> Sent ATZ <<", "Modem response: OK"}));
    EXPECT_TRUE(SendModemCommand("   ", 100));
    EXPECT_EQ(modem().lines.size(), 1u);
    EXPECT_EQ(Log(), "");

    // a modem that never says OK: five tries, logged, and the session goes on
    modem().answer = [](const std::string&) { return "\r\nERROR\r\n"; };
    // True is returned although no OK came: false is kept for an abort at the keyboard. The count
    // goes from 1 to 6 by the five tries.
    EXPECT_TRUE(SendModemCommand("ATS0=0", 100));
    EXPECT_EQ(modem().lines.size(), 6u);
    EXPECT_EQ(Log(), "Node 1: Didn't receive OK from modem after 5 attempts\r\n");
}

// The keys are pushed while the modem answers the second try, so an abort leaves two lines sent
// and any other key lets all five go out.
TEST_F(ModemTest, EscAtTheLocalKeyboardAbortsAModemCommand) {
    const struct { std::string keys; bool aborts; } cases[] = {{"\x1b", true}, {" ", true}, {"xy", false}, {"x\x1by", true}};
    for (const auto& c : cases) {
        modem().lines.clear();
        // The log is appended to, so the text of the case before would otherwise still be in it.
        dos::Delete("C:\\ERROR.LOG");
        modem().answer = [&](const std::string&) {
            if (modem().lines.size() == 2) keyboard().PushText(c.keys);  // seen before the third try
            return std::string("\r\nNO CARRIER\r\n");
        };
        EXPECT_EQ(SendModemCommand("ATZ", 10), !c.aborts) << c.keys;
        EXPECT_EQ(modem().lines.size(), c.aborts ? 2u : 5u) << c.keys;
        EXPECT_EQ(Log(), c.aborts ? "Node 1: Aborted send of ATZ command\r\n"
                                  : "Node 1: Didn't receive OK from modem after 5 attempts\r\n");
        std::string waiting;
        while (keyboard().KeyPressed()) waiting += char(keyboard().ReadKey());
        std::string others = c.keys;
        // Only Esc and the space bar are taken out of the keyboard buffer: after "x", Esc, "y" the
        // waiting text is "xy".
        std::erase_if(others, [](char k) { return k == 27 || k == ' '; });
        EXPECT_EQ(waiting, others) << "other keys stay waiting in their order";
        keyboard().Clear();
    }
}

// The line ends and the bytes 01 and FF around the text are dropped, and a second read finds
// nothing left.
TEST_F(ModemTest, ResponsesKeepPrintableCharactersAndRingsStayReported) {
    modem().Type("\r\nCONNECT 14400/ARQ\r\n\x01\xFF");
    EXPECT_EQ(RemoteReadResponse(), "CONNECT 14400/ARQ");
    EXPECT_EQ(RemoteReadResponse(), "");

    board().Config.RingDetect = 1;
    board().Config.RingText = "RING";
    modem().Type("\r\nRING\r\n");
    b.bench.Settle();
    EXPECT_TRUE(RemoteCheckRing());
    EXPECT_TRUE(t.s.TestFlags(kSessRing));
    EXPECT_TRUE(RemoteCheckRing()) << "a ring seen stays reported";
    // Until the flag is cleared the ring stays reported whatever arrives, so the BUSY case needs
    // it cleared first.
    t.s.ClearFlags(kSessRing);
    modem().Type("\r\nBUSY\r\n");
    b.bench.Settle();
    EXPECT_FALSE(RemoteCheckRing());
    // The scripted modem's carrier is up, which counts as a ring in this mode without any text.
    board().Config.RingDetect = 2;  // carrier
    EXPECT_TRUE(RemoteCheckRing());
}

// A modem string goes out trimmed with one CR, and a blank one sends not even the CR, so the sent
// text is exactly one command.
TEST_F(ModemTest, ModemStringsSpeedAndTransmitRing) {
    RemoteSendModemString("  ATH0  ");
    RemoteSendModemString("   ");
    b.bench.Settle();
    EXPECT_EQ(modem().sent, "ATH0\r");
    RemoteSetBaud(2400);
    EXPECT_EQ(t.s.io.LineSpeed(), 2400);
    RemoteTxBufferBySpeed();
    // The usable size changes from 256 at 2400 bps to the full 2078 and is read from the port
    // record.
    EXPECT_EQ(t.s.comm.port->Rec->OutBuffSize, 256);
    RemoteFullTxBuffer();
    EXPECT_EQ(t.s.comm.port->Rec->OutBuffSize, 2078);
    t.s.io.SevenEvenParity();
    EXPECT_FALSE(t.s.io.EightDataBits());
    t.s.io.EightNoParity();
    EXPECT_TRUE(t.s.io.EightDataBits());
    t.s.io.SendChar('!');
    t.s.io.DrainOutput(false);
    b.bench.Settle();
    EXPECT_EQ(modem().sent.back(), '!');
}

// Terminal detection on a terminal that answers as libvterm does, on one that does not, and on a
// RIP terminal.
class DetectTest : public ::testing::Test {
protected:
    // The home's configuration is read first and the port settings are laid over it; the other way
    // round the read would overwrite them.
    void SetUp() override {
        ASSERT_EQ(mkhome::ReadHomeConfig(home.home(), board().Config), 0);
        testing::ApplyPortSettings(board().Config);
    }
    void TearDown() override {
        ClosePromptFiles();
        board().Config = saved;
    }
    mkhome::TempHome home;
    // Initialized when the fixture is built, before SetUp reads the home's configuration into the
    // board record.
    BoardConfigRec saved = board().Config;
};

TEST_F(DetectTest, AnsiAndRipByWhatTheTerminalAnswers) {
    const struct { bool silent; std::string rip; bool ansi, isRip; } cases[] = {
        {false, "", true, false},
        {true, "", false, false},
        {false, "RIPSCRIP015400\r", true, true},
    };
    for (const auto& c : cases) {
        RemoteBench<TerminalLine> b;
        b.line->silent = c.silent;
        b.line->ripAnswer = c.rip;
        testing::TestSession t;
        InitCommIO();
        ASSERT_TRUE(t.s.comm.port);
        DetectAnsi();
        DetectRip();
        EXPECT_EQ(t.s.comm.ansiDetected, c.ansi) << c.silent << c.rip;
        EXPECT_EQ(t.s.comm.ripDetected, c.isRip) << c.rip;
        EXPECT_EQ(t.s.RipCaller(), c.isRip);
        EXPECT_EQ(t.s.prompts.state, c.isRip ? PromptFiles::kRip : PromptFiles::kPlain);
        // Four backspaces and four blanks wipe the four characters ESC, [, 6 and n on a terminal
        // that prints them, and the CR returns to column 0.
        const std::string asked = "\x1b[6n\b\b\b\b    \r";
        // The second query follows only when the first was answered, so the silent terminal gets
        // ESC[6n alone.
        EXPECT_EQ(b.line->sent, c.ansi ? asked + "\x1b[!\b\b\b    \r\x18" : asked);
        int row, col;
        b.line->vt.Cursor(row, col);
        EXPECT_EQ(col, 0) << "the query leaves the cursor where it was";
        EXPECT_EQ(b.line->vt.Row(0).find_first_not_of(' '), std::string::npos) << b.line->vt.Row(0);
        // ESC[! is an unfinished control sequence to an ANSI terminal. The closing 18h cancels it;
        // without that, the first letter sent next would be taken as its end.
        b.line->vt.Feed("Shown");  // nothing of the queries swallows what comes next
        EXPECT_EQ(b.line->vt.Row(0).substr(0, 5), "Shown");
        CloseCommPort();
        ClosePromptFiles();
    }
}

// With no answer DetectRip has to run out its whole wait: 80 ticks at 300 bps, 60 at the two
// faster speeds, with up to two ticks of slack.
TEST_F(DetectTest, ASilentTerminalIsWaitedForLongerAt300Bps) {
    const struct { int32_t baud; int32_t ticks; } cases[] = {{300, 80}, {2400, 60}, {38400, 60}};
    for (auto c : cases) {
        RemoteBench<TerminalLine> b;
        b.line->silent = true;
        board().Config.PortBaud = c.baud;
        testing::TestSession t;
        InitCommIO();
        const uint32_t start = clock().Ticks();
        DetectRip();
        const int32_t waited = int32_t(clock().Ticks() - start);
        EXPECT_GE(waited, c.ticks) << c.baud;
        EXPECT_LE(waited, c.ticks + 2) << c.baud;
        CloseCommPort();
        ClosePromptFiles();
    }
}

}  // namespace
}  // namespace tv::door
