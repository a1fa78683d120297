// Failure reports shared by the tools: the error log (a dated three-line entry appended to a text
// file in the current directory), the fatal stop (the " PROGRAM HALTED " box, a log entry and exit
// code 1), the node manager's smaller stops, DOS error texts, and the address mapping of the
// exit handlers.
//
// Without a terminal every text a stop puts on the screen is also written to standard error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/records.h"

namespace tv {

// The file name of the program's error log (a bare name: the log lies in the current directory).
// "ERROR.LOG" until the program sets its own, before anything is logged.
PString<66>& ErrorLogName();

// Appends one entry to ErrorLogName(): 40 '-', "Date: mm/dd/yy Time: hh:mm:ss", ">>> msg <<<".
// The log is created only when missing and never rewritten; when it can be neither opened nor
// created, ">>> Unable to create NAME <<<" goes to the standard output and the entry is lost.
void WriteErrorLog(std::string_view message);

// The upper-case text of a DOS, I/O or critical-error code; "" for any other code.
std::string DosErrorText(int code);
// WriteErrorLog of message + "  " + the code's text.
void LogDosError(std::string_view message, int code);
void LogIsamError(std::string_view message, int code);

// The fatal stop: the halted box with the message wrapped at 60 columns, a log entry with the
// whole message, exit code 1. Does not return.
[[noreturn]] void FatalError(std::string_view message);
[[noreturn]] void FatalIOError(std::string_view message, int code);
[[noreturn]] void FatalIsamError(std::string_view message, int code);
// The node manager's box: two lines as given, no log entry, exit code 1.
[[noreturn]] void FatalErrorBox(std::string_view line1, std::string_view line2);
// The node manager's console stop: clear screen, the message on the standard output, exit code 1.
[[noreturn]] void FatalMessage(std::string_view message);

// Called by FatalError before it draws, when set (the questionnaire editor hides its mouse
// pointer there).
extern void (*FatalHideMouse)();

// Splits a message for the halted box: the longest run of whole words that fits in `width`
// columns (a first word longer than that is cut), and the rest from its next non-blank.
void WrapFirstLine(std::string_view message, size_t width, std::string& first, std::string& rest);

// Joins texts as the stops do: the result is cut at 255 characters.
std::string JoinMessage(std::string_view a, std::string_view b);

// Writes a console text with a line end on the standard output (the messages of the loaders); while
// a terminal shows the screen it is held until the terminal is given back.
void ConsoleWrite(std::string_view text);

// The shared part of the exit handlers of the door, the prompt editor and the wait tool.
// True when the program is ending because of a run-time error.
bool RunErrorPending();
// "Error number " + the exit code + " at " + the mapped address as "SSSS:OOOO" + ".".
std::string RunErrorLine();
// Writes a line end and then each of `lines` followed by a line end on the bottom row of the whole
// screen in attribute 79 (white on red), scrolling up; restores the cursor and clears the run-time
// error address, so that the run time prints no message of its own.
void WriteExitReport(const std::vector<std::string>& lines);

// The address mapping of the exit handlers. Without an overlay manager every code address is
// already an address of the program image, so it comes back unchanged.
uint32_t MapErrorAddr(uint32_t addr);

}  // namespace tv
