// How the display-file editor draws itself: the text rows with the block, the floating paste and
// the keypad panel over them, and the status line.
#include <algorithm>

#include "draw/boxchars.h"
#include "draw/editor.h"
#include "draw/settings.h"
#include "platform/kit/dirlist.h"
#include "platform/kit/fastwrite.h"

namespace tv::draw {

using namespace tv::kit;

namespace {

// Three rows of four characters, with a blank row between them and an edge row above and below,
// make 7 rows; four characters with blanks around them make 9 columns.
constexpr int kPanelCols = 9, kPanelRows = 7;
constexpr uint8_t kBlockAttr = 0x70, kEofAttr = 0x4F, kStatusAttr = 0x1F, kPanelEdgeAttr = 0x10;

// On a monochrome display the editor's colours are 70h.
uint8_t Mono(uint8_t attr) { return MonoDisplay() ? 0x70 : attr; }

}  // namespace

// --- Drawing ---------------------------------------------------------------------------------

std::string TDrawEditor::ModeText() const {
    // The tests follow the same order as RunCommand, so the text names the mode that gets the next
    // command.
    if (pasteMode_) return "Paste block";
    if (cursorMode_) return "Cursor position";
    if (lineDraw_) return std::string(kBoxTypeNames[size_t(editorSettings().boxType)]);
    if (blockShown_) return "Selecting block";
    return "Text";
}

void TDrawEditor::ScrollIntoView() {
    leftCol_ = std::max(curCol_ - (kCols - 1), std::min(leftCol_, curCol_));
    const int line = doc_.cursorLine;
    topLine_ = std::max(line - (textRows_ - 1), std::min(topLine_, line));
    topLine_ = std::max(topLine_, 0);
}

// panel_ is 0 for no panel, 1 for the top and 2 for the bottom. The cursor's row is worked out
// from topLine_, so the view must be settled first, as EndCommand does.
void TDrawEditor::PlacePanel() {
    const int before = panel_;
    if (!NumLock() || editorSettings().quickSet == 1 || pasteMode_) {
        panel_ = 0;
    } else {
        if (panel_ == 0) panel_ = 1;
        const int row = doc_.cursorLine - topLine_ + 1, third = textRows_ / 3;
        // The panel moves only when the cursor enters its third of the screen. With 24 rows and
        // the panel at the top, row 8 sends it to the bottom, while row 9 leaves it, so it doesn't
        // jump about as the cursor crosses the middle.
        const bool inThird = panel_ == 1 ? row <= third : row > textRows_ - third;
        if (inThird) panel_ = row <= textRows_ / 2 ? 2 : 1;
    }
    if (panel_ != before) doc_.redraw |= kRedrawAll;
}

// Builds the row in layers, later ones covering earlier ones: text, the "-EOF-" mark, the floating
// paste or the block, then the panel. The finished row goes to the screen in one call.
void TDrawEditor::DrawRow(int row) {
    Cell cells[kCols];
    const int n = topLine_ + row - 1;
    const TDrawLine* l = Line(n);
    for (int c = 0; c < kCols; ++c) {
        const DrawCell d = l ? l->CellAt(leftCol_ + c) : kBlankCell;
        cells[c] = Cell{CellChar(d), CellAttr(d)};
    }
    if (n == LineCount()) {
        static const char kEof[] = "-EOF-";
        // The mark scrolls sideways with the text: with leftCol_ at 2, "OF-" is left.
        for (int c = 0; c < 5; ++c)
            if (c >= leftCol_) cells[c - leftCol_] = Cell{uint8_t(kEof[c]), Mono(kEofAttr)};
    }
    if (pasteMode_) {
        const TDrawDocument& clip = editorSettings().clipboard;
        // Rows above the cursor ask for a negative index and rows below the paste for one past its
        // end; a null answer leaves the text showing.
        if (const TDrawLine* p = clip.At(n - doc_.cursorLine)) {
            for (int j = 0; j < p->Count(); ++j) {
                const int c = curCol_ + j - leftCol_;
                if (curCol_ + j > kLastCol) break;
                if (c >= 0 && c < kCols) cells[c] = Cell{p->CharAt(j), p->AttrAt(j)};
            }
        }
    } else if (blockShown_) {
        const Rect r = BlockRect();
        // Only the attribute changes, so the text stays readable under the block, which also shows
        // past the end of short lines.
        if (n >= r.top && n <= r.bottom)
            for (int col = r.left; col < r.right; ++col)
                if (int c = col - leftCol_; c >= 0 && c < kCols) cells[c].attr = kBlockAttr;
    }
    if (panel_ != 0) {
        // At the bottom the panel ends on the last text row: with 24 rows it takes 18 to 24.
        const int first = panel_ == 1 ? 1 : textRows_ - kPanelRows + 1;
        const int pr = row - first + 1;  // 1..7 within the panel
        if (pr >= 1 && pr <= kPanelRows) {
            Cell* p = cells + kCols - kPanelCols;
            if (pr == 1 || pr == kPanelRows) {
                std::fill(p, p + kPanelCols, Cell{uint8_t(pr == 1 ? 0xDF : 0xDC), Mono(kPanelEdgeAttr)});
            } else {
                std::fill(p, p + kPanelCols, Cell{' ', Mono(kStatusAttr)});
                if (pr % 2 == 0) {
                    // Sets count from 1. Panel rows 2, 4 and 6 start at characters 0, 4 and 8 of
                    // the set, so row 4 shows characters 4 to 7 in panel columns 1, 3, 5 and 7.
                    const auto& set = QuickKeySets[size_t(editorSettings().quickSet - 1)];
                    for (int k = 0; k < 4; ++k) p[1 + 2 * k].ch = set[size_t((pr / 2 - 1) * 4 + k)];
                }
            }
        }
    }
    screen().PutCells(row, 1, cells, kCols);
}

void TDrawEditor::DrawStatus() {
    const int row = textRows_ + 1;
    const uint8_t attr = Mono(kStatusAttr);
    FastFill(kCols, ' ', row, 1, attr);
    FastWrite("Color", row, 1, editorSettings().color);
    if (doc_.modified) FastWrite("\x0F", row, 8, attr);
    FastWrite(std::to_string(doc_.cursorLine + 1) + ":" + std::to_string(curCol_ + 1), row, 10, attr);
    FastWrite("Mode:", row, 20, attr);
    FastWrite(ModeText(), row, 26, attr);
    FastWrite("File:", row, 45, attr);
    std::string name = fileName_;
    if (name.size() >= 29) name = NamePart(name);
    FastWrite(name, row, 51, attr);
}

void TDrawEditor::PlaceCursor() {
    screen().GotoXY(curCol_ - leftCol_ + 1, doc_.cursorLine - topLine_ + 1);
    screen().ShowCursor(true);
}

void TDrawEditor::Flush() {
    // hold_ is above 0 while a command runs; what it changes piles up in doc_.redraw until
    // EndCommand lets the drawing through.
    if (hold_ == 0) Redraw();
}

void TDrawEditor::Redraw() {
    // a view that scrolled shows other cells on every row
    if (leftCol_ != drawnLeft_ || topLine_ != drawnTop_) doc_.redraw |= kRedrawAll;
    if (doc_.redraw & kRedrawAll) {
        for (int r = 1; r <= textRows_; ++r) DrawRow(r);
        drawnLeft_ = leftCol_;
        drawnTop_ = topLine_;
    } else if (doc_.redraw & kRedrawLine) {
        // One row is enough because the view hasn't scrolled since the last full drawing; the test
        // at the top turns a scroll into a full one.
        DrawRow(doc_.cursorLine - topLine_ + 1);
    }
    DrawStatus();
    doc_.redraw = 0;
    PlaceCursor();
    screen().Flush();
}

void TDrawEditor::Draw() {
    // Saved before the first drawing only; when Run starts again after a failed save, the screen
    // already shows the editor.
    if (!Drawn()) under_ = SaveWholeScreen();
    doc_.redraw |= kRedrawAll;
    PlacePanel();
    Flush();
}

}  // namespace tv::draw
