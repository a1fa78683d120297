// The frame the UTI drivers share: the start (home from TVHOME, the configuration record, the
// engine, CONFDESC.DAT held open deny-none), the conference reader, the console lines and the fatal
// report with its error texts. The state of one run lives in one UtiState reached through uti().
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/descfiles.h"
#include "platform/dosfs.h"

namespace tv::uti {

struct UtiState {
    std::string home;                 // with its trailing separator
    dos::Handle confDesc = dos::kNoHandle;
    uint32_t confRecSize = 0;         // CONFDESC.DAT record size
    // The reader status of the message bases, like the engine's status pair.
    bool MsgFound = false;
    uint16_t MsgStatus = 0;
    std::minstd_rand random{12345};   // waits between lock attempts
};

// The run's state.
UtiState& uti();

// Ends the program with `code` after flushing the console.
[[noreturn]] void UtiExit(int code);

// A console line (standard output).
void UtiConsole(std::string_view text);

// The usage text: a banner line with the program's name and version, the product line, an empty
// line and "Usage: " + usage.
void UtiUsage(std::string_view program, std::string_view usage);

// The common start, run before any argument is looked at: the home, BOARDCFG.DAT, BTInitIsam
// with the configured network type, CONFDESC.DAT opened read/write deny none. A failure prints its
// line and ends with exit code 1.
void UtiStart();

// Reads the first 728 bytes of CONFDESC.DAT record n; a failure prints "Error reading
// CONFDESC.DAT record " + n and ends with exit code 1.
void ReadConfDesc(uint32_t n, ConfDescRec& rec);

// Prints text + " (" + code + "=" + UtiErrorText(code) and ends with exit code 1.
[[noreturn]] void UtiFatal(uint16_t code, std::string_view text);
std::string UtiErrorText(uint16_t code);

// A decimal number 0..65535 (an argument of the drivers); false for anything else.
bool ParseWord(std::string_view arg, uint16_t& value);

}  // namespace tv::uti
