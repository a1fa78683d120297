/*
 * Writes the run's log and ends the program on fatal errors. One shared state holds the log, the
 * mode and the record of the last stop. Every entry passes through LogLine, which does nothing
 * while the log is closed, so errors can be reported before it is opened. The three stops end in
 * Halt, which leaves the screen, writes the message, closes the log and exits.
 */
#include "filedb/filelog.h"

#include "common/errorlog.h"
#include "common/typedfile.h"
#include "platform/clock.h"
#include "platform/kit/dates.h"
#include "platform/kit/window.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "toolui/boxes.h"

namespace tv::filedb {

FileLogState& fileLog() {
    static FileLogState s;
    return s;
}

uint16_t OpenLog(std::string_view name) { return fileLog().log.Append(name); }

void CloseLog() { (void)fileLog().log.Close(); }

bool LogOpen() { return fileLog().log.IsOpen(); }

void ResetFileLog() {
    FileLogState& s = fileLog();
    CloseLog();
    s.InteractiveMode = true;
    s.exit = nullptr;
    s.stopped = false;
    s.lastStop.clear();
}

void LogLine(std::string_view text) {
    dos::TextWriter& w = fileLog().log;
    if (!w.IsOpen()) return;
    w.WriteLine(text);
    w.Flush();
}

// Date and time come from one reading of the clock. Two readings around midnight could pair the
// old date with the new time.
std::string LogDateTime(std::string_view between, std::string_view timePicture) {
    int32_t day, seconds;
    clock().DayAndSeconds(day, seconds);
    return kit::FormatDate("mm/dd/yy", day) + std::string(between) + kit::FormatTime(timePicture, seconds);
}

void LogError(std::string_view text) {
    LogLine(">> Error occurred on " + LogDateTime("  ", "hh:mmte") + " <<");
    LogLine(text);
}

void ReportError(std::string_view text) {
    // the box waits for its button: only where a key can come
    if (fileLog().InteractiveMode && keyboard().CanDeliver())
        toolui::ShowOkBox(" Error ", std::string(text), kit::DefaultColors());
    LogError(text);
}

namespace {

// The end of every stop: the screen back to the console, the message, the log closed.
void Halt(std::string_view first, std::string_view text, const std::string& secondLog) {
    // The screen is flushed and ended first, so that the message goes to the plain console.
    Screen& s = screen();
    s.GotoXY(1, s.Rows());
    s.ShowCursor(true);
    s.Flush();
    EndTerminalScreen();
    ConsoleWrite("");
    // A trailing blank in first puts both parts on one line, otherwise they take two. first must
    // not be empty.
    if (first.back() == ' ') {
        ConsoleWrite(std::string(first) + std::string(text));
    } else {
        ConsoleWrite(first);
        ConsoleWrite(text);
    }
    LogLine(">> " + std::string(text) + " <<");
    LogLine(secondLog);
    CloseLog();
    FileLogState& st = fileLog();
    // Set before the hook runs, so the hook can already see them.
    st.stopped = true;
    st.lastStop = std::string(text);
    if (st.exit) {
        st.exit(1);
        return;
    }
    rt::Halt(1);
}

}  // namespace

void StopProgram(std::string_view text) {
    Halt("PROGRAM HALTED ", text, ">> Date: " + LogDateTime("  Time: ", "hh:mm:ss"));
}

void StopProgramIo(std::string_view text) {
    // The error number is read while the argument is built, before Halt's own output could change
    // it.
    Halt("PROGRAM HALTED", text, ">> IOError: " + std::to_string(LastIoError()) + " <<");
}

void IsamFatal(std::string_view text, int code) {
    StopProgram(std::string(text) + " IsamError:" + std::to_string(code));
}

}  // namespace tv::filedb
