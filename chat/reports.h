// The chat door's failure reports. The text goes on the caller's screen and, with the error number,
// into the node error log:
//  - ChatInternalReport, ChatFileReport, PChatLockReport: the caller goes on;
//  - ChatFatalReport: the chat session ends (its loop stops at the next turn);
//  - FatalErrorReport, FatalErrorText, FatalErrorPair: the program ends through the door.
// FatalErrorReport has the form of the typed-file layer's fatal hook (SetFatalReport), through
// which the door's shared files report.
#pragma once

#include <string_view>

namespace tv::chat {

void ChatInternalReport(std::string_view text, int code);
void ChatFileReport(std::string_view text, int code);
void PChatLockReport(std::string_view text, int code);
void ChatFatalReport(std::string_view text, int code);

void FatalErrorReport(std::string_view text, int code);
void FatalErrorText(std::string_view text);
void FatalErrorPair(std::string_view text1, std::string_view text2);

}  // namespace tv::chat
