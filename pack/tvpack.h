// tvPACK, the message base packer: the command line, the start-up checks (rebuild files left over,
// the exclusive open of CONFDESC.DAT that proves no other program uses the databases), the passes
// over the selected conferences in batches of pointer tables, the closing steps with the system's
// message total and the statistics in TVPACK.LOG, and the window with its progress bars.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/packconf.h"

namespace tv::pack {

// Every conference number a board can have (NumConferences is a word).
constexpr uint32_t kMaxConferenceSet = 65536;
constexpr uint32_t kMaxSlots = 300;

// One command line (or list-file line) as parsed.
struct PackCommand {
    PackOptions opts;
    bool showStats = false;   // /I
    bool restore = false;     // /L
    bool usage = false;       // /? or nothing to do
    std::string invalid;      // the first invalid argument
    std::string listFile;     // /C:name
    bool secondListFile = false;
    std::vector<bool> conferences = std::vector<bool>(kMaxConferenceSet, false);
    bool AnyConference() const;
};

// Parses arguments into `cmd` (whose defaults the caller has set); conference numbers must lie
// below numConferences.
void ParsePackArgs(const std::vector<std::string>& args, uint32_t numConferences, PackCommand& cmd);

// The usage text, line by line.
const std::vector<std::string>& PackUsage();

// Runs the program with its arguments (without the program name); returns the exit code. Fatal
// errors end the process with exit code 1 through the fatal stop.
int RunTvPack(const std::vector<std::string>& args);

// Where a progress bar of 37 cells and its percentage stand for p of t (1000: done), and the
// stretch of p over which they stay: the bars are moved for every message, and most moves change
// nothing, which is then known without dividing.
struct BarReading {
    int filled = -1, percent = -1;
    uint32_t total = 0, from = 0, until = 0;
    // Reads p of t; false when the bar and the percentage stay as they were.
    bool Take(uint32_t p, uint32_t t);
    void Reset() { *this = BarReading{}; }
};

}  // namespace tv::pack
