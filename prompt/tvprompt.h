// tvPROMPT, the prompt file editor, run from the BBS home directory: choose a language, load a
// prompt file in its binary or text form, edit its regular and RIP prompts with a live preview,
// and save them in either form.
//
//   tvPROMPT [/M] [/C] [/K] [/5] [/?]
//
// The prompts are kept in a paged store: expanded memory, else extended memory, else a swap file
// in the current directory. Exit codes: 0 at a normal end and after the usage text; 1 when no
// store can be set up, when the store has no room for a file's prompts, and after a critical
// error of the store.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tv::prompt {

struct PromptOptions {
    bool tall = false;     // 4, 5: the 43/50-line mode
    bool usage = false;    // ?, H
    bool colour = false;   // C
    bool noMouse = false;  // K
    bool mono = false;     // M
};
// Each argument upper-cased, a leading "/" or "-" removed; its first character decides. Others
// are ignored.
PromptOptions ParsePromptArgs(const std::vector<std::string>& args);
void WritePromptUsage(std::ostream& out);

constexpr const char* kTitleLine = "tvPROMPT Version 4.00";

// Sets up the prompt store in the order expanded memory, extended memory, swap file; false when
// none could be had.
bool SetupPromptStore();

// Reads what the program needs from the BBS home: BOARDCFG.DAT (read-only; an all-zero record
// when it cannot be read) and the display folder of conference 0 from CONFDESC.DAT.
void ReadHomeFiles();

// The desktop, the main menu until Exit, and the desktop taken away again.
void RunMainMenu();
// The language list; true when a language was chosen.
bool SelectLanguage();
// F1: the help window at a topic (the index request shows topic 1).
void PromptHelp(int topic);
// Chains the exit procedure that reports a run-time error on the last screen row.
void InstallPromptExit();

// The whole program on its arguments (without the program name). Returns the exit code.
int RunTvPrompt(const std::vector<std::string>& args);

}  // namespace tv::prompt
