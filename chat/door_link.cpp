#include "chat/door_link.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/config.h"
#include "common/errorlog.h"
#include "platform/dosfs.h"

namespace tv::chat {

void ChatDoor::ShowPrompt(uint16_t, bool) {}
void ChatDoor::SetSub(int, std::string_view) {}
void ChatDoor::WriteLine(std::string_view text) { ConsoleWrite(text); }
void ChatDoor::Write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void ChatDoor::EndLine() { ConsoleWrite(""); }
void ChatDoor::ClearScreen() {}
void ChatDoor::RefreshLocal() {}
bool ChatDoor::DisplayFile(std::string_view) { return false; }
void ChatDoor::SetPagePause(bool) {}
bool ChatDoor::Online() { return false; }
uint8_t ChatDoor::PollKey() { return 0; }
bool ChatDoor::ReadNumber(int, int32_t, int32_t, int32_t&) { return false; }
bool ChatDoor::KeyWaiting() { return false; }
void ChatDoor::CheckSession() {}
void ChatDoor::WarnLastMinute() {}
void ChatDoor::RearmLastMinuteWarning() {}
void ChatDoor::StackInput(std::string_view) {}
void ChatDoor::LogOffCaller(uint8_t) {}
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

}  // namespace tv::chat
