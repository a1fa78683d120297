// tvWAIT: a batch-file wait. It waits until the nodes release the BBS databases (the conference
// file CONFDESC.DAT can be opened deny-all), for a number of seconds, or until a time of day, and
// tells the batch file how the wait ended through its exit code. A key cuts any wait short.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "maint/wait_options.h"

namespace tv::maint {

// Exit codes of tvWAIT.
enum : int {
    kWaitDone = 0,       // released, seconds passed, time reached
    kWaitKey = 1,        // a key was pressed
    kWaitTimedOut = 2,   // the /R limit passed without the release
    kWaitUsage = 99,     // usage, invalid option, /R outside the home, configuration unreadable
};

class TvWait {
public:
    // `spinner`: whether the turning spinner is drawn (only on a terminal).
    TvWait(std::ostream& out, bool spinner) : out_(out), spinner_(spinner) {}

    // Runs the program on its parameters (without the program name); returns the exit code.
    int Run(const std::vector<std::string>& args);

    // The home directory found at start (with a trailing backslash).
    const std::string& Home() const { return home_; }

private:
    void FindHome();
    int WaitSeconds(int32_t seconds);
    int WaitUntil(int hour, int minute);
    int WaitRelease(const WaitOptions& o);
    bool LoadConfig();
    void Spin();
    bool KeyWaiting();

    std::ostream& out_;
    bool spinner_;
    unsigned spin_ = 0;
    std::string home_;
};

}  // namespace tv::maint

namespace tv::maint {

// Chains tvWAIT's exit procedure: after a run-time error it writes, on the last screen row in white
// on red (plain lines without a terminal), "A critical error has occurred.  Terminating tvWAIT."
// and "Error number <n> at SSSS:OOOO.", then clears the error address so no second report follows.
// It also gives the terminal its mode back.
void InstallWaitExitHandler(std::ostream& out, bool terminal);

}  // namespace tv::maint
