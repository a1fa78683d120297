// The program's run-time frame: the exit-procedure chain, Halt, and the handlers that turn a
// run-time failure (SIGSEGV, SIGBUS, SIGFPE, SIGILL, std::terminate) into a run-time error with a
// number and the failing code address relative to the program's load address.
//
// A module chains an exit procedure by saving runtime().ExitProc and installing its own; its
// procedure first puts the saved value back, so that the chain goes on. Every end of the program
// (Halt, a return from main, a run-time error) runs the chain once, newest first.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>

namespace tv::rt {

using ExitProcFn = void (*)();

// Run-time error numbers the failure handlers report.
enum : int {
    kErrDivision = 200,      // SIGFPE from an integer division
    kErrFloat = 207,         // SIGFPE from a floating-point operation
    kErrFault = 216,         // SIGSEGV, SIGBUS, SIGILL
    kErrTerminate = 217,     // std::terminate
};

struct Runtime {
    ExitProcFn ExitProc = nullptr;  // the newest exit procedure; nullptr = none
    int ExitCode = 0;
    bool ErrorAddrSet = false;      // a run-time error is being reported
    uint32_t ErrorAddr = 0;         // its code address, relative to the load address
    bool chainRun = false;
};
Runtime& runtime();

// Installs the failure handlers and makes a return from main run the exit chain. Call once at
// program start.
void InstallRuntime();

// For a program that runs without a screen: its console lines only tell what it does, so a reader
// of them that goes away (a pipe to head, a pager quit) must not end the run between its steps.
// The lines go nowhere from then on (their writes fail) and the run ends as it would have.
// Programs this one starts get the signal's default action back (AddSignalsIgnoredForOwnSake).
void KeepRunningWithoutConsoleReader();

// Adds to `set` the signals this program may ignore for its own sake (a broken pipe here and on
// a door's line, a file-size limit in the file layer): a program it starts gets them back at
// their default action.
void AddSignalsIgnoredForOwnSake(sigset_t& set);

// Ends the program with `code` after the exit chain has run.
[[noreturn]] void Halt(int code);
// Ends the program with a run-time error: ExitCode := code, the error address set, then as Halt.
[[noreturn]] void RunError(int code, uint32_t relativeAddr);

// Runs the exit chain once (Halt does it; tests call it directly).
void RunExitChain();

// "SSSS:OOOO" of a relative address: the high and low 16 bits as four upper-case hex digits each.
std::string FormatErrorAddr(uint32_t relativeAddr);
// A code address relative to the program's load address.
uint32_t RelativeAddr(uintptr_t absolute);

// Tests replace the end of the program: the hook gets the exit code once the chain has run. A hook
// that returns lets the program end as usual; tests usually throw from it. nullptr removes it.
using HaltHook = void (*)(int code);
void SetHaltHook(HaltHook hook);

}  // namespace tv::rt
