// tvDRAW, the display-file editor: its command line, its start from the BBS home directory (the
// older BOARDCFG.DAT layout, NODEINFO.DAT, the catalogue TVDRAW.DAT), the main menu with the
// browsers, "Any other file" and the conference and language pickers, and its exit codes.
#pragma once

#include <string>
#include <vector>

namespace tv::draw {

inline constexpr const char* kBannerLine = "tvDRAW Version 4.00";

struct DrawOptions {
    bool tall = false;     // 4 or 5: the 43/50-line display
    bool usage = false;    // ? or H
    bool colour = false;   // C
    bool mono = false;     // M
    bool noMouse = false;  // K
    bool direct = false;   // D:<file>
    std::string file;      // the text after "D:", at most 64 characters
};
// Each argument upper-cased and trimmed, a leading "/" or "-" dropped; its first character selects
// the switch; other arguments are ignored.
DrawOptions ParseDrawOptions(const std::vector<std::string>& args);
// The usage text, one line per entry, blank lines between the groups.
std::vector<std::string> DrawUsageLines();

// Exit codes.
enum : int { kExitOk = 0, kExitStart = 1, kExitNoMemory = 2 };
inline constexpr const char* kNoConfigText = "This program must be run from the same directory as BOARDCFG.DAT";
inline constexpr const char* kNoCatalogText = "Could not find TVDRAW.DAT";

// Reads board().Config from BOARDCFG.DAT in the current directory in the older 4549-byte layout;
// from a file of the current 4561-byte layout the modem text is taken from its current place.
bool LoadDrawConfig(std::string& message, int& exitCode);

// The whole program; returns its exit code.
int RunTvDraw(const std::vector<std::string>& args);

// The main menu until Esc or Exit.
void RunMainMenu();

}  // namespace tv::draw
