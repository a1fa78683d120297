/*
 * Turns keys and mouse reports into commands for a window. GetCommand takes events from NextEvent,
 * where the waiting is done, and sends keys through Translate; mouse reports it sorts out itself,
 * with leftHeld_ carrying a press over from one call to the next. The mouse switch and the shown
 * counter are shared by all processors, while each processor works on its own copy of the default
 * hooks, taken when it is built. Changing DefaultHooks() later therefore does not reach a
 * processor that already exists.
 */
#include "platform/kit/cmdproc.h"

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/sigcleanup.h"

namespace tv::kit {

namespace {
// Shows and hides nest. A hide before any show takes this to -1, and two shows are then needed
// before the mouse counts as shown.
int g_mouseShown = 0;
bool g_mouseOn = true;

void DefaultNoInput() {
    std::fputs("windowing kit: a modal loop waits for input and none is left to come\n", stderr);
    std::abort();
}
}  // namespace

KitHooks& DefaultHooks() {
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static KitHooks h;
    return h;
}

void GiveTimeSlice() { keyboard().WaitEvent(100); }
bool EventWaiting() { return keyboard().EventPending(); }
void FlushKeys() { keyboard().FlushKeys(); }
void FlushMouseEvents() { keyboard().FlushMouse(); }
void ShowMouse() {
    if (++g_mouseShown == 1 && g_mouseOn) screen().MouseTracking(true);
}
void HideMouse() { --g_mouseShown; }
bool MouseShown() { return g_mouseShown > 0; }
void SetMouseEnabled(bool on) {
    g_mouseOn = on;
    screen().MouseTracking(on && g_mouseShown > 0);
}
bool MouseEnabled() { return g_mouseOn; }

CommandProcessor::CommandProcessor(const KeyTable& classSet, const KeyTable* own)
    : hooks(DefaultHooks()), set_(&classSet), own_(own) {
    // a program with a mouse reports it from its first window on
    if (g_mouseOn) screen().MouseTracking(true);
}

void CommandProcessor::AddClickZone(int x1, int y1, int x2, int y2, uint8_t cmd) { zones_.push_back(Zone{x1, y1, x2, y2, cmd}); }

bool CommandProcessor::NextEvent(InputEvent& e) {
    // Whatever was drawn so far must be on the screen before the user is waited for.
    screen().Flush();
    int dryPasses = 0;
    for (;;) {
        // a program that defers ending signals leaves its windows as with Esc, to wind up
        if (EndingSignal()) {
            e = InputEvent{};
            e.key = kKeyEsc;
            return true;
        }
        uint16_t k;
        // Asked on every pass before the keyboard, so a key from the hook goes ahead of keys
        // already queued.
        if (hooks.keyReader && hooks.keyReader(k)) {
            e = InputEvent{};
            e.key = k;
            return true;
        }
        if (keyboard().ReadEvent(e)) {
            if (e.isMouse && !g_mouseOn) continue;
            return true;
        }
        // With a real clock, an input that can deliver nothing is final at once. A virtual clock
        // gets 36000 idle passes first, an hour if each takes the full 100 ms of GiveTimeSlice.
        if (!keyboard().CanDeliver() && (!clock().Virtual() || ++dryPasses > 36000)) {
            if (hooks.noInput) hooks.noInput();
            else DefaultNoInput();
            // A handler that returns is followed by Esc, so that the modal loop can end.
            e = InputEvent{};
            e.key = kKeyEsc;
            return true;
        }
        // An idle hook replaces the time slice, so it has to wait by itself or this loop spins.
        if (hooks.idle) hooks.idle();
        else GiveTimeSlice();
        screen().Flush();
    }
}

uint16_t CommandProcessor::GetRawKey() {
    InputEvent e;
    do NextEvent(e);
    while (e.isMouse);
    return e.key;
}

uint16_t CommandProcessor::GetRawKeyOrButton() {
    InputEvent e;
    // Moves and releases are skipped. leftHeld_ is left alone, so a left press taken here does not
    // start a drag in GetCommand.
    do NextEvent(e);
    while (e.isMouse && e.mouse.kind != MouseEvent::Press);
    if (!e.isMouse) return e.key;
    lastMouse_ = e.mouse;
    return e.mouse.button == 2 ? kKeyMouseRight : e.mouse.button == 1 ? kKeyMouseHelp : 0;
}

uint8_t CommandProcessor::Translate(uint16_t key) {
    uint16_t keys[2] = {key, 0};
    uint8_t cmd = ccNone;
    for (const KeyTable* t : {own_, set_}) {
        if (!t) continue;
        KeyTable::Match m = t->Find(keys, 1, cmd);
        if (m == KeyTable::kFull) return cmd;
        if (m == KeyTable::kPrefix) {
            // A prefix in either table claims the next key, and both tables are then searched for
            // the pair. A pair bound in neither, such as ^Q z in the editor set, is swallowed
            // whole.
            keys[1] = GetRawKey();
            for (const KeyTable* t2 : {own_, set_})
                if (t2 && t2->Find(keys, 2, cmd) == KeyTable::kFull) return cmd;
            return ccNone;
        }
    }
    uint8_t ch = uint8_t(key & 0xFF);
    return ch >= 32 ? ccChar : ccNone;
}

uint16_t CommandProcessor::GetCommand() {
    for (;;) {
        InputEvent e;
        NextEvent(e);
        if (e.isMouse) {
            const MouseEvent m = e.mouse;
            lastMouse_ = m;
            if (m.button == 2 || m.button == 1) {
                if (m.kind != MouseEvent::Press) continue;
                // The button becomes a key and goes on to Translate below, so the key tables
                // decide what it does.
                e = InputEvent{};
                e.key = m.button == 2 ? kKeyMouseRight : kKeyMouseHelp;
            } else if (m.kind == MouseEvent::Press) {
                const Zone* zone = nullptr;
                // The bounds are inclusive, and the search runs to the end, so of overlapping
                // zones the one added last wins.
                for (const Zone& z : zones_)
                    if (m.col >= z.x1 && m.col <= z.x2 && m.row >= z.y1 && m.row <= z.y2) zone = &z;
                if (!zone) {
                    leftHeld_ = true;
                    return ccMouseSel;
                }
                // a key text: its command when released on it
                InputEvent r;
                auto released = [&r] { return r.isMouse && r.mouse.kind == MouseEvent::Release; };
                // Keys and moves that arrive while the button is down are discarded. The signal
                // test is needed because NextEvent would keep returning Esc, which is not a
                // release.
                do NextEvent(r);
                while (!released() && !EndingSignal());
                if (!released()) continue;  // the program is asked to end: the Esc comes next
                lastMouse_ = r.mouse;
                bool inside = r.mouse.col >= zone->x1 && r.mouse.col <= zone->x2 && r.mouse.row >= zone->y1 &&
                              r.mouse.row <= zone->y2;
                if (!inside) continue;
                // A clicked command has no key behind it, so LastKey() must not report an older
                // one.
                lastKey_ = 0;
                uint8_t cmd = zone->cmd;
                if (cmd == ccHelp && hooks.help) {
                    hooks.help(helpTopic_);
                    continue;
                }
                return cmd;
            } else if (m.kind == MouseEvent::Move) {
                if (leftHeld_) return ccMouseHold;
                continue;
            } else {
                // leftHeld_ is set just for presses outside the zones, so other releases give no
                // command.
                if (!leftHeld_) continue;
                leftHeld_ = false;
                return ccMouseRelease;
            }
        }
        // Set before Translate, which may read a second key: after ^Q s, LastKey() still gives ^Q.
        lastKey_ = e.key;
        uint8_t cmd = Translate(e.key);
        if (cmd == ccNone) continue;
        if ((cmd == ccHelp || cmd == ccHelpIndex) && hooks.help) {
            hooks.help(cmd == ccHelp ? helpTopic_ : -1);
            continue;
        }
        return cmd;
    }
}

}  // namespace tv::kit
