// The display-file editor's blocks, paste, line drawing and mouse.
#include <algorithm>
#include <cstdlib>

#include "draw/boxchars.h"
#include "draw/editor.h"
#include "draw/editpickers.h"
#include "draw/settings.h"

namespace tv::draw {

using namespace tv::kit;

// --- Blocks ----------------------------------------------------------------------------------

TDrawEditor::Rect TDrawEditor::BlockRect() const {
    // Left, top and bottom are inclusive, right is one past the last column. With the anchor at
    // column 5 and the cursor at 2, left is 2 and right is 6, so both end cells belong to the
    // block whichever way it was marked.
    return Rect{std::min(anchorCol_, curCol_), std::min(anchorLine_, doc_.cursorLine),
                std::max(anchorCol_, curCol_) + 1, std::max(anchorLine_, doc_.cursorLine)};
}

// Calls f(line, column) for the block's cells, row by row; f returns true to go on and false when
// it ran out of memory. Columns past the end of a short line are visited too, so f has to decide
// whether to skip them or let the line grow.
template <class F>
void TDrawEditor::ForBlockCells(F f) {
    const Rect r = BlockRect();
    // The cursor may stand on the "-EOF-" row, which has no line behind it, so the last row is cut
    // to the last real line.
    for (int line = r.top; line <= std::min(r.bottom, LineCount() - 1); ++line) {
        TDrawLine& l = *Line(line);
        for (int col = r.left; col < r.right; ++col)
            if (!f(l, col)) {
                Modified(kRedrawAll);
                return;  // memory: the operation stops where it is
            }
    }
    Modified(kRedrawAll);
}

// The mask picks the attribute bits to take from the current colour; the rest stay. With mask F0h,
// colour 1Eh and a cell of 07h the result is 17h: new background, old foreground. An `only` of -1
// paints all cells, otherwise just those with exactly that attribute.
void TDrawEditor::PaintBlock(uint8_t mask, int only) {
    const uint8_t colour = editorSettings().color;
    ForBlockCells([&](TDrawLine& l, int col) {
        // Cells past the end have no attribute to match. They are skipped, since SetAttr there
        // would lengthen the line with blanks.
        if (only >= 0 && (col >= l.Count() || l.AttrAt(col) != only)) return true;
        return l.SetAttr(col, uint8_t((l.AttrAt(col) & ~mask) | (mask & colour)));
    });
}

void TDrawEditor::PaintTypeMenu() {
    PaintKind kind;
    if (!PickPaintType(kind)) {
        blockShown_ = blockMarking_;  // cancelled: the block stays marked
        return;
    }
    int only = -1;
    if (kind.selective) {
        // A local copy: the attribute to look for is chosen here, while the paint colour stays the
        // one in the settings.
        uint8_t attr = editorSettings().color;
        if (!ChooseEditorColor(" Attribute to change ", attr)) {
            blockShown_ = blockMarking_;
            return;
        }
        only = attr;
    }
    PaintBlock(kind.mask, only);
}

// Both characters are picked before any cell changes, so cancelling either picker leaves the
// document as it was.
void TDrawEditor::FillBlock(bool replace) {
    int from = -1;
    if (replace) {
        from = PickCharacter(" Select character to replace ", kHelpCharPicker);
        if (from < 0) return;
    }
    const int chosen = PickCharacter(" Select fill character ", kHelpCharPicker);
    if (chosen < 0) return;
    const uint8_t fill = TableCharToWrite(chosen);
    ForBlockCells([&](TDrawLine& l, int col) {
        // Returning true skips the cell and goes on. A plain fill doesn't skip: it also writes
        // past the end of short lines, which grow to the block's right edge. A cell keeps the
        // attribute it had.
        if (replace && (col >= l.Count() || l.CharAt(col) != from)) return true;
        return l.SetCell(col, MakeCell(fill, l.AttrAt(col)));
    });
}

void TDrawEditor::BlankBlock() {
    const DrawCell blank = MakeCell(' ', editorSettings().color);
    ForBlockCells([&](TDrawLine& l, int col) { return l.SetCell(col, blank); });
}

void TDrawEditor::CopyBlock() {
    TDrawDocument& clip = editorSettings().clipboard;
    // The old clipboard goes first, so when memory runs out it holds the rows copied up to then.
    clip.FreeAll();
    const Rect r = BlockRect();
    for (int line = r.top; line <= std::min(r.bottom, LineCount() - 1); ++line) {
        // A row that ends left of the block still yields an empty slice, which keeps the rows
        // below it at their right distance when pasted.
        std::unique_ptr<TDrawLine> slice = TDrawLine::MakeSlice(*Line(line), r.left, r.right - r.left);
        // MakeSlice has already shown the memory message; the failed Insert below has not, so it
        // is reported there.
        if (!slice) return;
        if (!clip.Insert(std::move(slice))) {
            ReportNoMemory();
            return;
        }
    }
}

// Writes nothing yet: the clipboard floats over the text at the cursor until WritePaste puts it in
// or the mode is left.
void TDrawEditor::StartPaste() {
    if (editorSettings().clipboard.Count() == 0) return;
    pasteMode_ = true;
    doc_.redraw |= kRedrawAll;
}

void TDrawEditor::WritePaste() {
    const TDrawDocument& clip = editorSettings().clipboard;
    pasteMode_ = false;
    for (int i = 0; i < clip.Count(); ++i) {
        // Rows that fall past the last line get new lines. The first failure ends the paste, and
        // the rows already written stay.
        TDrawLine* l = EnsureLine(doc_.cursorLine + i);
        // cells that would lie past the 255th are dropped
        if (!l || !l->PutCells(*clip.At(i), curCol_)) break;
    }
    Modified(kRedrawAll);
}

// --- Line drawing ----------------------------------------------------------------------------

bool TDrawEditor::NextCell(int& line, int& col, uint8_t dir) const {
    // Line and column change only when the step is possible. Down has no limit here because
    // DrawMove creates the line it steps onto.
    switch (dir) {
    case kConnLeft: return col > 0 ? (--col, true) : false;
    case kConnRight: return col < kLastCol ? (++col, true) : false;
    case kConnUp: return line > 0 ? (--line, true) : false;
    case kConnDown: return ++line, true;
    }
    return false;
}

// Draws one step: the cell under the cursor gets an arm towards dir, then the cursor moves and the
// cell it reaches is joined to its neighbours.
void TDrawEditor::DrawMove(uint8_t dir) {
    int line = doc_.cursorLine, col = curCol_;
    if (!NextCell(line, col, dir)) return;
    const uint8_t colour = editorSettings().color;
    const uint8_t b = DoubleBit(editorSettings().boxType, dir == kConnLeft || dir == kConnRight);
    TDrawLine* here = EnsureLine(doc_.cursorLine);
    if (!here) return;
    // This cell is written before the next one is worked out, because the second Connections call
    // is given the same lines and has to find the new piece in them.
    if (!here->SetCell(curCol_, MakeCell(BoxJunctionChars[Connections(doc_.lines, doc_.cursorLine, curCol_, dir | b)], colour)))
        return;
    TDrawLine* next = EnsureLine(line);
    doc_.cursorLine = line;
    curCol_ = col;
    // If the new line could not be made the cursor has still moved, and the piece already drawn
    // stays.
    if (next) next->SetCell(col, MakeCell(BoxJunctionChars[Connections(doc_.lines, line, col, b)], colour));
    Modified(kRedrawAll);
}

void TDrawEditor::DrawLineTo(int toLine, int toCol) {
    const int dl = toLine - doc_.cursorLine, dc = toCol - curCol_;
    // One direction serves the whole way, so the target must share a row or column with the
    // cursor. For the cursor's own cell the count is 0 and nothing is drawn, whatever dir came out
    // as.
    const uint8_t dir = dc > 0 ? kConnRight : dc < 0 ? kConnLeft : dl > 0 ? kConnDown : kConnUp;
    for (int n = std::max(std::abs(dl), std::abs(dc)); n > 0; --n) DrawMove(dir);
}

// --- Mouse -----------------------------------------------------------------------------------

void TDrawEditor::Mouse() {
    // Turns a 1-based screen cell into a 0-based place in the text. With leftCol_ at 10, screen
    // column 1 is text column 10. The line may be LineCount(), the "-EOF-" row.
    auto target = [&](const MouseEvent& m, int& line, int& col) {
        col = std::clamp(m.col + leftCol_ - 1, 0, kLastCol);
        line = std::clamp(m.row + topLine_ - 1, 0, LineCount());
    };
    MouseEvent m = cp_.LastMouse();
    if (m.row > textRows_) return;  // the status line
    int line, col;
    target(m, line, col);
    // While pasting, a click on the cursor's cell writes the block; a click elsewhere carries the
    // floating block there.
    if (pasteMode_ && line == doc_.cursorLine && col == curCol_) {
        WritePaste();
        return;
    }
    if (cursorMode_) {
        MoveCursor(line, col);
        EndCursorMode(true);
        return;
    }
    const bool dragBlock = !pasteMode_;
    if (dragBlock) {
        anchorLine_ = line;
        anchorCol_ = col;
        // A plain click must not leave a one-cell block, so the block appears once the pointer has
        // left the anchor.
        blockShown_ = blockMarking_ = false;
    }
    MoveCursor(line, col);
    doc_.redraw |= kRedrawAll;
    bool moved = false;
    // while the button is held the cursor follows the pointer; on an edge the view scrolls. The
    // drag is drawn as it goes, inside the command's hold.
    for (;;) {
        Redraw();
        const bool onEdge = m.row <= 1 || m.row >= textRows_ || m.col <= 1 || m.col >= kCols;
        // On an edge with no event waiting, a wait that returns false scrolls by one step.
        // Otherwise GetCommand supplies the next command, and one other than ccMouseHold ends the
        // drag.
        if (onEdge && !EventWaiting() && keyboard().CanDeliver() && !keyboard().WaitEvent(60)) {
            if (m.row <= 1 && topLine_ > 0) --topLine_;
            if (m.row >= textRows_ && topLine_ < LineCount()) ++topLine_;
            if (m.col <= 1 && leftCol_ > 0) --leftCol_;
            if (m.col >= kCols && leftCol_ + kCols <= kLastCol) ++leftCol_;
        } else {
            const uint16_t c = cp_.GetCommand();
            if (c != ccMouseHold) break;
            m = cp_.LastMouse();
        }
        // Needed after a scroll as well: the pointer's screen cell is the same but now covers
        // another cell of the text.
        target(m, line, col);
        if (lineDraw_ && dragBlock) {
            // the line runs along the anchor's row or column, whichever the pointer is farther along
            if (std::abs(col - anchorCol_) >= std::abs(line - anchorLine_)) line = anchorLine_;
            else col = anchorCol_;
        }
        doc_.cursorLine = line;
        curCol_ = col;
        SetCurrent();
        if (dragBlock) {
            // Stays true once set, so dragging back to the anchor leaves a block of one cell.
            moved = moved || line != anchorLine_ || col != anchorCol_;
            blockShown_ = moved;
        }
        // keep the pointer's cell in view without moving the view back from an edge scroll
        ScrollIntoView();
        doc_.redraw |= kRedrawAll;
    }
    if (!dragBlock) return;
    if (lineDraw_ && moved) {
        const int toLine = doc_.cursorLine, toCol = curCol_;
        // The drag moved the cursor to the far end, but DrawMove draws from the cursor, so it goes
        // back to the anchor first.
        doc_.cursorLine = anchorLine_;
        curCol_ = anchorCol_;
        blockShown_ = false;
        DrawLineTo(toLine, toCol);
        return;
    }
    // Both flags are set here because Step doesn't carry the block over for a mouse command.
    blockShown_ = moved;
    blockMarking_ = moved;
}

}  // namespace tv::draw
