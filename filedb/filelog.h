// tvFILE's log and error routines: TVFILE.LOG in the current directory (one event a line,
// appended to across runs), the error report of a single file or step (a box on screen in
// interactive mode, always a dated entry in the log; the run goes on), and the fatal stops
// (a message on the console and in the log, exit code 1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dosfs.h"

namespace tv::filedb {

constexpr const char* kLogName = "TVFILE.LOG";

// The program's log state.
struct FileLogState {
    dos::TextWriter log;
    bool InteractiveMode = true;  // true until a processing switch is seen
    // How a stop ends the program: std::exit unless a test installed a hook that returns.
    void (*exit)(int code) = nullptr;
    bool stopped = false;         // a fatal stop was reached (its exit hook returned)
    std::string lastStop;         // the message of the last stop, for tests
};
FileLogState& fileLog();

// Opens (or creates when missing) the log for appending; returns the DOS error.
uint16_t OpenLog(std::string_view name = kLogName);
void CloseLog();
bool LogOpen();
// Closes the log and puts the state back as at program start.
void ResetFileLog();

// Appends one line (written through at once, so nothing is lost when the program is killed).
void LogLine(std::string_view text);
// ">> Error occurred on mm/dd/yy  hh:mmte <<", then the text.
void LogError(std::string_view text);
// In interactive mode the " Error " box with the text; always LogError.
void ReportError(std::string_view text);

// The fatal stops: the screen given back, "PROGRAM HALTED " and the text on the console,
// ">> text <<" and the date and time (StopProgramIo: the last I/O error) in the log, the log
// closed, exit code 1. They return only under a test's exit hook.
void StopProgram(std::string_view text);
void StopProgramIo(std::string_view text);
// The engine's and the database wrapper's fatal report: StopProgram (text + " IsamError:" + code).
void IsamFatal(std::string_view text, int code);

// The log's date and time: the date now as "mm/dd/yy", `between`, and the time of the same moment
// by `timePicture`.
std::string LogDateTime(std::string_view between, std::string_view timePicture);

}  // namespace tv::filedb
