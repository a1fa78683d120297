#include "platform/serial/endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace tv::serial {
namespace {

// Pumps the endpoint until `until` holds (a few seconds at most, so a broken test ends).
template <class F>
bool PumpUntil(Endpoint& e, F until) {
    for (int i = 0; i < 2000; ++i) {
        e.Pump();
        if (until()) return true;
        usleep(1000);
    }
    return false;
}

std::string ReadAll(Endpoint& e) {
    std::string s;
    uint8_t b;
    while (e.Read(&b, 1)) s.push_back(char(b));
    return s;
}

std::string ReadFd(int fd, size_t want) {
    std::string s;
    for (int i = 0; i < 2000 && s.size() < want; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1) == 1) {
            char buf[256];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            s.append(buf, size_t(n));
        }
    }
    return s;
}

// A pseudo-terminal line with its caller's side open (peer), or an empty pty after a failure.
struct PtyCall {
    std::unique_ptr<FdEndpoint> pty;
    int peer = -1;
};

::testing::AssertionResult Dial(PtyCall& call) {
    std::string error;
    call.pty = FdEndpoint::NewPty("COM1", error);
    if (!call.pty) return ::testing::AssertionFailure() << error;
    call.peer = open(call.pty->PeerName().c_str(), O_RDWR | O_NOCTTY);
    if (call.peer < 0) return ::testing::AssertionFailure() << "cannot open " << call.pty->PeerName();
    if (!PumpUntil(*call.pty, [&] { return call.pty->Carrier(); })) return ::testing::AssertionFailure() << "no carrier";
    return ::testing::AssertionSuccess();
}

TEST(PtyLine, CarrierFollowsTheCaller) {
    std::string error;
    auto pty = FdEndpoint::NewPty("COM1", error);
    ASSERT_TRUE(pty) << error;
    pty->Pump();
    EXPECT_FALSE(pty->Carrier()) << "nobody has opened the other side yet";
    int peer = open(pty->PeerName().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(PumpUntil(*pty, [&] { return pty->Carrier(); }));
    ASSERT_EQ(write(peer, "hi\r\n\x03", 5), 5);
    ASSERT_TRUE(PumpUntil(*pty, [&] { return pty->Available() == 5; }));
    EXPECT_EQ(ReadAll(*pty), "hi\r\n\x03") << "bytes pass untouched: no line editing, no signals";
    for (char c : std::string("ok\n")) pty->Send(uint8_t(c));
    pty->Pump();
    EXPECT_EQ(ReadFd(peer, 3), "ok\n") << "no echo of what the caller typed, no newline translation";
    close(peer);
    EXPECT_TRUE(PumpUntil(*pty, [&] { return !pty->Carrier(); }));
}

TEST(PtyLine, DroppingDtrHangsUp) {
    PtyCall call;
    ASSERT_TRUE(Dial(call));
    call.pty->SetDtr(false);
    EXPECT_FALSE(call.pty->Carrier());
    char c;
    EXPECT_LE(read(call.peer, &c, 1), 0) << "the caller sees the hang-up";
    close(call.peer);
}

// Closing this side of a pseudo-terminal throws away what the other side has not read yet; the
// door's last words ("Goodbye.") must still reach a caller who reads them a moment later, whether
// the door drops DTR or just closes the line.
TEST(PtyLine, WhatWasSentBeforeTheLineIsLetGoReachesTheCaller) {
    for (bool dropDtr : {true, false}) {
        SCOPED_TRACE(dropDtr ? "DTR dropped" : "line closed");
        PtyCall call;
        ASSERT_TRUE(Dial(call));
        std::string seen;
        std::thread caller([&] {
            usleep(50 * 1000);
            seen = ReadFd(call.peer, 10);
        });
        for (char c : std::string("Goodbye.\r\n")) call.pty->Send(uint8_t(c));
        call.pty->Pump();
        if (dropDtr) {
            call.pty->SetDtr(false);
            EXPECT_FALSE(call.pty->Carrier());
        }
        call.pty.reset();
        caller.join();
        EXPECT_EQ(seen, "Goodbye.\r\n");
        close(call.peer);
    }
}

TEST(SocketLine, TelnetFilterAndCarrier) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::string error;
    auto line = OpenEndpoint("fd:" + std::to_string(sv[0]), 1, error);
    ASSERT_TRUE(line) << error;
    EXPECT_TRUE(line->Carrier());
    const char in[] = "\xFF\xFB\x01hi\r\0";
    ASSERT_EQ(write(sv[1], in, sizeof in - 1), ssize_t(sizeof in - 1));
    ASSERT_TRUE(PumpUntil(*line, [&] { return line->Available() == 3; }));
    EXPECT_EQ(ReadAll(*line), "hi\r");
    line->Send(0xFF);
    line->Send('!');
    line->Pump();
    EXPECT_EQ(ReadFd(sv[1], 3), "\xFF\xFF!");
    close(sv[1]);
    EXPECT_TRUE(PumpUntil(*line, [&] { return !line->Carrier(); }));
    line.reset();
    close(sv[0]);
}

