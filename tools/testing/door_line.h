// A door program whose COM1 is a pseudo-terminal of its own (TVCOM1=pty): it is started in a
// directory with extra environment, its standard output going to a file, and the caller's end of
// its line is opened (raw) once the program has announced it on its standard error.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tv::testing {

class DoorLine {
public:
    // args[0] is the program's path; `giveUpMs` bounds the wait for the announcement.
    DoorLine(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env,
             const std::string& outFile, int64_t giveUpMs = 60000);
    // A program still running is killed.
    ~DoorLine();
    DoorLine(const DoorLine&) = delete;
    DoorLine& operator=(const DoorLine&) = delete;

    bool Connected() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    pid_t Pid() const { return pid_; }
    // What the program wrote on its standard error so far (read when called).
    const std::string& Stderr();
    // The exit code (128 + signal) once the program has ended; -1 while it runs.
    int Ended();
    // The caller hangs up.
    void HangUp();

private:
    pid_t pid_ = -1;
    int fd_ = -1, err_ = -1;
    int exitCode_ = -1;
    std::string stderr_;
};

// Milliseconds of a steady clock.
int64_t SteadyMs();

}  // namespace tv::testing
