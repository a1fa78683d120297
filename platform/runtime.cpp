#include "platform/runtime.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <link.h>
#include <ucontext.h>
#include <unistd.h>

#include "platform/sigcleanup.h"

namespace tv::rt {

namespace {

HaltHook haltHook = nullptr;
uintptr_t loadBias = 0;
bool loadBiasKnown = false;

int FirstObject(struct dl_phdr_info* info, size_t, void* data) {
    *static_cast<uintptr_t*>(data) = info->dlpi_addr;
    return 1;  // the first object is the program itself
}

uintptr_t LoadBias() {
    if (!loadBiasKnown) {
        uintptr_t bias = 0;
        dl_iterate_phdr(FirstObject, &bias);
        loadBias = bias;
        loadBiasKnown = true;
    }
    return loadBias;
}

// Writes the message of an error that no exit procedure reported.
void ReportUnhandled() {
    Runtime& r = runtime();
    if (!r.ErrorAddrSet) return;
    char line[80];
    int n = std::snprintf(line, sizeof line, "Run-time error %d at %s.\n", r.ExitCode,
                          FormatErrorAddr(r.ErrorAddr).c_str());
    if (n > 0) {
        ssize_t w = ::write(2, line, size_t(n));
        (void)w;
    }
    r.ErrorAddrSet = false;
}

[[noreturn]] void EndAfterChain(int code, bool fromSignal) {
    ReportUnhandled();
    std::fflush(nullptr);
    if (haltHook) haltHook(code);
    if (fromSignal) ::_exit(code & 0xFF);
    std::exit(code & 0xFF);
}

void AtExit() { RunExitChain(); }

uintptr_t FaultPc(void* context) {
    auto* uc = static_cast<ucontext_t*>(context);
    if (!uc) return 0;
#if defined(__x86_64__)
    return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return uintptr_t(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return uintptr_t(uc->uc_mcontext.pc);
#else
    return 0;
#endif
}

void OnSignal(int sig, siginfo_t* info, void* context) {
    // Back to the default action, so that a failure inside the exit chain ends the program.
    std::signal(sig, SIG_DFL);
    int code = kErrFault;
    if (sig == SIGFPE)
        code = (info && (info->si_code == FPE_INTDIV || info->si_code == FPE_INTOVF)) ? kErrDivision
                                                                                      : kErrFloat;
    uintptr_t pc = FaultPc(context);
    Runtime& r = runtime();
    r.ExitCode = code;
    r.ErrorAddr = RelativeAddr(pc);
    r.ErrorAddrSet = true;
    RunExitChain();
    // what a signal that ends the program undoes (the terminal's mode, files that must not stay):
    // the fault ends it past the procedures registered for a normal end
    RunEndingSteps();
    EndAfterChain(code, true);
}

[[noreturn]] void OnTerminate() {
    RunError(kErrTerminate, RelativeAddr(uintptr_t(__builtin_return_address(0))));
}

}  // namespace

Runtime& runtime() {
    static Runtime r;
    return r;
}

void InstallRuntime() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    LoadBias();
    // An alternate stack, so that a stack overflow is still reported.
    static char altStack[256 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = OnSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &sa, nullptr);
    std::set_terminate(OnTerminate);
    std::atexit(AtExit);
}

void KeepRunningWithoutConsoleReader() { std::signal(SIGPIPE, SIG_IGN); }

void AddSignalsIgnoredForOwnSake(sigset_t& set) {
    for (int sig : {SIGPIPE, SIGXFSZ}) sigaddset(&set, sig);
}

void RunExitChain() {
    Runtime& r = runtime();
    if (r.chainRun) return;
    r.chainRun = true;
    while (ExitProcFn p = r.ExitProc) {
        r.ExitProc = nullptr;  // the procedure puts back what it saved
        p();
    }
    r.chainRun = false;
}

void Halt(int code) {
    runtime().ExitCode = code;
    RunExitChain();
    EndAfterChain(code, false);
}

void RunError(int code, uint32_t relativeAddr) {
    Runtime& r = runtime();
    r.ExitCode = code;
    r.ErrorAddr = relativeAddr;
    r.ErrorAddrSet = true;
    RunExitChain();
    EndAfterChain(code, false);
}

std::string FormatErrorAddr(uint32_t relativeAddr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X:%04X", unsigned(relativeAddr >> 16), unsigned(relativeAddr & 0xFFFF));
    return buf;
}

uint32_t RelativeAddr(uintptr_t absolute) {
    uintptr_t bias = LoadBias();
    return uint32_t(absolute >= bias ? absolute - bias : absolute);
}

void SetHaltHook(HaltHook hook) { haltHook = hook; }

}  // namespace tv::rt
