#include "platform/sigcleanup.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace tv {

namespace {

constexpr int kSlots = 16;
constexpr int kSteps = 8;
constexpr size_t kMaxPath = 4096;

// Written only outside the handler; a slot's path is complete before its flag is set.
char paths[kSlots][kMaxPath];
volatile sig_atomic_t used[kSlots];
void (*volatile steps[kSteps])();
void (*volatile continueSteps[kSteps])();
volatile sig_atomic_t deferring = 0;
volatile sig_atomic_t noted = 0;
bool installed = false;

// Raises `sig` with its default action after the steps and the removal of the files: from the
// handler it is delivered once the handler returns, elsewhere at once.
void EndBy(int sig) {
    RunEndingSteps();
    signal(sig, SIG_DFL);
    raise(sig);
}

void OnSignal(int sig) {
    if (deferring) {
        if (!noted) noted = sig;
        return;
    }
    EndBy(sig);
}

void OnContinue(int) {
    const int saved = errno;
    for (int i = 0; i < kSteps; ++i)
        if (continueSteps[i]) continueSteps[i]();
    errno = saved;
}

// Keeps `step` in `table` unless it is there already; false when the table is full.
bool Register(void (*volatile* table)(), void (*step)()) {
    for (int i = 0; i < kSteps; ++i)
        if (table[i] == step) return true;
    for (int i = 0; i < kSteps; ++i) {
        if (!table[i]) {
            table[i] = step;
            return true;
        }
    }
    return false;
}

void Install() {
    if (installed) return;
    installed = true;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) signal(sig, OnSignal);
    }
}

}  // namespace

void RunEndingSteps() {
    for (int i = 0; i < kSteps; ++i)
        if (steps[i]) steps[i]();
    for (int i = 0; i < kSlots; ++i)
        if (used[i]) ::unlink(paths[i]);  // async-signal-safe
}

void AtEndingSignal(void (*step)()) {
    Install();
    Register(steps, step);
}

void StopAsByDefault(int sig, void (*handler)(int)) {
    signal(sig, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, sig);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(sig);
    signal(sig, handler);
}

void AtContinue(void (*step)()) {
    static bool handled = false;
    if (!handled) {
        handled = true;
        signal(SIGCONT, OnContinue);  // restarting what it interrupts
    }
    Register(continueSteps, step);
}

int RemoveOnSignal(std::string_view linuxPath) {
    if (linuxPath.empty() || linuxPath.size() >= kMaxPath) return -1;
    Install();
    for (int i = 0; i < kSlots; ++i) {
        if (used[i]) continue;
        std::memcpy(paths[i], linuxPath.data(), linuxPath.size());
        paths[i][linuxPath.size()] = '\0';
        used[i] = 1;
        return i;
    }
    return -1;
}

void ForgetOnSignal(int slot) {
    if (slot >= 0 && slot < kSlots) used[slot] = 0;
}

void DeferEndingSignals(bool on) {
    Install();
    deferring = on ? 1 : 0;
    if (on || !noted) return;
    std::fflush(nullptr);
    EndBy(noted);
}

int EndingSignal() { return noted; }

void EndAsBySignal(int sig) {
    if (deferring) {
        if (!noted) noted = sig;
        return;
    }
    std::fflush(nullptr);
    EndBy(sig);
}

}  // namespace tv
