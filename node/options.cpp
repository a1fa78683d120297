/*
 * Turns the command line into a NodeOptions and writes the usage text. ParseNodeArgs takes the
 * arguments in order, sending node numbers and ranges to AddNodes and switches to its own switch
 * statement. It stops at the first invalid argument or request for help. What was read before that
 * stays in the result, so a caller looks at the usage flag before acting on nodes or actions.
 */
#include "node/options.h"

#include <cctype>

#include "platform/country.h"

namespace tv::node {

const char* const kTitleLine = "tvNODE Version 4.0";

namespace {

// A decimal node number of 0 to 250, leading zeros allowed; false for anything else (no digits,
// other characters, too large).
bool NodeNumber(const std::string& text, int& n) {
    const size_t lead = text.find_first_not_of('0');
    // Text of nothing but zeros keeps one of them: "000" becomes "0", while "0000250" becomes
    // "250". Empty text stays empty and is refused next.
    const std::string s = lead == std::string::npos ? text.substr(0, 1) : text.substr(lead);
    // At most three digits remain, so n cannot pass 999 and the sum below cannot overflow.
    if (s.empty() || s.size() > 3) return false;
    n = 0;
    for (char c : s) {
        // The cast keeps characters above 127 from reaching isdigit as negative values.
        if (!std::isdigit(uint8_t(c))) return false;
        n = n * 10 + (c - '0');
    }
    return n <= kMaxNode;
}

// A node number or a range n-m with n <= m; the nodes are added to the set.
bool AddNodes(const std::string& arg, NodeOptions& o) {
    // Split at the first dash. "3-" leaves an empty second part and "3--4" leaves "-4"; NodeNumber
    // refuses both.
    size_t dash = arg.find('-');
    int first = 0, last = 0;
    if (dash == std::string::npos) {
        if (!NodeNumber(arg, first)) return false;
        last = first;
    } else if (!NodeNumber(arg.substr(0, dash), first) || !NodeNumber(arg.substr(dash + 1), last) || first > last) {
        return false;
    }
    // Both ends are checked by now, so n stays within 0 to 250 and set() cannot throw; a refused
    // range adds no nodes.
    for (int n = first; n <= last; ++n) o.nodes.set(size_t(n));
    return true;
}

}  // namespace

NodeOptions ParseNodeArgs(const std::vector<std::string>& args) {
    NodeOptions o;
    for (std::string a : args) {
        // Works on a copy; the invalid argument is therefore reported in upper case.
        for (char& c : a) c = char(tv::dos::AsciiUpper(uint8_t(c)));
        bool ok = true;
        if (a.empty() || (a[0] != '/' && a[0] != '-')) {
            ok = AddNodes(a, o);
        } else {
            // A lone "/" or "-" gives '\0' and ends in default. "-3" is read as an option, not as
            // a node, and is invalid too.
            switch (a.size() > 1 ? a[1] : '\0') {
                case 'A': case '4': o.nodes.set(); break;
                case '5': o.tallMode = true; break;
                case 'C': o.colour = true; break;
                case 'M': o.mono = true; break;
                case 'K': o.noMouse = true; break;
                case 'R': o.actions |= kActMaintenance; break;
                case 'W': o.actions |= kActWake; break;
                case 'D': o.actions |= kActDosNext; break;
                case 'X': o.actions |= kActRemoveCaller; break;
                case 'S': o.statusAfter = true; break;
                // Returns with invalid still empty, which tells a request for help from a wrong
                // argument.
                case '?': case 'H': o.usage = true; return o;
                default: ok = false; break;
            }
        }
        if (!ok) {
            o.usage = true;
            o.invalid = a;
            return o;
        }
    }
    return o;
}

void WriteNodeUsage(std::ostream& out, const std::string& invalid) {
    if (!invalid.empty()) out << invalid << " is an invalid option.\n";
    static const char* const kLines[] = {
        "",
        kTitleLine,
        "Torvale General Setup Utility",
        "",
        "Usage: tvNODE [#, #-#] [Options]",
        "",
        "Standard options are:",
        "",
        "  /M - Force monochrome display",
        "  /C - Force color display",
        "  /K - Turn off (kill) mouse",
        "  /5 - Force EGA/VGA 43/50 line display",
        "",
        "Command line options are:",
        "",
        "  /A - Set all nodes for processing",
        "  /R - Take node down for maintenance",
        "  /W - Wake node up from repair mode",
        "  /D - Set node to go to DOS next",
        "  /X - Remove caller from node",
        "  /S - Go to status screen when done",
        "",
        "  /? - Display this help screen",
    };
    for (const char* l : kLines) out << l << '\n';
    out.flush();
}

}  // namespace tv::node
