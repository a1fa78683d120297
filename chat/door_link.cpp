#include "chat/door_link.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/config.h"
#include "common/errorlog.h"
#include "platform/dosfs.h"

namespace tv::chat {

void ChatDoor::ShowPrompt(uint16_t, bool) {}
std::string ChatDoor::PromptText(uint16_t) { return {}; }
void ChatDoor::SetSub(int, std::string_view) {}
void ChatDoor::WriteLine(std::string_view text) { ConsoleWrite(text); }
void ChatDoor::Write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void ChatDoor::SetMacroValues(bool) {}
void ChatDoor::RefreshLocalScreen() {}
bool ChatDoor::Online() { return false; }
bool ChatDoor::ReadLine(std::string& line, size_t, uint16_t) {
    line.clear();
    return false;
}
bool ChatDoor::TypeAheadWaiting() { return false; }
std::string ChatDoor::PopTypeAhead() { return {}; }
void ChatDoor::StackInput(std::string_view) {}
void ChatDoor::IdleSlice() {}
bool ChatDoor::KeyWaiting() { return false; }
void ChatDoor::CheckSession() {}
void ChatDoor::WarnLastMinute() {}
void ChatDoor::RearmLastMinuteWarning() {}
uint16_t ChatDoor::PagesWaiting() { return 0; }
void ChatDoor::ShowPages() {}
void ChatDoor::SysopPage() {}
bool ChatDoor::ShowDisplayFile(std::string_view) { return false; }
UsersRec& ChatDoor::Caller() {
    static UsersRec none{};
    return none;
}
void ChatDoor::LogOff(uint8_t) {}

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

}  // namespace tv::chat
