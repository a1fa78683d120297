// The serial port layers on the emulated PC against the line they stand for: 1 MB each way through
// a pseudo-terminal with an echoing caller (a separate process), against the time the same bytes
// take on a 115200 bps line (10 bits a byte, both ways at once); and the processor time a port
// uses while it waits 10 seconds for a key, against `sleep 10` running at the same moment.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/ticktimer.h"
#include "door/portregistry.h"
#include "door/uart.h"
#include "platform/serial/machine.h"

extern char** environ;

namespace {

using namespace tv;
using namespace tv::door;

constexpr size_t kSize = 1 << 20;
constexpr double kLineBytesPerSec = 115200.0 / 10;

// The caller: opens the other side and echoes everything until the line goes.
pid_t StartCaller(const std::string& peer, bool echo) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int fd = open(peer.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) _exit(1);
    for (int other = 3; other < 1024; ++other)  // the program's side of the line is not ours
        if (other != fd) close(other);
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, -1) != 1) break;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t done = 0; echo && done < n;) {
            ssize_t w = write(fd, buf + done, size_t(n - done));
            if (w <= 0) _exit(0);
            done += w;
        }
    }
    _exit(0);
}

struct PortOnPty {
    serial::Machine m;
    serial::ScopedMachine scope{m};
    TUartPort port;
    pid_t caller = -1;

    explicit PortOnPty(bool echo) {
        ResetPortLayer();
        InstallPortLayers();
        std::string error;
        auto pty = serial::FdEndpoint::NewPty("COM1", error);
        if (!pty) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        std::string peer = pty->PeerName();
        m.SetLine(0, std::move(pty));
        m.AddUart(0x3F8, 4, serial::UartType::U16550A, 0);
        caller = StartCaller(peer, echo);
        if (!port.Init(0, 115200, kParityNone, 8, 1, 2078, 2078, 0x47, 15)) {
            std::fprintf(stderr, "open failed: %u\n", CommStatus());
            std::exit(1);
        }
        SetUartFifo(0x3F8, true, 14);
        port.EnableHardwareFlow(1800, 200, kFlowRts | kFlowCts);
        for (int i = 0; i < 400 && !port.CarrierDetect(); ++i) m.Wait(55);
        if (!port.CarrierDetect()) {
            std::fprintf(stderr, "the caller never came\n");
            std::exit(1);
        }
    }
    ~PortOnPty() {
        port.ClosePort();
        m.SetLine(0, nullptr);  // the caller sees the line go
        int status;
        waitpid(caller, &status, 0);
        CloseAllPorts();
    }
};

double EchoMs() {
    PortOnPty p(true);
    std::string sent(kSize, '\0'), got;
    for (size_t i = 0; i < kSize; ++i) sent[i] = char((i * 7 + i / 251) & 0xFF);
    size_t off = 0;
    auto t0 = std::chrono::steady_clock::now();
    while (got.size() < kSize) {
        bool moved = false;
        if (off < kSize) {
            uint16_t room = p.port.OutBufferFree();
            if (room > 0) {
                uint16_t n = uint16_t(std::min<size_t>(room, kSize - off)), written = 0;
                p.port.PutBlock(reinterpret_cast<const uint8_t*>(sent.data() + off), n, written);
                off += written;
                moved = written > 0;
            }
        }
        uint8_t buf[2048];
        uint16_t count = 0;
        p.port.GetBlockUntil(buf, sizeof buf, count, CharSet());
        got.append(reinterpret_cast<char*>(buf), count);
        if (!moved && count == 0) p.m.Wait(55);
    }
    auto t1 = std::chrono::steady_clock::now();
    if (got != sent) {
        std::fprintf(stderr, "the echo differs from what was sent\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double CpuMs(const rusage& u) {
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Processor time of 10 seconds waiting for a key that never comes, and of `sleep 10` beside it.
void IdleCpu(double& oursMs, double& sleepMs) {
    PortOnPty p(false);
    const char* argv[] = {"sleep", "10", nullptr};
    pid_t sleeper;
    if (posix_spawnp(&sleeper, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        std::fprintf(stderr, "cannot start sleep\n");
        std::exit(1);
    }
    rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    uint8_t c = p.port.WaitChar(SecsToTicks(10));
    getrusage(RUSAGE_SELF, &after);
    if (c != 0xFF || CommStatus() != kCommTimeout + kCommWarning) {
        std::fprintf(stderr, "the wait did not end by its time-out (%u)\n", CommStatus());
        std::exit(1);
    }
    rusage child;
    int status;
    wait4(sleeper, &status, 0, &child);
    oursMs = CpuMs(after) - CpuMs(before);
    sleepMs = CpuMs(child);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    if (runs < 1) runs = 1;
    std::vector<double> echo;
    for (int i = 0; i < runs; ++i) echo.push_back(EchoMs());
    std::sort(echo.begin(), echo.end());
    double median = echo[echo.size() / 2];
    double lineMs = kSize / kLineBytesPerSec * 1000.0;
    std::printf("1 MB each way through a pseudo-terminal, median of %d: %.0f ms; at 115200 bps: %.0f ms; "
                "%.0f times the line rate\n",
                runs, median, lineMs, lineMs / median);
    double ours, sleep;
    IdleCpu(ours, sleep);
    std::printf("processor time while waiting 10 s for a key: %.1f ms; sleep 10 beside it: %.1f ms\n", ours, sleep);
    return 0;
}
