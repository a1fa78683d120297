// What the chat needs of the door session: the chat's prompts with their substitution values, text
// and lines to the caller, the caller's line input and type-ahead, the test for a waiting key, the
// periodic session check with its last-minute warning, the page services, display files, the
// caller's record, the log-off, the node error log and the end of the program. The door session
// fills it in by deriving from ChatDoor (SessionChatDoor, session_door.h); until one is installed
// the console door serves: lines on the standard output, no prompts, no keys, the node lines
// appended to ERROR.LOG in the home.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/users.h"

namespace tv::chat {

class ChatDoor {
public:
    virtual ~ChatDoor() = default;

    // Prompt n of the chat's prompt file (numbers from 32769 up), followed by a line end unless
    // lineEnd is false.
    virtual void ShowPrompt(uint16_t number, bool lineEnd = true);
    // The text of prompt n with its substitution values put in and its colour codes kept (for
    // measuring what the caller will see, and for texts sent in events).
    virtual std::string PromptText(uint16_t number);
    // @SUBn@ (n from 1 to 10) for the prompts that follow; at most 80 characters are kept.
    virtual void SetSub(int n, std::string_view text);
    // A line of text on the caller's and the local screen (the messages "written on the console").
    virtual void WriteLine(std::string_view text);
    // Display text without a line end.
    virtual void Write(std::string_view text);
    // Switches the values of the display codes off (named codes then show nothing, colour codes
    // still act) and on again.
    virtual void SetMacroValues(bool on);
    // Brings the sysop's copy of the caller's screen up to date.
    virtual void RefreshLocalScreen();

    // The caller is still connected.
    virtual bool Online();
    // Reads a line of at most maxLen characters with the door's line editor in `mode` (its editor
    // flags). False when no line came (the inactivity time-out or the caller gone); line is then
    // what the caller had typed.
    virtual bool ReadLine(std::string& line, size_t maxLen, uint16_t mode);
    // The type-ahead stack of the door's input: words waiting, the next one, and a line stacked
    // as if the caller had typed it ahead.
    virtual bool TypeAheadWaiting();
    virtual std::string PopTypeAhead();
    virtual void StackInput(std::string_view line);
    // One turn of a wait loop: the caller's line moves and the time slice is given up.
    virtual void IdleSlice();

    // A key is waiting: the door's remote input test or the local keyboard.
    virtual bool KeyWaiting();
    // The door's session check that runs every 10 seconds of waiting (time left, node record,
    // capture file).
    virtual void CheckSession();
    // The one-time warning when a minute or less is left, and re-arming it once the caller typed.
    virtual void WarnLastMinute();
    virtual void RearmLastMinuteWarning();

    // The number of pages waiting for this node in its node record as last read, and their
    // display (which the door guards against running inside itself).
    virtual uint16_t PagesWaiting();
    virtual void ShowPages();
    // A page of the sysop.
    virtual void SysopPage();

    // Shows the display file at path (without extension: the door picks the caller's variant);
    // false when it was not shown.
    virtual bool ShowDisplayFile(std::string_view path);

    // The caller's user record as the door session holds it (saved at its end).
    virtual UsersRec& Caller();
    // Ends the call with log-off reason `reason` and puts the stored reason back to 0.
    virtual void LogOff(uint8_t reason);

    // Appends "Node " + node + ": " + text to ERROR.LOG in the home directory (nothing on a nearly
    // full disk, silent on every failure).
    virtual void LogNodeError(std::string_view text);
    // Ends the program after a fatal error: the session is closed and the program stops. A door that
    // returns (a test's) makes the failing operation report failure to its caller.
    virtual void EndProgram();
};

// The console door, used while no door session is installed.
ChatDoor& ConsoleChatDoor();

}  // namespace tv::chat
