/*
 * Runs one door program to its end on a pseudo-terminal and gathers what its caller saw. The loop
 * pumps output into the terminal, types the keys once, and stops on hang-up, exit or timeout.
 */
#include "tools/doorrun/doorcall.h"

#include <unistd.h>

#include "tools/testing/door_line.h"

namespace tv::testing {

namespace {
// Bounds the session loop, counted from before the start, and is also handed to DoorCaller.
constexpr int64_t kGiveUpMs = 20000;
}  // namespace

DoorCall CallDoor(const std::vector<std::string>& args, const std::vector<std::string>& env, std::string_view waitFor,
                  std::string_view keys) {
    DoorCall call;
    const int64_t start = SteadyMs();
    DoorCaller door(args, "", env, "/dev/null", kGiveUpMs);
    if (!door.Started()) {
        call.error = "cannot start the door";
        return call;
    }
    if (!door.Connected()) {
        call.error = "no pseudo-terminal announced: " + door.Stderr();
        door.Kill();
    } else {
        bool typed = false;
        while (SteadyMs() - start < kGiveUpMs) {
            if (!door.Pump(50)) break;  // the door hung up
            door.Stderr();              // read, so that the door never waits on a full pipe
            if (!typed && door.Terminal().Shows(waitFor)) {
                call.sawText = true;
                typed = true;
                // Empty keys send nothing; a failed write ends the loop, but the screen is still
                // collected.
                if (!keys.empty() && write(door.Fd(), keys.data(), keys.size()) < 0) break;
            }
            if (door.Ended() >= 0) break;
        }
        // Output and rows are copied before the caller hangs up.
        call.received = door.Received();
        for (int r = 0; r < 25; ++r) call.rows.push_back(door.Terminal().Row(r));
        door.HangUp();
    }
    // Allows up to 5 more seconds (100 waits of 50 ms) for the door to exit by itself; after that
    // it is marked as killed.
    for (int i = 0; i < 100 && door.Ended() < 0; ++i) usleep(50000);
    if (door.Ended() < 0) call.error += " (killed)";
    call.exitCode = door.Kill();
    return call;
}

}  // namespace tv::testing
