// What must be undone when a signal ends the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT): files
// that must not outlive it, such as swap files, and steps such as putting the terminal's mode
// back. The handler runs the steps, removes the files and then lets the signal end the program as
// it would have. Only signals whose disposition is still the default get the handler; ignored or
// handled ones stay as they are. A normal end is the owners' business (exit procedures,
// destructors).
#pragma once

#include <string_view>

namespace tv {

// Registers a step to run first; it must be async-signal-safe. A step registered twice runs once.
void AtEndingSignal(void (*step)());

// Runs the steps and removes the files now (async-signal-safe, as the steps are): for a fault
// (SIGSEGV and the like) that ends the program past its exit procedures.
void RunEndingSteps();

// Registers a step to run each time the program goes on after a stop (SIGCONT: Ctrl+Z or kill
// -STOP, then fg, bg or kill -CONT); it must be async-signal-safe. A step registered twice runs once.
void AtContinue(void (*step)());

// From inside the handler `handler` of the stop signal `sig` (SIGTSTP): stops the program as the
// signal's default action would, and puts `handler` back once it goes on.
void StopAsByDefault(int sig, void (*handler)(int));

// Registers the Linux path `linuxPath`; returns its slot, or -1 when the table is full or the path
// is too long.
int RemoveOnSignal(std::string_view linuxPath);
// Forgets the file of `slot`, when its owner removes it itself (a slot of -1 is ignored).
void ForgetOnSignal(int slot);

// Starts (true) or stops (false) deferring. Stopping with a signal noted runs the steps, removes
// the files and ends the program by that signal, its default action.
void DeferEndingSignals(bool on);
// The ending signal noted while deferred, or 0.
int EndingSignal();
// Ends the program as the ending signal `sig` would with its default action, also where `sig` is
// ignored or not handled here (a terminal that went away ends the screens as its hang-up would):
// while deferred it is noted as a signal, otherwise the steps run and `sig` ends the program.
void EndAsBySignal(int sig);

// Defers ending signals while it lives; at its end a signal noted meanwhile ends the program.
class EndingSignalsDeferred {
public:
    EndingSignalsDeferred() { DeferEndingSignals(true); }
    ~EndingSignalsDeferred() { DeferEndingSignals(false); }
    EndingSignalsDeferred(const EndingSignalsDeferred&) = delete;
    EndingSignalsDeferred& operator=(const EndingSignalsDeferred&) = delete;
};

}  // namespace tv
