// A caller for a door program: the program runs with TVCOM1=pty, the caller opens the
// pseudo-terminal it announces and is a terminal on it (libvterm answers the terminal queries),
// types keys once the screen shows a text, and reads what his screen shows at the end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tv::testing {

struct DoorCall {
    int exitCode = -1;
    bool sawText = false;            // the screen showed `waitFor`
    std::vector<std::string> rows;   // the caller's 25 rows when the call ended
    std::string received;            // every byte the door sent
    std::string error;
};

// Runs `args` with the extra environment `env` (TVCOM1=pty is added); once the caller's screen
// shows `waitFor`, types `keys`. Gives up after about 20 seconds.
DoorCall CallDoor(const std::vector<std::string>& args, const std::vector<std::string>& env, std::string_view waitFor,
                  std::string_view keys);

}  // namespace tv::testing
