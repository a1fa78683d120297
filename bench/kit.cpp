// The kit's pick list on a pseudo-terminal: paging through 65,530 items with PgDn. Our way sends
// only the cells that changed; the peer is a full repaint of the screen through ncurses on the same
// terminal at every step. Prints bytes per step and steps per second of both, and the ratios (bytes:
// goal at most 0.5; speed: goal at least 1.0). Median of five runs each.
#define NCURSES_WIDECHAR 1
#include <ncurses.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/kit/kit.h"
#include "platform/terminal.h"

using namespace tv;
using namespace tv::kit;

namespace {

constexpr int kSteps = 1500;

struct Result {
    double bytesPerStep = 0, stepsPerSecond = 0;
};

// In the child: a desktop and a list of 65,530 items, paged through kSteps times.
[[noreturn]] void Child(bool fullRepaint) {
    setenv("TERM", "xterm", 1);
    if (!StartTerminalScreen()) _exit(2);
    SetMouseEnabled(false);
    tv::screen().Fill(1, 1, 25, 80, 0xB1, 0x17);
    PickList list;
    if (list.Init(5, 4, 60, 21, DefaultColors(), wStandard | wScrollBar, 50, kMaxPickItems,
                  [](uint32_t i) { return " Item " + std::to_string(i) + " of the list"; }) != kErrNone)
        _exit(3);
    list.SetTitle(" Files ");
    list.Draw();
    tv::screen().Flush();
    for (int i = 0; i < kSteps; ++i) {
        bool chosen;
        list.HandleCommand(ccPageDn, chosen);
        if (fullRepaint) clearok(stdscr, TRUE);
        tv::screen().Flush();
    }
    EndTerminalScreen();
    _exit(0);
}

Result RunOnce(bool fullRepaint) {
    int master = -1;
    struct winsize ws = {25, 80, 0, 0};
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) std::exit(1);
    if (pid == 0) Child(fullRepaint);
    size_t bytes = 0;
    char buf[65536];
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        bytes += size_t(n);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    auto t1 = std::chrono::steady_clock::now();
    close(master);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the list did not run\n");
        std::exit(1);
    }
    double s = std::chrono::duration<double>(t1 - t0).count();
    return Result{double(bytes) / kSteps, kSteps / s};
}

Result Median(bool fullRepaint) {
    std::vector<Result> r;
    for (int i = 0; i < 5; ++i) r.push_back(RunOnce(fullRepaint));
    auto mid = [&](auto field) {
        std::vector<double> v;
        for (auto& x : r) v.push_back(x.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return Result{mid(&Result::bytesPerStep), mid(&Result::stepsPerSecond)};
}

}  // namespace

int main() {
    Result ours = Median(false), full = Median(true);
    std::printf("pick list of %u items, %d PgDn steps on a pseudo-terminal (median of 5 runs)\n", unsigned(kMaxPickItems), kSteps);
    std::printf("  changed cells only : %8.0f bytes/step %9.0f steps/s\n", ours.bytesPerStep, ours.stepsPerSecond);
    std::printf("  full repaint       : %8.0f bytes/step %9.0f steps/s\n", full.bytesPerStep, full.stepsPerSecond);
    std::printf("  bytes ratio %.2f (goal <= 0.5), speed ratio %.2f (goal >= 1.0)\n", ours.bytesPerStep / full.bytesPerStep,
                ours.stepsPerSecond / full.stepsPerSecond);
    return 0;
}
