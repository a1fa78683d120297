#include "chat/door_link.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/config.h"
#include "common/errorlog.h"
#include "common/multitask.h"
#include "door/displayfile.h"
#include "door/input.h"
#include "door/localscreen.h"
#include "door/nodelog.h"
#include "door/output.h"
#include "door/session.h"
#include "door/sessioncheck.h"
#include "platform/dosfs.h"
#include "platform/screen.h"

namespace tv::chat {

void ChatDoor::ShowPrompt(uint16_t, bool) {}
std::string ChatDoor::PromptText(uint16_t) { return {}; }
void ChatDoor::SetSub(int, std::string_view) {}
void ChatDoor::WriteLine(std::string_view text) { ConsoleWrite(text); }
void ChatDoor::Write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void ChatDoor::EndLine() { ConsoleWrite(""); }
void ChatDoor::ClearScreen() {}
void ChatDoor::RefreshLocal() {}
void ChatDoor::SetMacroValues(bool) {}
bool ChatDoor::DisplayFile(std::string_view) { return false; }
void ChatDoor::SetPagePause(bool) {}
bool ChatDoor::AllowOutputStop(bool) { return false; }
bool ChatDoor::Online() { return false; }
uint8_t ChatDoor::PollKey() { return 0; }
bool ChatDoor::ReadNumber(int, int32_t, int32_t, int32_t&) { return false; }
bool ChatDoor::ReadLine(std::string& line, uint8_t) {
    line.clear();
    return false;
}
bool ChatDoor::KeyWaiting() { return false; }
void ChatDoor::CheckSession() {}
void ChatDoor::WarnLastMinute() {}
void ChatDoor::RearmLastMinuteWarning() {}
void ChatDoor::StackInput(std::string_view) {}
bool ChatDoor::TypeAheadWaiting() { return false; }
std::string ChatDoor::PopTypeAhead() { return {}; }
void ChatDoor::IdleSlice() {}
void ChatDoor::ResumeOutput() {}
void ChatDoor::IdleUntil(const TickTimerRec&) { GiveTimeSlice(); }
void ChatDoor::LogOffCaller(uint8_t) {}
uint16_t ChatDoor::PagesWaiting() { return 0; }
void ChatDoor::ShowPages() {}
void ChatDoor::SysopPage() {}

void ChatDoor::LogNodeError(std::string_view text) {
    const std::string& home = board().Home;
    uint64_t free = 0;
    if (dos::DiskFree(home.empty() ? "." : home, free) != 0 || free <= 1024) return;
    dos::TextWriter log;
    if (log.Append(home + "ERROR.LOG") != 0) return;
    log.WriteLine("Node " + std::to_string(board().Config.NodeNumber) + ": " + std::string(text));
    (void)log.Close();
}

void ChatDoor::EndProgram() { std::exit(1); }

ChatDoor& ConsoleChatDoor() {
    static ChatDoor door;
    return door;
}

void DoorChatLink::ShowPrompt(uint16_t number, bool lineEnd) {
    if (lineEnd)
        door::DisplayPromptLn(number);
    else
        door::DisplayPrompt(number);
}

void DoorChatLink::SetSub(int n, std::string_view text) {
    if (n >= 1 && n <= 10) door::session().sub[n - 1] = std::string(text.substr(0, 80));
}

void DoorChatLink::WriteLine(std::string_view text) { door::DoorWriteLn(text); }
void DoorChatLink::Write(std::string_view text) { door::DoorWrite(text); }
void DoorChatLink::EndLine() { door::DoorWriteLn(); }

void DoorChatLink::ClearScreen() {
    door::DoorWrite("\x0C");
    door::ClearScreen();
}

void DoorChatLink::RefreshLocal() { door::RedrawLocalScreen(); }
bool DoorChatLink::DisplayFile(std::string_view path) { return door::DisplayFile(std::string(path)); }

void DoorChatLink::SetPagePause(bool on) {
    door::session().paging.on = on;
    // Also at a listing's end: one the caller stopped at its More prompt ends there, or the
    // stopped output would swallow the chat prompt and the lines of others until he typed a line.
    door::ResetPageCounter();
}

bool DoorChatLink::AllowOutputStop(bool allowed) {
    bool& stop = door::session().paging.stopAllowed;
    const bool was = stop;
    stop = allowed;
    return was;
}

void DoorChatLink::ResumeOutput() {
    if (door::session().outputStopped) door::ResetPageCounter();
}

bool DoorChatLink::Online() { return door::session().io.Online(); }

// A character, or 0 for none: a local extended key (0, then its scan code) is no character, and
// its scan code is taken with it.
uint8_t DoorChatLink::PollKey() {
    uint8_t key = 0;
    if (door::PollKey(key) != door::kPollKey) return 0;
    if (key == 0 && door::session().input.lastKeyLocal) {
        uint8_t scan = 0;
        door::PollKey(scan);  // waiting as the pushed-back key
    }
    return key;
}

// The answer is the number: words typed behind it on its line would wait as type-ahead, and the
// chat takes type-ahead for the caller's next lines.
bool DoorChatLink::ReadNumber(int digits, int32_t low, int32_t high, int32_t& value) {
    const bool read = door::InputNumber(digits, low, high, value);
    door::ClearTypeAhead();
    return read;
}

// A key at the console that types nothing for the caller (the local keyboard off, a sysop key, a
// key of the scroll-back viewer), or the line feed a terminal sends behind Enter, is dealt with
// here; taken for the start of a line, it would keep the chat from reading events until the
// caller typed one.
bool DoorChatLink::KeyWaiting() {
    const door::DoorSession& s = door::session();
    while (s.input.pushedKey < 0 && (keyboard().KeyPressed() || s.io.CharReady())) {
        uint8_t key = 0;
        if (door::PollKey(key) == door::kPollKey) {
            door::PushBackKey(key);
            break;
        }
    }
    return s.input.pushedKey >= 0 || s.io.CharReady();
}

void DoorChatLink::CheckSession() { door::CheckSession(); }
void DoorChatLink::WarnLastMinute() { door::WarnLastMinute(); }
void DoorChatLink::RearmLastMinuteWarning() { door::session().ClearFlags(door::kSessLastMinute); }
void DoorChatLink::StackInput(std::string_view text) { door::SetTypeAhead(text); }

void DoorChatLink::LogOffCaller(uint8_t reason) {
    door::LogOffCaller(reason);
    door::session().logOffReason = 0;
}

void DoorChatLink::LogNodeError(std::string_view text) { door::LogNodeError(text); }

}  // namespace tv::chat
