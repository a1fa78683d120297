// A door program whose COM1 is a pseudo-terminal of its own (TVCOM1=pty): it is started with extra
// environment (in a given directory, or the caller's own), its standard output going to a file,
// and the caller's end of its line is opened (raw) once the program has announced it on its
// standard error.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/testing/terminal_emulator.h"

namespace tv::testing {

class DoorLine {
public:
    // args[0] is the program's path; an empty `cwd` keeps the current directory; `giveUpMs`
    // bounds the wait for the announcement.
    DoorLine(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env,
             const std::string& outFile, int64_t giveUpMs = 60000);
    // A program still running is killed.
    ~DoorLine();
    DoorLine(const DoorLine&) = delete;
    DoorLine& operator=(const DoorLine&) = delete;

    bool Started() const { return pid_ > 0; }
    bool Connected() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    pid_t Pid() const { return pid_; }
    // What the program wrote on its standard error so far (read when called).
    const std::string& Stderr();
    // The exit code (128 + signal) once the program has ended; -1 while it runs.
    int Ended();
    // Kills a program still running; returns its exit code.
    int Kill();
    // The caller hangs up.
    void HangUp();

private:
    int Reaped(int status);

    pid_t pid_ = -1;
    int fd_ = -1, err_ = -1;
    int exitCode_ = -1;
    std::string stderr_;
};

// A caller's terminal on a door's line: what the door sends is kept and shown on a terminal of
// 25 x 80, whose answers to the door's terminal queries go back to it.
class DoorCaller : public DoorLine {
public:
    using DoorLine::DoorLine;
    // Takes what the door sent, waiting up to `waitMs` for the first of it; false once the door
    // has hung up (or there is no line).
    bool Pump(int waitMs = 0);
    const TerminalEmulator& Terminal() const { return vt_; }
    const std::string& Received() const { return received_; }

private:
    TerminalEmulator vt_{25, 80};
    std::string received_;
};

// Milliseconds of a steady clock.
int64_t SteadyMs();

}  // namespace tv::testing
