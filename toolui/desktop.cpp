/*
 * Paints the shaded backdrop with its title bar, and keeps one screen snapshot in a function-local
 * static that SaveStartScreen fills and RestoreStartScreen uses up, so a second save replaces the
 * first and a second restore does nothing.
 */
#include "toolui/desktop.h"

#include "platform/kit/fastwrite.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/window.h"
#include "platform/screen.h"

namespace tv::toolui {

void DrawDesktop(const std::string& title, uint8_t shade, uint8_t bar, DesktopFrame frame) {
    Screen& s = screen();
    const int rows = s.Rows(), cols = s.Cols();
    const bool dbl = frame == DesktopFrame::Double;
    s.Fill(1, 1, rows, cols, 177, shade);
    s.Fill(1, 1, 3, cols, ' ', bar);
    const uint8_t across = dbl ? 0xCD : 0xC4, down = dbl ? 0xBA : 0xB3;
    kit::FastFill(cols - 2, across, 1, 2, bar);
    kit::FastFill(cols - 2, across, 3, 2, bar);
    kit::FastWrite(dbl ? "\xC9" : "\xDA", 1, 1, bar);
    kit::FastWrite(dbl ? "\xBB" : "\xBF", 1, cols, bar);
    kit::FastWrite(dbl ? "\xC8" : "\xC0", 3, 1, bar);
    kit::FastWrite(dbl ? "\xBC" : "\xD9", 3, cols, bar);
    kit::FastWrite(std::string(1, char(down)), 2, 1, bar);
    kit::FastWrite(std::string(1, char(down)), 2, cols, bar);
    const int width = cols - 2;
    const std::string shown = title.substr(0, size_t(width));
    // With 80 columns and a 19-character title, 78 - 19 = 59 blanks halve to 29, so the text
    // starts at column 31 and the odd blank falls on the right.
    kit::FastWrite(shown, 2, 2 + (width - int(shown.size())) / 2, bar);
}

}  // namespace tv::toolui

namespace tv::toolui {

namespace {
struct StartScreen {
    kit::SavedScreen saved;
    bool haveSaved = false;
    bool tallSwitched = false;
};
StartScreen& startScreen() {
    static StartScreen s;
    return s;
}
}  // namespace

void SaveStartScreen(bool tall) {
    StartScreen& st = startScreen();
    st.saved = kit::SaveWholeScreen();
    st.haveSaved = true;
    // True only when this call changed the mode, so the restore leaves a screen that was tall
    // already as it is.
    st.tallSwitched = tall && !screen().TallMode() && screen().SetTallMode(true);
}

void RestoreStartScreen() {
    StartScreen& st = startScreen();
    if (!st.haveSaved) return;
    if (kit::MouseShown()) kit::HideMouse();
    // Before RestoreScreen, since the snapshot was taken in the mode from before the switch.
    if (st.tallSwitched) screen().SetTallMode(false);
    st.tallSwitched = false;
    kit::RestoreScreen(st.saved);
    st.haveSaved = false;
    screen().Flush();
}

}  // namespace tv::toolui
