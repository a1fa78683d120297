/*
 * Shows each failure on the current session's door and logs it through one shared helper; the
 * public reports differ only in what follows: nothing, the session's done flag, or the door's
 * EndProgram.
 */
#include "chat/reports.h"

#include <string>

#include "chat/session.h"

namespace tv::chat {

namespace {

void Report(std::string_view text, int code) {
    ChatDoor& door = chat().Door();
    door.WriteLine(text);
    std::string line(text);
    // Only the log line carries the number: code 5 adds " (error 5)", while 0 adds nothing.
    if (code != 0) line += " (error " + std::to_string(code) + ")";
    door.LogNodeError(line);
}

}  // namespace

void ChatInternalReport(std::string_view text, int code) { Report(text, code); }
void ChatFileReport(std::string_view text, int code) { Report(text, code); }
void PChatLockReport(std::string_view text, int code) { Report(text, code); }

void ChatFatalReport(std::string_view text, int code) {
    Report(text, code);
    chat().done = true;
}

void FatalErrorReport(std::string_view text, int code) {
    Report(text, code);
    chat().Door().EndProgram();
}

void FatalErrorText(std::string_view text) { FatalErrorReport(text, 0); }

void FatalErrorPair(std::string_view text1, std::string_view text2) {
    FatalErrorReport(std::string(text1) + " " + std::string(text2), 0);
}

}  // namespace tv::chat
