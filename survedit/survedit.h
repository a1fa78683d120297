// SurvEdit, the questionnaire editor, run from the BBS home directory:
//
//   SURVEDIT [/M] [/C] [/5] [script]
//
// It reads the configuration and the BBS's description files, loads the script named on the
// command line (if any), then alternates between the language picker and the question list
// until the sysop leaves.
#pragma once

#include <string>
#include <vector>

namespace tv::survedit {

// The whole program on its arguments (without the program name). Returns the exit code; the
// fatal stops end the program themselves.
int RunSurvEdit(const std::vector<std::string>& args);

// The main loop once the screen is set up: the question list of a script loaded from the command
// line first, then the language picker and the question list of each language chosen. With one
// language (or none readable) the list runs once for the default language.
void RunMainLoop(bool scriptLoaded);

inline constexpr const char* kNoStoreMessage = "Unable to allocate questionnaire swap file.";
inline constexpr const char* kNoTerminalMessage = "SurvEdit needs a terminal for its screens";

}  // namespace tv::survedit
