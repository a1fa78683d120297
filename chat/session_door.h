// The chat's link to the door session: every ChatDoor service done by the door layer (prompts and
// their values, output, display files, paging, the caller's keys and lines, type-ahead, the
// session checks, the log-off, the node error log), for the door session in force.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "chat/door_link.h"
#include "door/displaycodes.h"

namespace tv::chat {

class SessionChatDoor : public ChatDoor {
public:
    void ShowPrompt(uint16_t number, bool lineEnd) override;
    std::string PromptText(uint16_t number) override;
    void SetSub(int n, std::string_view text) override;
    void WriteLine(std::string_view text) override;
    void Write(std::string_view text) override;
    void EndLine() override;
    void ClearScreen() override;
    void RefreshLocal() override;
    void SetMacroValues(bool on) override;
    bool DisplayFile(std::string_view path) override;
    void SetPagePause(bool on) override;
    bool Online() override;
    uint8_t PollKey() override;
    // The chat's line: typed on as a terminal without cursor moves types it (characters appended,
    // backspace, blank, backspace), since a field of 240 columns does not fit the rest of a screen
    // line.
    bool ReadLine(std::string& line, uint8_t maxLength) override;
    bool KeyWaiting() override;
    void CheckSession() override;
    void WarnLastMinute() override;
    void RearmLastMinuteWarning() override;
    void StackInput(std::string_view text) override;
    bool TypeAheadWaiting() override;
    std::string PopTypeAhead() override;
    void IdleSlice() override;
    void LogOffCaller(uint8_t reason) override;
    uint16_t PagesWaiting() override;
    void SysopPage() override;
    void LogNodeError(std::string_view text) override;
    // The door is shut down (`shutDown`) and the program ends with exit code 1.
    void EndProgram() override;
    std::function<void()> shutDown;

private:
    door::CodeValueSource savedValues_;
    bool valuesOff_ = false;
};

// The program's link.
SessionChatDoor& sessionChatDoor();

}  // namespace tv::chat
