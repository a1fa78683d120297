// tvNODE's command line: node numbers and ranges, the batch actions and the display switches.
//
//   tvNODE [#, #-#] [Options]
//
// Every argument is upper-cased. One that begins with neither "/" nor "-" is a node number or a
// range n-m (0 to 250, n <= m); an option counts by its first character only.
#pragma once

#include <bitset>
#include <ostream>
#include <string>
#include <vector>

#include "common/nodeinfo.h"

namespace tv::node {

// The batch actions, in the order they change a record.
enum NodeAction : uint8_t {
    kActWake = 0x01,         // /W
    kActMaintenance = 0x02,  // /R
    kActDosNext = 0x04,      // /D
    kActRemoveCaller = 0x08, // /X
};

struct NodeOptions {
    std::bitset<kMaxNode + 1> nodes;  // the node set
    uint8_t actions = 0;              // NodeAction bits
    bool statusAfter = false;         // /S: the screens after the batch pass
    bool tallMode = false;            // /5
    bool colour = false;              // /C
    bool mono = false;                // /M
    bool noMouse = false;             // /K
    bool usage = false;               // /? /H, or an invalid argument: usage text, exit code 0
    std::string invalid;              // the invalid argument (upper-cased), when there was one
};

// Reads the arguments (without the program name) in order; the first invalid one or the first
// request for the usage text ends the reading.
NodeOptions ParseNodeArgs(const std::vector<std::string>& args);

// "tvNODE Version 4.0": the title line of the usage text, the batch pass and the desktop.
extern const char* const kTitleLine;

// The usage text, preceded by "<arg> is an invalid option." when `invalid` is not empty.
void WriteNodeUsage(std::ostream& out, const std::string& invalid);

}  // namespace tv::node
