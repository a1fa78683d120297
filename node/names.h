// The names tvNODE shows for the values of a node record, and the program's own commands.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kit/commands.h"

namespace tv::node {

// Node status (index = NodeInfoRec.Status).
constexpr const char* kStatusNames[7] = {"Down", "Up", "Signing on", "Logged in", "Processing Event", "Maintenance",
                                         "Receiving FAX"};
// Sysop window state.
constexpr const char* kWindowNames[4] = {"No Window", "Single Line", "Double Line", "Full Information"};
// User status (NodeInfoRec.Activity).
constexpr const char* kActivityNames[7] = {"None", "File transfer", "Entering message", "Door", "Dos", "Private chat",
                                           "Group chat"};

// `s` cut or filled with blanks to `width`.
inline std::string Fit(std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
}
// A node number right-aligned in 3 columns, as the list and the monitor show it.
inline std::string NodeNumber3(int n) {
    std::string s = std::to_string(n);
    return s.size() >= 3 ? s : std::string(3 - s.size(), ' ') + s;
}

// The name of a status; "" for a value beyond the list.
inline std::string StatusName(uint8_t status) { return status < 7 ? kStatusNames[status] : ""; }

// Commands of tvNODE's lists and forms.
enum : uint8_t {
    kCmdMonitor = kit::ccUser0 + 3,  // F3 View All
    kCmdAdjust = kit::ccUser0 + 5,   // F5 Adjust Nodes
    kCmdRedraw = kit::ccUser0 + 7,   // F7, also fed by the timed refresh
    kCmdDone = kit::ccUser0 + 10,    // F10 Done
    kCmdPick = kit::ccUser0 + 12,    // F2 Pick
};

// Help topics.
enum : int { kHelpList = 1, kHelpEditor = 20, kHelpMonitor = 70 };

}  // namespace tv::node
