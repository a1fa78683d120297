// A clock for processes that stand for nodes in one test and contend for locks. A program waits a
// set time between its tries of a lock another node holds, for a set number of tries. A test
// cannot sit out the full waits, yet waits cut to a fraction leave all the tries together only a
// moment, which a busy machine outlasts by holding back the node that has the lock. Here a wait
// ends as soon as no region lock is held on the files under a folder (the other node let go), and
// at the latest when the time asked has passed, as the program's own wait would. A lock that the
// waiting process holds itself on another handle counts too: its wait then runs its full time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/clock.h"

namespace tv::testing {

// Waits while a region lock (below the DOS layer's sharing locks) is held on a file under `dir`,
// up to `ms` milliseconds.
void WaitWhileRegionLocked(const std::string& dir, int64_t ms);

// A test's clock whose time moves only as the program sleeps, as a FakeClock's does; each sleep
// also waits for real while a region lock is held under `dir`.
class LockWaitClock : public FakeClock {
public:
    explicit LockWaitClock(std::string dir) : dir_(std::move(dir)) {}
    void SleepMs(int64_t ms) override {
        FakeClock::SleepMs(ms);
        WaitWhileRegionLocked(dir_, ms);
    }

private:
    std::string dir_;
};

}  // namespace tv::testing
