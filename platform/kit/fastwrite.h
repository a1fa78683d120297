// The fast-write layer of the kit: text straight into the screen's cells, colour pairs chosen by
// the display, rectangles of cells saved and restored with the cursor, a CRT-style clip window
// for text that flows (goto, write, clear, clear to end of line, scrolling), and cursor shapes.
// Rows and columns are 1-based screen positions; nothing is written outside the screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace tv::kit {

// A colour given for both kinds of display: the attribute on a colour screen and the one on a
// monochrome screen. Two bytes, as in the colour sets of the tools.
struct ColorPair {
    uint8_t color = 0x07;
    uint8_t mono = 0x07;
};
static_assert(sizeof(ColorPair) == 2);

// True when the kit draws for a monochrome display (the /M switches); /C and the default: colour.
bool MonoDisplay();
void SetMonoDisplay(bool mono);
// The attribute of a pair for the display in use.
uint8_t ColorMono(ColorPair p);
inline uint8_t ColorMono(uint8_t color, uint8_t mono) { return ColorMono(ColorPair{color, mono}); }

// Text in an attribute at row/col; cut at the right edge of the screen.
void FastWrite(std::string_view text, int row, int col, uint8_t attr);
// Text keeping the attributes already on the screen.
void FastText(std::string_view text, int row, int col);
// `count` cells of `ch` in `attr` from row/col.
void FastFill(int count, uint8_t ch, int row, int col, uint8_t attr);
// `count` cells from row/col take `attr`, keeping their characters.
void ChangeAttribute(int count, int row, int col, uint8_t attr);
// Reads `count` characters at row/col.
std::string FastRead(int count, int row, int col);

// A rectangle of cells with the cursor as it was.
struct SavedScreen {
    int x1 = 1, y1 = 1, x2 = 0, y2 = 0;  // columns x1..x2, rows y1..y2
    std::vector<Cell> cells;
    int curX = 1, curY = 1;
    CursorShape shape = CursorShape::Normal;
    bool Empty() const { return cells.empty(); }
};
SavedScreen SaveScreen(int x1, int y1, int x2, int y2);
SavedScreen SaveWholeScreen();
void RestoreScreen(const SavedScreen& s);

// Cursor shapes: hidden, normal, insert.
void SetCursor(CursorShape shape);
CursorShape GetCursor();
inline void HiddenCursor() { SetCursor(CursorShape::Hidden); }
inline void NormalCursor() { SetCursor(CursorShape::Normal); }
inline void InsertCursor() { SetCursor(CursorShape::Insert); }

// The CRT-style clip window: text written through it flows within the window (wrapping at its
// right edge and scrolling at its bottom), positions are relative to its top-left corner (1, 1),
// and the attribute is TextAttr. One per program; the whole screen at start.
class CrtWindow {
public:
    void Set(int x1, int y1, int x2, int y2);  // clipped to the screen
    void Whole() { Set(1, 1, screen().Cols(), screen().Rows()); }
    int X1() const { return x1_; }
    int Y1() const { return y1_; }
    int X2() const { return x2_; }
    int Y2() const { return y2_; }
    int Width() const { return x2_ - x1_ + 1; }
    int Height() const { return y2_ - y1_ + 1; }

    uint8_t TextAttr = 0x07;
    void GotoXY(int x, int y);  // ignored outside the window
    int WhereX() const;
    int WhereY() const;
    // Writes text: CR to the window's first column, LF down a row (scrolling at the bottom),
    // BEL the speaker, BS a column back; any other byte is a character.
    void Write(std::string_view text);
    void WriteLn(std::string_view text = {});
    void ClrScr();
    void ClrEol();
    void ScrollUp(int lines = 1);    // the rows move up, blank rows at the bottom
    void ScrollDown(int lines = 1);  // the rows move down, blank rows at the top
    void InsLine() ;                 // the cursor row and those below move down
    void DelLine();                  // the rows below the cursor row move up

private:
    int x1_ = 1, y1_ = 1, x2_ = 80, y2_ = 25;
};
CrtWindow& crt();

}  // namespace tv::kit
