#include "node/report.h"

#include "common/errorlog.h"
#include "node/shell.h"
#include "platform/dosfs.h"
#include "platform/kit/dates.h"
#include "platform/runtime.h"
#include "platform/terminal.h"
#include "toolui/boxes.h"
#include "toolui/desktop.h"

namespace tv::node {

void ShowErrorReport(const std::string& message) {
    toolui::ShowOkBox(" BOARDCFG Error Report ", " " + message + ". ", NodeColors());
}

void ReportAndStop(const std::string& message) {
    ShowErrorReport(message);
    toolui::RestoreStartScreen();
    ConsoleLine(message);  // still to be read once the terminal is given back
    rt::Halt(0);
}

std::string BoardLogLine(const std::string& message) { return kit::FormatNow("mm/dd hh:mm") + " - " + message; }

void WriteBoardLog(const std::string& message) {
    dos::TextWriter log;
    uint16_t e = log.Append(kBoardLogName);
    if (e == 0) e = log.WriteLine(BoardLogLine(message));
    uint16_t closed = log.IsOpen() ? log.Close() : 0;
    if (e == 0) e = closed;
    if (e) ShowErrorReport("Error occured while writing error log : " + std::to_string(e));
}

void LogAndStop(const std::string& message) {
    WriteBoardLog(message);
    toolui::RestoreStartScreen();
    FatalErrorBox("BOARDCFG could not continue", message);
}

void NodeFatalReport(std::string_view text, int code) {
    toolui::RestoreStartScreen();
    EndTerminalScreen();  // the message goes to the terminal's own screen
    std::string message(text);
    // A lock given up carries the engine's number, not a DOS code.
    if (code > 0 && message.rfind("Unable to lock file ", 0) != 0) message += ", Error: " + std::to_string(code);
    FatalMessage(message);
}

}  // namespace tv::node
