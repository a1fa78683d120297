// tvNODE's failure reports: the error report window, the stops that follow it, and the log
// BOARDCFG.LOG in the current directory ("mm/dd hh:mm - message" lines, appended).
#pragma once

#include <string>
#include <string_view>

namespace tv::node {

constexpr const char* kBoardLogName = "BOARDCFG.LOG";

// An OK box " BOARDCFG Error Report " with " " + message + ". ", waiting for its button.
void ShowErrorReport(const std::string& message);
// The error report, the screen given back, exit code 0.
[[noreturn]] void ReportAndStop(const std::string& message);
// Appends the log line; a failure is shown as an error report and the program goes on.
void WriteBoardLog(const std::string& message);
// The log line, the screen given back, then the halted box "BOARDCFG could not continue" with the
// message; exit code 1.
[[noreturn]] void LogAndStop(const std::string& message);

// The line of the log for a message at the program's clock's current time.
std::string BoardLogLine(const std::string& message);

// The fatal stop of tvNODE's typed-file operations (installed with SetFatalReport): the screen
// given back, then the message on the console (with the DOS code of an I/O failure); exit code 1.
void NodeFatalReport(std::string_view text, int code);

}  // namespace tv::node
