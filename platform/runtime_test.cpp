/*
 * Checks the ways a program can end: Halt, a run-time error, a fault, std::terminate and a plain
 * exit. The Halt test stays in this process by throwing from the halt hook. The others use
 * EXPECT_EXIT, whose statement runs in a child process, so the handlers and chain entries
 * installed there do not reach later tests; they compare the exit code and the text on stderr.
 */
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <string>

namespace tv::rt {
namespace {

struct Halted {
    int code;
};
// Throwing carries control out of Halt, which would go on to end the test program if the hook
// returned.
void ThrowHalt(int code) { throw Halted{code}; }

std::string order;
ExitProcFn savedA = nullptr, savedB = nullptr;
void ProcA() {
    runtime().ExitProc = savedA;
    order += "A";
}
void ProcB() {
    runtime().ExitProc = savedB;
    order += "B";
}

// Halt calls ProcB first; it puts back savedB, which is ProcA, so the loop calls that next. ProcA
// puts back savedA, and the null found there ends the loop.
TEST(Runtime, HaltRunsTheChainNewestFirst) {
    order.clear();
    savedA = runtime().ExitProc;
    runtime().ExitProc = ProcA;
    savedB = runtime().ExitProc;
    runtime().ExitProc = ProcB;
    SetHaltHook(ThrowHalt);
    int code = -1;
    try {
        Halt(3);
    } catch (Halted h) {
        code = h.code;
    }
    SetHaltHook(nullptr);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(order, "BA");
    EXPECT_EQ(runtime().ExitProc, nullptr);
    EXPECT_EQ(runtime().ExitCode, 3);
}

TEST(Runtime, AddressFormat) {
    EXPECT_EQ(FormatErrorAddr(0x00012345), "0001:2345");
    EXPECT_EQ(FormatErrorAddr(0xBEEF), "0000:BEEF");
    EXPECT_EQ(FormatErrorAddr(0xABCDEF01), "ABCD:EF01");
}

// The exit procedure of the failure tests: reports what it was handed, as the programs' exit
// handlers do, and clears the error address so that no message of the run time follows.
uintptr_t expectedLow = 0, expectedHigh = 0;
// Separate from savedA and savedB, and set anew in each child process before a procedure is
// chained.
ExitProcFn savedReport = nullptr;
// Prints whether the error address lies in the armed range. Both bounds go through RelativeAddr
// because ErrorAddr is already relative to the load address.
void ReportProc() {
    runtime().ExitProc = savedReport;
    Runtime& r = runtime();
    uint32_t lo = RelativeAddr(expectedLow), hi = RelativeAddr(expectedHigh);
    std::fprintf(stderr, "error %d inside=%d set=%d\n", r.ExitCode,
                 int(r.ErrorAddr >= lo && r.ErrorAddr < hi), int(r.ErrorAddrSet));
    r.ErrorAddrSet = false;
}
// The range covers 256 bytes from the function's start, which assumes that the faulting
// instruction lies that close. InstallRuntime comes first so that the handlers are ready before
// the fault.
void Arm(void* fn) {
    InstallRuntime();
    expectedLow = uintptr_t(fn);
    expectedHigh = expectedLow + 256;
    savedReport = runtime().ExitProc;
    runtime().ExitProc = ReportProc;
}

// Inlining would move the faulting instruction into the caller, outside the armed range.
[[gnu::noinline]] void BadStore(volatile int* p) { *p = 1; }
// The volatile operands keep the division from being computed at compile time, and the attribute
// keeps a sanitizer from catching it before the processor does.
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) int Divide(int a, int b) {
    volatile int x = a, y = b;
    return x / y;
}

TEST(RuntimeDeathTest, FaultsReachTheExitChainWithNumberAndAddress) {
    EXPECT_EXIT(
        {
            Arm(reinterpret_cast<void*>(&BadStore));
            BadStore(reinterpret_cast<volatile int*>(uintptr_t(64)));
        },
        ::testing::ExitedWithCode(216), "error 216 inside=1 set=1");
    EXPECT_EXIT(
        {
            Arm(reinterpret_cast<void*>(&Divide));
            std::printf("%d", Divide(1, 0));
        },
        ::testing::ExitedWithCode(200), "error 200 inside=1 set=1");
    // No function is armed, as the recorded address belongs to the code that called the terminate
    // handler; the pattern therefore checks the number alone.
    EXPECT_EXIT(
        {
            Arm(nullptr);
            std::terminate();
        },
        ::testing::ExitedWithCode(217), "error 217");
}

// No procedure clears ErrorAddrSet here, so the run time prints its own line, with 0x00011234
// split into 0001 and 1234.
TEST(RuntimeDeathTest, AnUnreportedErrorGetsTheRunTimeMessage) {
    EXPECT_EXIT(
        {
            InstallRuntime();
            RunError(204, 0x00011234);
        },
        ::testing::ExitedWithCode(204), "Run-time error 204 at 0001:1234\\.");
}

TEST(RuntimeDeathTest, ReturnFromMainRunsTheChain) {
    EXPECT_EXIT(
        {
            InstallRuntime();
            savedReport = runtime().ExitProc;
            runtime().ExitProc = [] {
                // The chain's loop empties ExitProc before each call, so without this line any
                // older procedure would be skipped.
                runtime().ExitProc = savedReport;
                std::fprintf(stderr, "chain ran\n");
            };
            std::exit(5);
        },
        ::testing::ExitedWithCode(5), "chain ran");
}

}  // namespace
}  // namespace tv::rt
