// tvDRAW's shell around the editor and the browsers: the status line with its clock, the idle hook
// of every list, the help window over TVDRAW.HLP, and the conference and language pickers.
#pragma once

#include <string>

namespace tv::draw {

inline constexpr const char* kHelpFileName = "TVDRAW.HLP";

// Help topics of the program.
enum : int {
    kHelpMainMenu = 1,
    kHelpConference = 2,
    kHelpDisplayFiles = 3,
    kHelpBulletins = 4,
    kHelpMenuFiles = 5,
    kHelpSecurityFiles = 6,
    kHelpHelpFiles = 7,
    kHelpLanguage = 15,
    kHelpQuestionnaire = 16,
};

// The status line on the bottom row: the clock, and the conference and language centred.
void DrawStatusLine();
// The clock alone ("HH:mm:ss" at column 2).
void DrawClock();
// The idle hook of the program's lists and dialogs: true at once when input waits; otherwise the
// time slice is given up and the clock redrawn (not while the editor runs, nor while something
// else stands on the bottom row).
bool DrawIdle();

// Topic 0: "Sorry, no help available"; otherwise TVDRAW.HLP (of the BBS home, or the one beside
// the program) at the topic ("TVDRAW.HLP file not found" when it cannot be read).
void ShowHelp(int topic);

// Makes conference n current: its fixed bytes from CONFDESC.DAT (errors leave it empty), the
// status text n + " - " + its name, and the status line redrawn.
void SelectConference(int n);
// " Select conference ": true when one was chosen (and selected).
bool PickConference();
// " Select Language ": true when one was chosen.
bool PickLanguage();

}  // namespace tv::draw