// A telnet client that is asked nothing (inetd, or a listener that only hands the socket on) asks
// the door to echo and to suppress go-ahead. Unanswered, it echoes every key itself and sends
// whole lines, so the caller sees what he types twice and must press Enter for a one-key answer.
// The door says yes to what it does, once; other options stay unanswered.
TEST(SocketLine, TheClientsRequestsToEchoAndToGoWithoutGoAheadAreAnswered) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::string error;
    auto line = OpenEndpoint("fd:" + std::to_string(sv[0]), 1, error);
    ASSERT_TRUE(line) << error;
    const struct {
        std::string asked, answer;
    } cases[] = {
        {"\xFF\xFD\x01", "\xFF\xFB\x01"},  // DO ECHO: WILL ECHO
        {"\xFF\xFD\x03", "\xFF\xFB\x03"},  // DO SUPPRESS-GO-AHEAD: WILL
        {"\xFF\xFB\x03", "\xFF\xFD\x03"},  // WILL SUPPRESS-GO-AHEAD: DO
        {"\xFF\xFD\x01\xFF\xFB\x03", ""},   // asked again: already so, no answer (no loop)
        {"\xFF\xFB\x1F\xFF\xFD\x18", ""},   // WILL NAWS, DO TERMINAL-TYPE: unanswered, as before
        {"\xFF\xFE\x01", "\xFF\xFC\x01"},  // DONT ECHO: WONT ECHO
        {"\xFF\xFE\x01", ""},
    };
    for (const auto& c : cases) {
        const std::string in = c.asked + "k";
        ASSERT_EQ(write(sv[1], in.data(), in.size()), ssize_t(in.size()));
        ASSERT_TRUE(PumpUntil(*line, [&] { return line->Available() == 1; })) << c.asked;
        EXPECT_EQ(ReadAll(*line), "k");
        line->Send('.');  // the answer goes out before what the door sends next
        line->Pump();
        EXPECT_EQ(ReadFd(sv[1], c.answer.size() + 1), c.answer + ".") << c.asked;
    }
    line.reset();
    close(sv[0]);
    close(sv[1]);
}

TEST(StdioLine, PipesBothWaysAndTheirEnds) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const int inFlags = fcntl(in[0], F_GETFL);
    {
        FdEndpoint line("COM1", FdEndpoint::Kind::Stdio, in[0], out[1]);
        EXPECT_TRUE(line.OnStdio());
        ASSERT_EQ(write(in[1], "\xFF\x01x", 3), 3);
        ASSERT_TRUE(PumpUntil(line, [&] { return line.Available() == 3; }));
        EXPECT_EQ(ReadAll(line), "\xFF\x01x") << "no telnet filter on a pipe";
        line.Send('y');
        line.Pump();
        EXPECT_EQ(ReadFd(out[0], 1), "y");
        close(out[0]);  // the reader went away: no signal ends the program, the carrier goes
        line.Send('z');
        ASSERT_TRUE(PumpUntil(line, [&] { return !line.Carrier(); }));
    }
    EXPECT_EQ(fcntl(in[0], F_GETFL), inFlags) << "the descriptor's flags given back";
    close(in[1]);
    {
        FdEndpoint line("COM1", FdEndpoint::Kind::Stdio, in[0], out[1]);
        EXPECT_TRUE(PumpUntil(line, [&] { return !line.Carrier(); })) << "the end of the input";
    }
    close(in[0]);
    close(out[1]);
}

