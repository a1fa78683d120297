// The program's chat door: the door session's link (DoorChatLink) with what the chat loop needs
// beyond it: prompt texts for measuring, the macro values switched off for other callers' text,
// the caller's line, the type-ahead, the idle wait, the line kept moving in every wait, the
// sysop's page and the end of the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "chat/door_link.h"
#include "door/displaycodes.h"

namespace tv::chat {

class SessionChatDoor : public DoorChatLink {
public:
    std::string PromptText(uint16_t number) override;
    void SetMacroValues(bool on) override;
    // Every wait of the chat asks this, so the caller's line moves here too, also in loops that
    // only give up the time slice.
    bool Online() override;
    // The chat's line: typed on as a terminal without cursor moves types it (characters appended,
    // backspace, blank, backspace), since a field of 240 columns does not fit the rest of a screen
    // line.
    bool ReadLine(std::string& line, uint8_t maxLength) override;
    bool TypeAheadWaiting() override;
    std::string PopTypeAhead() override;
    // Sleeps until the next poll of the chat file is due; the caller's bytes end it at once.
    void IdleSlice() override;
    // Sleeps until `due` runs out, a timer tick at most; the caller's bytes end it at once.
    void IdleUntil(const TickTimerRec& due) override;
    uint16_t PagesWaiting() override;
    void SysopPage() override;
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
