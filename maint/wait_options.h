// The command line of tvWAIT: /R:n, /R:F, /S:n, /T:hh:mm and the usage text.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tv::maint {

enum class WaitMode {
    Usage,    // no switch, /?, an unknown letter or an invalid value
    Release,  // /R: wait for the nodes to release the databases
    Seconds,  // /S: wait a number of seconds
    Until,    // /T: wait until a time of day
};

struct WaitOptions {
    WaitMode mode = WaitMode::Usage;
    bool forever = false;  // /R:F
    int32_t count = 0;     // minutes of /R, seconds of /S
    int hour = 0, minute = 0;  // /T
    std::string error;     // the text shown before the usage for an invalid value; empty otherwise
};

// Parses the parameters (without the program name). Each parameter that begins with "/" or "-" is
// upper-cased and trimmed; its letter selects the option and the value follows the letter and
// colon. Parameters without a switch character are ignored; the last option decides. An invalid
// value ends the parsing with its message.
WaitOptions ParseWaitOptions(const std::vector<std::string>& args);

// Writes the usage text.
void WriteWaitUsage(std::ostream& out);

}  // namespace tv::maint
