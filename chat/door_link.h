// What the chat needs of the door session: the chat's prompts with their substitution values, text
// to the caller, display files, the page pause, the caller's keys and lines, the test for a waiting
// key, the periodic session check with its last-minute warning, the page services, the node error
// log and the end of the program. The door session fills it in by deriving from ChatDoor; until one
// is installed the console door serves: text on the standard output, no prompts, no display files,
// no keys (and no caller on line), the node lines appended to ERROR.LOG in the home.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/ticktimer.h"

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
    // Text without a line end (display text: colour codes act), and a line end.
    virtual void Write(std::string_view text);
    virtual void EndLine();
    // A form feed and a clear of the caller's and the local screen.
    virtual void ClearScreen();
    // Brings the local screen up to date.
    virtual void RefreshLocal();
    // Switches the values of the display codes off (named codes then show nothing, colour codes
    // still act) and on again.
    virtual void SetMacroValues(bool on);

    // Shows the display file at path in the variant for the caller's terminal and language; false
    // when it was not shown (none of its variants exists).
    virtual bool DisplayFile(std::string_view path);
    // The door's page pause on or off, the page counter reset either way (a listing the caller
    // stopped ends with it).
    virtual void SetPagePause(bool on);
    // Whether a key the caller types may stop the output (the door's stop at a line end); returns
    // what it was.
    virtual bool AllowOutputStop(bool allowed);
    // Output the caller stopped (the space bar, S at a More prompt) flows again.
    virtual void ResumeOutput();

    // True while the caller is on line (carrier, time left).
    virtual bool Online();
    // The next key of the caller or the local keyboard, 0 when none is waiting.
    virtual uint8_t PollKey();
    // A number of at most `digits` digits from low to high typed by the caller; false for an empty
    // answer or a caller gone.
    virtual bool ReadNumber(int digits, int32_t low, int32_t high, int32_t& value);
    // A line of at most maxLength characters typed by the caller; false when none came (the
    // inactivity time-out or the caller gone).
    virtual bool ReadLine(std::string& line, uint8_t maxLength);

    // A key is waiting: the door's remote input test or the local keyboard.
    virtual bool KeyWaiting();
    // The door's session check that runs every 10 seconds of waiting (time left, node record,
    // capture file).
    virtual void CheckSession();
    // The one-time warning when a minute or less is left, and re-arming it once the caller typed.
    virtual void WarnLastMinute();
    virtual void RearmLastMinuteWarning();

    // Stacks text as the caller's next input line (the door's type-ahead); words waiting there,
    // and the next of them.
    virtual void StackInput(std::string_view text);
    virtual bool TypeAheadWaiting();
    virtual std::string PopTypeAhead();
    // One turn of a wait loop: the caller's line moves and the time slice is given up.
    virtual void IdleSlice();
    // One turn of a wait loop that looks again once `due` has run out: the caller's line moves and
    // the time slice is given up until then, a timer tick at the longest.
    virtual void IdleUntil(const TickTimerRec& due);
    // Logs the caller off (hang-up) for reason (3: by the sysop).
    virtual void LogOffCaller(uint8_t reason);

    // The number of pages waiting for this node in its node record as last read; their display
    // (which the door guards against running inside itself); and a page of the sysop.
    virtual uint16_t PagesWaiting();
    virtual void ShowPages();
    virtual void SysopPage();

    // Appends "Node " + node + ": " + text to ERROR.LOG in the home directory (nothing on a nearly
    // full disk, silent on every failure).
    virtual void LogNodeError(std::string_view text);
    // Ends the program after a fatal error: the session is closed and the program stops. A door that
    // returns (a test's) makes the failing operation report failure to its caller.
    virtual void EndProgram();
};

// The console door, used while no door session is installed.
ChatDoor& ConsoleChatDoor();

// The chat's door over the door session in force (door::session()): its prompts and @SUBn@
// values, its output with paging, display files, key poll, number input, type-ahead, log-off,
// session checks and node error log. The page services and the end of the program stay the
// console door's until the program gives its own.
class DoorChatLink : public ChatDoor {
public:
    void ShowPrompt(uint16_t number, bool lineEnd = true) override;
    void SetSub(int n, std::string_view text) override;
    void WriteLine(std::string_view text) override;
    void Write(std::string_view text) override;
    void EndLine() override;
    void ClearScreen() override;
    void RefreshLocal() override;
    bool DisplayFile(std::string_view path) override;
    void SetPagePause(bool on) override;
    bool AllowOutputStop(bool allowed) override;
    void ResumeOutput() override;
    bool Online() override;
    uint8_t PollKey() override;
    bool ReadNumber(int digits, int32_t low, int32_t high, int32_t& value) override;
    bool KeyWaiting() override;
    void CheckSession() override;
    void WarnLastMinute() override;
    void RearmLastMinuteWarning() override;
    void StackInput(std::string_view text) override;
    // The log-off reason is kept only for the hang-up: it is 0 again afterwards.
    void LogOffCaller(uint8_t reason) override;
    void LogNodeError(std::string_view text) override;
};

}  // namespace tv::chat
