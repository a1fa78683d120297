// tvFILE, the file database utility: its start-up (log, file-area files, slots, command line,
// configuration, engine, databases), the batch run of slot 1 or the interactive screens, and the
// end. Every event goes to TVFILE.LOG in the current directory (the BBS home).
#pragma once

#include <string>
#include <vector>

#include "filedb/options.h"
#include "filedb/process.h"

namespace tv::filedb {

// The program's slots and the processor that runs them, while the program runs.
struct FileProgram {
    FileOptionsRec* slots = nullptr;  // kMaxSlots, one heap block
    int current = 1;                  // the slot being edited or run, from 1
    TFileProcessor* processor = nullptr;
    bool tallAtStart = false;
};
FileProgram& fileProgram();

// Runs the program with its parameters (without the program's name); returns the exit code. The
// fatal stops end the process with exit code 1.
int RunTvFile(const std::vector<std::string>& args);

// The interactive screens (screens.cpp): the slot list until it is left with Esc, each run
// started with F10 followed by its statistics.
void RunInteractive();
// F1 in every screen of the program: the help file TVFILE.HLP of the BBS home, or the one beside
// the program.
void ShowHelp(int topic);

}  // namespace tv::filedb
