// Running other programs while a caller is connected, and the small DOS services beside it. Two
// runners: RunDosCommand starts the child and waits for it; RunSwapped first sets up a swap store
// for the program's image (a swap file here: there is no expanded memory), runs the child the same
// way and releases the store. On this system nothing needs to leave memory, so the image itself is
// never written; the store's rules (a name, not on a floppy drive, gone after the run) stay.
//
// A command runs without the shell as a program name and its parameters (the text from the first
// blank on, split into arguments at blanks), or through the command shell ($COMSPEC, else
// /bin/sh) with "-c" and the command. An empty command starts an interactive shell. A program
// name or parameters beyond 127 characters (124 for a command of the shell) are never cut: such a
// command is not run, and the result is DOS error 10.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dosfs.h"

namespace tv {

// The phases of the runners' hook: 0 before the child, 1 an interactive shell is about to start
// (arg: the memory left for it in KB), 2 after an interactive shell or a failed run, 3 at the end.
using RunHook = std::function<void(uint8_t phase, uint16_t arg)>;

// Results besides 0 and the DOS error of the run.
enum : int {
    kRunShrinkFailed = -2,
    kRunGrowFailed = -3,
    kRunTooLittleMemory = -4,
    kRunNoSwapStore = -5,
};

int RunDosCommand(std::string_view command, bool useShell, const RunHook& hook);
int RunSwapped(std::string_view command, bool useShell, const RunHook& hook, std::string_view swapFileName);
// Frees the swap store when one is allocated (the swap file is deleted).
void ReleaseSwapStore();
// True while a swap store is allocated.
bool SwapStoreAllocated();

// The command as one shell word: quoted so that no character of it means anything to the shell.
// Text a caller typed never goes into a shell command any other way.
std::string ShellQuote(std::string_view text);

// The value of an environment variable (the name upper-cased, "=" appended unless it ends with
// one); "==" (asked as "=") gives the program's own path. Empty when not set.
std::string GetEnvString(std::string_view name);
// False for an empty name; true for an existing file that is neither a directory nor a volume.
bool FileFound(std::string_view name);
// Positions a text file open for input; false when it is not open or DOS fails.
bool SeekTextFile(dos::TextReader& f, uint32_t pos);
// The logical position of a text file open for input (what was read ahead does not count); -1 when
// it is closed or DOS fails.
int32_t TextFilePos(const dos::TextReader& f);

}  // namespace tv
