/*
 * Each drawing call goes straight to the cells of the screen that screen() returns, and nothing is
 * buffered here. The free functions take screen positions, while CrtWindow takes positions
 * relative to its corner and converts them. CrtWindow stores only its bounds and attribute: its
 * cursor is the screen's own, so moving that elsewhere changes where the next Write starts.
 */
#include "platform/kit/fastwrite.h"

#include <algorithm>

namespace tv::kit {

namespace {
bool g_mono = false;
}

bool MonoDisplay() { return g_mono; }
void SetMonoDisplay(bool mono) { g_mono = mono; }
uint8_t ColorMono(ColorPair p) { return g_mono ? p.mono : p.color; }

void FastWrite(std::string_view text, int row, int col, uint8_t attr) { screen().PutText(row, col, text, attr); }

// Goes cell by cell because only the character may change. Characters left of column 1 are
// skipped, not shifted: "abcd" at column -1 puts "c" in column 1.
void FastText(std::string_view text, int row, int col) {
    Screen& s = screen();
    if (row < 1 || row > s.Rows()) return;
    for (size_t i = 0; i < text.size(); ++i) {
        int c = col + int(i);
        if (c < 1) continue;
        if (c > s.Cols()) break;
        s.At(row, c).ch = uint8_t(text[i]);
    }
}

void FastFill(int count, uint8_t ch, int row, int col, uint8_t attr) {
    if (count > 0) screen().Fill(row, col, 1, count, ch, attr);
}

void ChangeAttribute(int count, int row, int col, uint8_t attr) {
    Screen& s = screen();
    if (row < 1 || row > s.Rows()) return;
    // The end stays counted from the given column, so count 4 at column -1 colours columns 1 and 2
    // only.
    for (int c = std::max(col, 1); c < col + count && c <= s.Cols(); ++c) s.At(row, c).attr = attr;
}

std::string FastRead(int count, int row, int col) { return screen().GetText(row, col, count); }

SavedScreen SaveScreen(int x1, int y1, int x2, int y2) {
    Screen& s = screen();
    SavedScreen r;
    r.x1 = std::max(1, x1);
    r.y1 = std::max(1, y1);
    r.x2 = std::min(s.Cols(), x2);
    r.y2 = std::min(s.Rows(), y2);
    // A rectangle wholly off the screen leaves cells empty; RestoreScreen then puts back just the
    // cursor and its shape.
    if (r.x2 >= r.x1 && r.y2 >= r.y1) r.cells = s.Save(r.y1, r.x1, r.y2 - r.y1 + 1, r.x2 - r.x1 + 1);
    r.curX = s.WhereX();
    r.curY = s.WhereY();
    r.shape = s.Shape();
    return r;
}

SavedScreen SaveWholeScreen() { return SaveScreen(1, 1, screen().Cols(), screen().Rows()); }

void RestoreScreen(const SavedScreen& r) {
    Screen& s = screen();
    if (!r.cells.empty()) s.Restore(r.y1, r.x1, r.y2 - r.y1 + 1, r.x2 - r.x1 + 1, r.cells);
    s.GotoXY(r.curX, r.curY);
    s.SetCursorShape(r.shape);
}

void SetCursor(CursorShape shape) { screen().SetCursorShape(shape); }
CursorShape GetCursor() { return screen().Shape(); }

// --- CrtWindow ---------------------------------------------------------------------------------

CrtWindow& crt() {
    static CrtWindow w;
    return w;
}

void CrtWindow::Set(int x1, int y1, int x2, int y2) {
    Screen& s = screen();
    x1_ = std::clamp(x1, 1, s.Cols());
    y1_ = std::clamp(y1, 1, s.Rows());
    // The far corner is clamped against the near one already stored, so the window keeps at least
    // one cell even when the corners are given in reverse.
    x2_ = std::clamp(x2, x1_, s.Cols());
    y2_ = std::clamp(y2, y1_, s.Rows());
    s.GotoXY(x1_, y1_);
}

void CrtWindow::GotoXY(int x, int y) {
    if (x < 1 || y < 1 || x > Width() || y > Height()) return;
    screen().GotoXY(x1_ + x - 1, y1_ + y - 1);
}

int CrtWindow::WhereX() const { return screen().WhereX() - x1_ + 1; }
int CrtWindow::WhereY() const { return screen().WhereY() - y1_ + 1; }

void CrtWindow::Write(std::string_view text) {
    Screen& s = screen();
    // The cursor may have been left outside the window; writing then starts at the nearest cell
    // inside it.
    int x = std::clamp(s.WhereX(), x1_, x2_), y = std::clamp(s.WhereY(), y1_, y2_);
    // Changes the row only; the column stays until a CR. On the bottom row the text moves up
    // instead and y stays.
    auto lineFeed = [&] {
        if (y < y2_) ++y;
        else ScrollUp(1);
    };
    for (char ch : text) {
        uint8_t c = uint8_t(ch);
        switch (c) {
        case '\r': x = x1_; break;
        case '\n': lineFeed(); break;
        case 7: s.Sound(800, 100); break;
        case 8: if (x > x1_) --x; break;
        default:
            s.At(y, x) = Cell{c, TextAttr};
            // The wrap comes as soon as the last column is filled, not with the next character. A
            // WriteLn of exactly Width() characters therefore leaves a blank row after it, and
            // filling the bottom right cell scrolls.
            if (x < x2_) {
                ++x;
            } else {
                x = x1_;
                lineFeed();
            }
        }
    }
    s.GotoXY(x, y);
}

void CrtWindow::WriteLn(std::string_view text) {
    Write(text);
    Write("\r\n");
}

void CrtWindow::ClrScr() {
    screen().Fill(y1_, x1_, Height(), Width(), ' ', TextAttr);
    screen().GotoXY(x1_, y1_);
}

void CrtWindow::ClrEol() {
    Screen& s = screen();
    int x = s.WhereX();
    if (x >= x1_ && x <= x2_) s.Fill(s.WhereY(), x, 1, x2_ - x + 1, ' ', TextAttr);
}

void CrtWindow::ScrollUp(int lines) {
    Screen& s = screen();
    lines = std::clamp(lines, 0, Height());
    for (int r = y1_; r <= y2_ - lines; ++r)
        for (int c = x1_; c <= x2_; ++c) s.At(r, c) = s.At(r + lines, c);
    s.Fill(y2_ - lines + 1, x1_, lines, Width(), ' ', TextAttr);
}

void CrtWindow::ScrollDown(int lines) {
    Screen& s = screen();
    lines = std::clamp(lines, 0, Height());
    // Runs from the bottom up, for the same reason in the other direction.
    for (int r = y2_; r >= y1_ + lines; --r)
        for (int c = x1_; c <= x2_; ++c) s.At(r, c) = s.At(r - lines, c);
    s.Fill(y1_, x1_, lines, Width(), ' ', TextAttr);
}

void CrtWindow::InsLine() {
    int saveY1 = y1_;
    // The window's top is moved to the cursor row for the one scroll, which leaves the rows above
    // untouched; it must be put back afterwards.
    y1_ = std::clamp(screen().WhereY(), y1_, y2_);
    ScrollDown(1);
    y1_ = saveY1;
}

void CrtWindow::DelLine() {
    int saveY1 = y1_;
    y1_ = std::clamp(screen().WhereY(), y1_, y2_);
    ScrollUp(1);
    y1_ = saveY1;
}

}  // namespace tv::kit
