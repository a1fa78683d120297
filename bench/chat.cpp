// tvCHAT on one machine: 20 nodes, each a tvCHAT process in its own TVWORK\NODEn of the sample home
// with its COM1 on a pseudo-terminal and a silent caller, sit idle in the main channel for 60
// seconds; their processor time against `sleep 60` running at the same moment (goal: below 0.5% of
// the wall time). Then the delay from Enter on one node to the line on another node's screen,
// against twice the configured poll interval (goal: at most 1.1 times that).
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/config.h"
#include "bench/run_program.h"
#include "platform/clock.h"
#include "tools/mkhome/mkhome.h"
#include "tools/testing/door_line.h"
#include "tools/testing/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdleNodes = 20;
constexpr int kIdleSeconds = 60;
constexpr int kDelayRounds = 25;
constexpr int64_t kGiveUpMs = 120000;

double Since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The processor time of a running process, in seconds: the scheduler's nanoseconds on a processor
// when the kernel keeps them, else its user and system ticks.
double CpuSeconds(pid_t pid) {
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long ns = 0;
    if (sched >> ns) return double(ns) / 1e9;
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// One node: tvCHAT in its work directory, and the caller's side of its pseudo-terminal.
struct Node {
    std::unique_ptr<tv::testing::DoorLine> line;
    std::string seen;

    bool Start(const std::string& bin, const std::string& dir, int number, const std::string& drives) {
        line = std::make_unique<tv::testing::DoorLine>(
            std::vector<std::string>{bin + "/tvCHAT", "/N:" + std::to_string(number), "Caller" + std::to_string(number),
                                     "Bench"},
            dir, std::vector<std::string>{"TVDRIVES=" + drives}, "/dev/null", kGiveUpMs);
        return line->Connected();
    }
    int Fd() const { return line->Fd(); }
    pid_t Pid() const { return line->Pid(); }
    // Reads what arrived; the time of reading is the time the caller sees it.
    void Drain() {
        for (;;) {
            pollfd q{Fd(), POLLIN, 0};
            if (poll(&q, 1, 0) != 1 || !(q.revents & POLLIN)) return;
            char buf[4096];
            const ssize_t n = read(Fd(), buf, sizeof buf);
            if (n <= 0) return;
            seen.append(buf, size_t(n));
        }
    }
    bool WaitFor(const std::string& text, size_t from = 0) {
        for (const auto t0 = Clock::now(); Since(t0) < kGiveUpMs;) {
            Drain();
            if (seen.find(text, from) != std::string::npos) return true;
            pollfd q{Fd(), POLLIN, 0};
            poll(&q, 1, 1);
        }
        return false;
    }
    // The caller leaves the chat and hangs up.
    void Stop() {
        if (write(Fd(), "/QUIT\r", 6) != 6) return;
        for (int i = 0; i < 200 && line->Ended() < 0; ++i) usleep(50000);
    }
};

}  // namespace

int main(int, char** argv) {
    const std::string bin = fs::canonical("/proc/self/exe").parent_path().string();
    (void)argv;
    tv::testing::TempDir dir;
    tv::mkhome::Home home;
    home.driveRoot = dir.Root();
    std::ostringstream log;
    if (tv::mkhome::LayOut(home, log) != 0) {
        std::fprintf(stderr, "cannot lay out the sample home\n");
        return 1;
    }
    tv::BoardConfigRec cfg{};
    if (tv::mkhome::ReadHomeConfig(home, cfg) != 0) return 1;
    const double pollMs = double(cfg.ChatPollTicks) * double(tv::kMsPerDay) / tv::kTicksPerDay;
    const std::string drives = "C=" + dir.Root();

    std::vector<Node> nodes(kIdleNodes + 2);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const std::string work = dir.Root() + "/BBS/TVWORK/NODE" + std::to_string(i + 1);
        fs::create_directories(work);
        if (!nodes[i].Start(bin, work, int(i + 1), drives)) {
            std::fprintf(stderr, "node %zu did not start\n", i + 1);
            return 1;
        }
    }
    for (size_t i = 0; i < nodes.size(); ++i)
        if (!nodes[i].WaitFor("> ")) {
            std::fprintf(stderr, "node %zu did not enter chat\n", i + 1);
            return 1;
        }

    // Idle: every node in the main channel, nobody typing.
    std::vector<double> before(kIdleNodes);
    for (int i = 0; i < kIdleNodes; ++i) before[size_t(i)] = CpuSeconds(nodes[size_t(i)].Pid());
    const pid_t sleeper = fork();
    if (sleeper == 0) {
        execlp("sleep", "sleep", std::to_string(kIdleSeconds).c_str(), nullptr);
        _exit(127);
    }
    const auto t0 = Clock::now();
    struct rusage sleepUsage {};
    int status = 0;
    while (wait4(sleeper, &status, 0, &sleepUsage) < 0) {
    }
    const double wall = Since(t0) / 1000;
    double cpu = 0, worst = 0;
    for (int i = 0; i < kIdleNodes; ++i) {
        const double c = CpuSeconds(nodes[size_t(i)].Pid()) - before[size_t(i)];
        cpu += c;
        worst = std::max(worst, c);
    }
    const double sleepCpu = double(sleepUsage.ru_utime.tv_sec + sleepUsage.ru_stime.tv_sec) +
                            double(sleepUsage.ru_utime.tv_usec + sleepUsage.ru_stime.tv_usec) / 1e6;
    std::printf("%d idle chat nodes for %.1f s: processor time %.3f s together (%.3f%% of the wall time), "
                "%.3f s the busiest node (%.3f%%)\n",
                kIdleNodes, wall, cpu, 100 * cpu / wall, worst, 100 * worst / wall);
    std::printf("sleep %d beside them: %.3f s (%.3f%%)\n", kIdleSeconds, sleepCpu, 100 * sleepCpu / wall);
    std::printf("idle ratio: %.3f%% of the wall time for all %d nodes (goal below 0.5%%)\n", 100 * cpu / wall,
                kIdleNodes);

    // Delay: a line typed on one node until it is on another node's screen.
    Node& a = nodes[size_t(kIdleNodes)];
    Node& b = nodes[size_t(kIdleNodes) + 1];
    std::vector<double> delays;
    for (int r = 0; r < kDelayRounds; ++r) {
        usleep(useconds_t(1000 * (137 * r % 700)));  // every phase of the other node's poll
        b.Drain();
        a.Drain();
        const size_t from = b.seen.size();
        const std::string text = "ping " + std::to_string(r) + " from a";
        const std::string keys = text + "\r";
        const auto sent = Clock::now();
        if (write(a.Fd(), keys.data(), keys.size()) != ssize_t(keys.size())) return 1;
        if (!b.WaitFor(text, from)) {
            std::fprintf(stderr, "the line did not arrive\n");
            return 1;
        }
        delays.push_back(Since(sent));
    }
    const double median = tv::bench::Median(delays), slowest = *std::max_element(delays.begin(), delays.end());
    const double limit = 2 * pollMs;
    std::printf("delay from Enter to the other screen over %d lines: median %.0f ms, worst %.0f ms; twice "
                "the poll interval (%u ticks) %.0f ms\n",
                kDelayRounds, median, slowest, unsigned(cfg.ChatPollTicks), limit);
    std::printf("delay ratio: worst %.2f, median %.2f of twice the poll interval (goal at most 1.1)\n",
                slowest / limit, median / limit);

    for (Node& n : nodes) n.Stop();
    return 0;
}
