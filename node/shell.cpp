/*
 * Draws the frame around tvNODE's windows and works out where they go. The bottom row is shared:
 * the desktop clears it, the key help writes its middle, and the clock is drawn at both ends,
 * again on every idle pass. Colours come in pairs, one for colour and one for mono displays.
 */
#include "node/shell.h"

#include "node/options.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/dates.h"
#include "platform/screen.h"
#include "toolui/desktop.h"

namespace tv::node {

using namespace tv::kit;

const ColorSet& NodeColors() { return DefaultColors(); }

void DrawDesktop() {
    toolui::DrawDesktop(kTitleLine, ColorMono(0x17, 0x07), ColorMono(0x31, 0x70), toolui::DesktopFrame::Double);
    Screen& s = screen();
    s.Fill(s.Rows(), 1, 1, s.Cols(), ' ', ColorMono(0x1F, 0xF0));
}

void ShowKeyHelp(const std::string& text) {
    Screen& s = screen();
    const int row = s.Rows(), cols = s.Cols();
    const uint8_t bracket = ColorMono(0x1A, 0x70), plain = ColorMono(0x1F, 0x70);
    FastWrite("\xB3", row, 10, bracket);
    FastWrite("\xB3 ", row, cols - 10, bracket);
    FastFill(59, ' ', row, 11, plain);
    const int len = std::min<int>(int(text.size()), 59);
    // 48 characters start at column 11 + 12 / 2 = 17; the longest text, 59, starts at 11.
    int col = 11 + (60 - len) / 2;
    for (int i = 0; i < len; ++i, ++col) {
        char c = text[size_t(i)];
        FastWrite(std::string(1, c), row, col, c == '[' || c == ']' ? bracket : plain);
    }
    ShowNodeClock();
}

void ShowNodeClock() {
    Screen& s = screen();
    const uint8_t a = ColorMono(0x1E, 0x70);
    FastWrite(FormatNow("mm-dd-yy"), s.Rows(), 2, a);
    FastWrite(FormatNow("hh:mm:ss"), s.Rows(), s.Cols() - 8, a);
}

bool NodeIdle() {
    if (EventWaiting()) return true;
    GiveTimeSlice();
    ShowNodeClock();
    return EventWaiting();
}

void PlaceWindow(int height, bool framed, int& top, int& bottom) {
    const int rows = screen().Rows();
    if (height > rows - 4) height = rows - 2;
    // Row 4 is the first below the title box. With 25 rows and height 13, top is 12 - 6 + 1 = 7
    // and a framed bottom is 20.
    top = std::max(rows / 2 - height / 2 + 1, 4);
    if (framed) {
        bottom = top + height;
        if (bottom > rows - 4) bottom = rows - 3;
    } else {
        bottom = top + height - 1;
        if (bottom > rows - 5) bottom = rows - 4;
    }
}

bool NodeStatusWindow::Open(const std::string& title, const std::string& message) {
    Screen& s = screen();
    const int width = int(message.size()) + 2;
    const int x1 = (s.Cols() - width) / 2 + 1, y1 = s.Rows() / 2 - 1;
    if (w_.Init(x1, y1, x1 + width - 1, y1 + 2, NodeColors(), wStandard | wHideCursor, title, false) != kErrNone)
        return false;
    w_.WriteAt(2, 2, message, w_.Attr(&ColorSet::Text));
    // Flushed here because no input loop need run while the window is up.
    s.Flush();
    // Set only after Init worked, so the destructor never closes a window that was not made.
    open_ = true;
    return true;
}

NodeStatusWindow::~NodeStatusWindow() {
    if (open_) w_.Done();
}

}  // namespace tv::node
