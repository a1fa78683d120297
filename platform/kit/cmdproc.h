// The command processor: waits for a key or a mouse report and turns it into a command through
// the window's own key table and its class's command set (keytable.h).
//
// While nothing is waiting it runs the idle hook (the tools redraw their clock there) and gives up
// the time slice, never spinning. A key-reader hook may hand in a key of its own (the node
// manager's timed redraw). F1 (ccHelp) calls the help hook with the processor's help topic, and the
// help-index command with topic -1; without a help hook the command is returned.
//
// The mouse: the right button is the key kKeyMouseRight and the middle one kKeyMouseHelp; the
// left button gives ccMouseSel when pressed, ccMouseHold while it moves held down and
// ccMouseRelease when let go, with the place in LastMouse(). A click zone (a key text on a frame
// or the key line) gives its command when the button is pressed and released inside it, and
// nothing when released elsewhere.
//
// Scripted input: when no event is queued and nothing can deliver one (no terminal), a processor
// waiting for input calls the no-input handler, which by default reports the modal loop that ran
// dry on standard error and aborts, so that a test fails instead of hanging. With a test's clock
// the idle hook still runs for up to an hour of that clock's time first, so timed hooks fire.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/kit/keytable.h"
#include "platform/screen.h"

namespace tv::kit {

// Hooks that every processor starts with; a program installs its own once at start.
struct KitHooks {
    // True when input waits; otherwise it gives up the time slice (see GiveTimeSlice) and may draw.
    std::function<bool()> idle;
    // May supply a key of its own; true when it did.
    std::function<bool(uint16_t& key)> keyReader;
    // F1: the topic of the window in front; -1 for the help index.
    std::function<void(int topic)> help;
    // A kit error in a window: its code.
    std::function<void(int code)> error;
    // Called when a modal loop waits for input that can never come.
    std::function<void()> noInput;
};
KitHooks& DefaultHooks();

// Gives up the time slice: waits up to 100 ms for input (returns at once when some arrives).
void GiveTimeSlice();
// True when a key or mouse event waits (non-blocking).
bool EventWaiting();
void FlushKeys();
void FlushMouseEvents();
// The mouse pointer: shown and hidden as a counter, as the driver keeps it; nothing is drawn.
void ShowMouse();
void HideMouse();
bool MouseShown();
// Turns the mouse off (the /K switches); its reports are dropped from then on.
void SetMouseEnabled(bool on);
bool MouseEnabled();

class CommandProcessor {
public:
    // `classSet` is the command set of the window's class; `own` (may be null) is consulted first.
    explicit CommandProcessor(const KeyTable& classSet, const KeyTable* own = nullptr);

    // Waits for the next command (never ccNone).
    uint16_t GetCommand();
    uint16_t LastKey() const { return lastKey_; }
    uint8_t LastChar() const { return uint8_t(lastKey_ & 0xFF); }
    const MouseEvent& LastMouse() const { return lastMouse_; }
    bool LeftHeld() const { return leftHeld_; }
    // The next key as it is (for ccCtrlChar).
    uint16_t GetRawKey();
    // The same, but a mouse button pressed counts too: the right and middle ones as their keys,
    // the left one as 0 (where any key will do).
    uint16_t GetRawKeyOrButton();

    void SetOwnTable(const KeyTable* own) { own_ = own; }
    void SetClassSet(const KeyTable& set) { set_ = &set; }
    void SetHelpTopic(int topic) { helpTopic_ = topic; }
    int HelpTopic() const { return helpTopic_; }

    void AddClickZone(int x1, int y1, int x2, int y2, uint8_t cmd);
    void ClearClickZones() { zones_.clear(); }

    // This processor's hooks (the defaults at construction).
    KitHooks hooks;

private:
    bool NextEvent(InputEvent& e);
    uint8_t Translate(uint16_t key);
    const KeyTable* set_;
    const KeyTable* own_;
    int helpTopic_ = 0;
    uint16_t lastKey_ = 0;
    MouseEvent lastMouse_;
    bool leftHeld_ = false;
    struct Zone {
        int x1, y1, x2, y2;
        uint8_t cmd;
    };
    std::vector<Zone> zones_;
};

}  // namespace tv::kit
