// Scripted input for tests of programs on the kit: keys by name and mouse clicks, pushed into the
// keyboard's queue, and a fixture that gives a test a clean screen, keyboard, clock and hooks.
//
//   kit::PushKeys("abc<Enter><F2><Alt+K><Down*3><^Q>s");
//   kit::PushClick(12, 5);             // left button pressed and released at column 12, row 5
//
// Names: Enter Esc Tab ShiftTab BS Up Down Left Right Home End PgUp PgDn Ins Del, CtrlLeft
// CtrlRight CtrlHome CtrlEnd CtrlPgUp CtrlPgDn, F1..F10, AltF1..AltF10, ShiftF1.., CtrlF1..,
// Alt+<letter>, ^<letter> (a control character), RButton and MButton (the mouse buttons'
// keys); "*n" repeats a key n times. "<<" is a "<".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/screen.h"

namespace tv::kit {

// The key word of a name above; 0 for an unknown name.
uint16_t KeyByName(std::string_view name);
// Pushes the keys of a script; false (nothing pushed) when a name is unknown.
bool PushKeys(std::string_view script);
void PushPress(int col, int row, int button = 0);
void PushMove(int col, int row, int button = 0);
void PushRelease(int col, int row, int button = 0);
void PushClick(int col, int row, int button = 0);

// A clean kit for one test: an empty 80 x 25 screen and keyboard, a fake clock (1 March 2024,
// 12:00), the kit's own command sets, default hooks and colour display; all put back at the end.
class KitTest {
public:
    KitTest();
    ~KitTest();
    KitTest(const KitTest&) = delete;
    KitTest& operator=(const KitTest&) = delete;
    FakeClock clock;
    // A row of the screen as text.
    static std::string Row(int row) { return screen().GetRow(row); }
    // True when any row shows the text.
    static bool Shows(std::string_view text);
};

}  // namespace tv::kit