TEST(StdioLine, ASignalThatEndsTheProgramGivesTheTerminalBack) {
    // the caller's terminal on standard input, shared with whatever started the program: killed,
    // the program leaves it as it found it (line mode, echo, blocking reads)
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        FdEndpoint line("COM1", FdEndpoint::Kind::Stdio, slave, slave);
        termios now{};
        tcgetattr(slave, &now);
        if ((now.c_lflag & ICANON) || !(fcntl(slave, F_GETFL) & O_NONBLOCK)) _exit(3);  // raw meanwhile
        raise(SIGTERM);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_FALSE(fcntl(slave, F_GETFL) & O_NONBLOCK);
    close(slave);
    close(master);
}

TEST(StdioLine, ATerminalOnBothStandardDescriptorsIsGivenBackBlocking) {
    // standard input and output are most often one open terminal, duplicated: whether the line is
    // closed, the program exits with it open or a signal ends it, the terminal is left blocking
    // and in line mode
    enum class End { Close, Exit, Signal };
    for (const End end : {End::Close, End::Exit, End::Signal}) {
        const char* name = end == End::Close ? "close" : end == End::Exit ? "exit" : "signal";
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        const int out = dup(slave);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            static FdEndpoint* line = nullptr;  // reachable to the end: exit and the signal find it open
            line = new FdEndpoint("COM1", FdEndpoint::Kind::Stdio, slave, out);
            if (!(fcntl(slave, F_GETFL) & O_NONBLOCK)) _exit(3);
            if (end == End::Exit) std::exit(0);
            if (end == End::Signal) raise(SIGTERM);
            delete line;
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_EQ(status, end == End::Signal ? SIGTERM : 0) << name;
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_TRUE(after.c_lflag & ICANON) << name;
        EXPECT_FALSE(fcntl(slave, F_GETFL) & O_NONBLOCK) << name;
        for (int fd : {out, slave, master}) close(fd);
    }
}

TEST(StdioLine, ACallerWhoHangsUpTheTerminalDropsTheCarrier) {
    // the caller's terminal is the program's controlling terminal (ssh, a terminal server): its
    // hang-up, and a SIGHUP sent to the program, end the carrier and not the program, so that the
    // door still logs the caller off
    enum class How { CloseTheTerminal, SendTheSignal };
    for (const How how : {How::CloseTheTerminal, How::SendTheSignal}) {
        const char* name = how == How::CloseTheTerminal ? "terminal closed" : "SIGHUP sent";
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        int master = -1;
        const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            FdEndpoint line("COM1", FdEndpoint::Kind::Stdio, 0, 1);
            if (write(ready[1], "r", 1) != 1) _exit(3);
            _exit(PumpUntil(line, [&] { return !line.Carrier(); }) ? 0 : 4);
        }
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1) << name;
        close(ready[0]);
        if (how == How::CloseTheTerminal) close(master);
        else kill(pid, SIGHUP);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": status " << status;
        if (how == How::SendTheSignal) close(master);
    }
}

TEST(TtyLine, ADeviceThatGoesAwayDropsTheCarrier) {
    // a serial device whose reads fail (an adapter pulled out; here the other side of a
    // pseudo-terminal closing) is a lost carrier, not a line to read again and again
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string device = ttyname(slave);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(10);  // a pump that never returns ends the child
        close(master);
        close(ready[0]);
        std::string error;
        std::unique_ptr<Endpoint> line = OpenEndpoint("tty:" + device, 1, error);
        if (!line || !line->Carrier()) _exit(3);
        if (write(ready[1], "r", 1) != 1) _exit(3);
        _exit(PumpUntil(*line, [&] { return !line->Carrier(); }) ? 0 : 4);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(master);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    close(slave);
}

TEST(OpenEndpoint, RefusesWhatItCannotUse) {
    const char* cases[] = {"", "modem", "fd:", "fd:x", "fd:987654", "tty:", "tty:/nonexistent/ttyS9",
                           "tty:/dev/null", "tty:/dev/null,rtscts"};
    for (const char* spec : cases) {
        std::string error;
        EXPECT_EQ(OpenEndpoint(spec, 1, error), nullptr) << spec;
        EXPECT_FALSE(error.empty()) << spec;
    }
}

}  // namespace
}  // namespace tv::serial
