/*
 * Runs the display-file editor, from loading the document to saving, deleting or dropping it.
 * EditFile makes the editor and calls Run, which repeats Step: draw, wait for a command, carry it
 * out, draw again. A command goes to the handler of the mode in force, and the editing methods
 * change doc_.lines and leave bits in doc_.redraw for the drawing code. The cursor may stand one
 * row past the last line, on the "-EOF-" row, where no line exists; EnsureLine creates one when
 * something is typed there. doc_.current has to follow the cursor and any freed line, which
 * SetCurrent sees to.
 */
#include "draw/editor.h"

#include <algorithm>

#include "draw/boxchars.h"
#include "draw/editpickers.h"
#include "draw/loader.h"
#include "draw/preview.h"
#include "draw/saver.h"
#include "draw/settings.h"
#include "platform/dosfs.h"
#include "platform/memory.h"
#include "platform/speaker.h"
#include "toolui/drawdialogs.h"
#include "toolui/filehelpers.h"

namespace tv::draw {

using namespace tv::kit;

namespace {

constexpr uint16_t kBeepHz = 220, kBeepMs = 200;

KeyTable MakeKeyTable() {
    KeyTable t;
    t.SetId("tvDRAW");
    // The list is a sequence pressed one after the other, not a choice: {Q, KeyCtrl('S')} is
    // Ctrl+Q followed by Ctrl+S. Alternative keys for a command need a bind each.
    auto bind = [&](std::initializer_list<uint16_t> k, uint8_t cmd) { t.Bind(k, cmd); };
    const uint16_t Q = KeyCtrl('Q');
    bind({kKeyEsc}, ccQuit);
    bind({0x0000}, ccQuit);  // Ctrl+Break
    bind({kKeyMouseRight}, ccQuit);
    bind({KeyF(1)}, ccHelp);
    bind({kKeyMouseHelp}, ccHelp);
    bind({KeyF(2)}, ecPalette);
    bind({KeyF(3)}, ecMarkBlock);
    bind({KeyF(4)}, ecPaint);
    bind({KeyAltF(4)}, ecPaintType);
    bind({KeyF(5)}, ecLineDraw);
    bind({KeyAltF(5)}, ecBoxType);
    bind({KeyF(6)}, ecQuickSets);
    bind({KeyF(7)}, ecAsciiTable);
    bind({KeyAltF(7)}, ecReplaceChar);
    bind({KeyF(8)}, ecCodePicker);
    bind({KeyF(9)}, ecPreview);
    bind({KeyAltF(9)}, ecSampleData);
    bind({KeyF(10)}, ccDone);
    bind({KeyAlt('R')}, ecReadFile);
    bind({KeyAlt('U')}, ecColorUnder);
    bind({KeyAlt('P')}, ecCursorMode);
    bind({KeyAlt('D')}, ecDeleteFile);
    bind({KeyAlt('C')}, ecCopyBlock);
    bind({KeyAlt('V')}, ecPaste);
    bind({kKeyHome}, ccHome);
    bind({Q, KeyCtrl('S')}, ccHome);
    bind({kKeyEnd}, ccEnd);
    bind({Q, KeyCtrl('D')}, ccEnd);
    bind({kKeyLeft}, ccLeft);
    bind({KeyCtrl('S')}, ccLeft);
    bind({kKeyRight}, ccRight);
    bind({KeyCtrl('D')}, ccRight);
    bind({kKeyUp}, ccUp);
    bind({KeyCtrl('E')}, ccUp);
    bind({kKeyDown}, ccDown);
    bind({KeyCtrl('X')}, ccDown);
    bind({KeyCtrl('Z')}, ccScrollDn);
    bind({KeyCtrl('W')}, ccScrollUp);
    bind({kKeyCtrlLeft}, ccWordLeft);
    bind({KeyCtrl('A')}, ccWordLeft);
    bind({kKeyCtrlRight}, ccWordRight);
    bind({KeyCtrl('F')}, ccWordRight);
    bind({kKeyPgUp}, ccPageUp);
    bind({KeyCtrl('R')}, ccPageUp);
    bind({kKeyPgDn}, ccPageDn);
    bind({KeyCtrl('C')}, ccPageDn);
    bind({kKeyCtrlPgUp}, ccFirstRec);
    bind({Q, KeyCtrl('R')}, ccFirstRec);
    bind({kKeyCtrlPgDn}, ccLastRec);
    bind({Q, KeyCtrl('C')}, ccLastRec);
    bind({KeyCtrl('H')}, ccBack);
    bind({0x7F}, ccBack);  // Ctrl+Backspace
    bind({kKeyDel}, ccDel);
    bind({KeyCtrl('G')}, ccDel);
    bind({Q, KeyCtrl('Y')}, ccDelEol);
    bind({KeyCtrl('Y')}, ccDelLine);
    bind({KeyCtrl('T')}, ccDelWord);
    bind({kKeyIns}, ccIns);
    bind({KeyCtrl('V')}, ccIns);
    bind({KeyCtrl('I')}, ccTab);
    bind({KeyCtrl('M')}, ccSelect);
    bind({KeyCtrl('N')}, ccSplitLine);
    bind({KeyCtrl('P')}, ccCtrlChar);
    // in the table, without effect in the editor
    bind({kKeyCtrlHome}, ccScreenTop);
    bind({kKeyCtrlEnd}, ccScreenBot);
    bind({KeyCtrl('B')}, 36);
    bind({Q, KeyCtrl('E')}, ccScreenTop);
    bind({Q, KeyCtrl('X')}, ccScreenBot);
    bind({Q, KeyCtrl('L')}, 7);
    bind({KeyCtrl('O'), KeyCtrl('I')}, 34);
    bind({KeyCtrl('O'), KeyCtrl('W')}, 35);
    bind({KeyCtrl('K'), KeyCtrl('G')}, 37);
    // the stand-ins for what a terminal may not tell
    bind({KeyAlt('N')}, ecNumLockToggle);
    bind({KeyAlt('M')}, ecShiftToggle);
    return t;
}

const KeyTable& NoClassSet() {
    // Static, because the constructor passes a reference to it on to CommandWindow.
    static const KeyTable empty;
    return empty;
}

bool g_editorRunning = false;

}  // namespace

const KeyTable& EditorKeyTable() {
    // Built at the first call and shared by later editors.
    static const KeyTable table = MakeKeyTable();
    return table;
}

bool EditorRunning() { return g_editorRunning; }

// --- Making and running ----------------------------------------------------------------------

TDrawEditor::TDrawEditor() : CommandWindow(NoClassSet(), &EditorKeyTable()) {
    // A change of Num Lock need not come with a key, so it is polled while the editor waits. The
    // hook holds `this`, so the editor must stay where it was made.
    cp_.hooks.idle = [this] {
        WatchNumLock();
        GiveTimeSlice();
        return EventWaiting();
    };
}

TDrawEditor::~TDrawEditor() { Done(); }

int TDrawEditor::Init(const std::string& name) {
    fileName_ = name.substr(0, toolui::kMaxPathLength);
    const int rows = screen().Rows();
    if (int e = Window::Init(1, 1, kCols, rows, toolui::DrawDialogColors(), 0)) return e;
    // The last screen row is kept for the status line.
    textRows_ = rows - 1;
    // Starting from the present state keeps the first WatchNumLock from taking it for a change.
    lastNumLock_ = NumLock();
    panel_ = 0;
    return kErrNone;
}

bool TDrawEditor::Load() {
    doc_.cursorLine = 0;
    if (!ReadIntoDocument(doc_, fileName_, false)) return false;
    // Cleared after the read, so that only later edits make AskQuit ask.
    doc_.modified = false;
    return true;
}

void TDrawEditor::Done() {
    // The test lets Done be called again, as the destructor does whatever happened before.
    if (Drawn()) Erase();
    ready_ = false;
}

// Can be called again on the same editor: after a failed save EditFile does so, and the document
// and cursor are still there.
TDrawEditor::Ending TDrawEditor::Run() {
    ended_ = false;
    Draw();
    while (Step()) {
    }
    return ending_;
}

bool TDrawEditor::Step() {
    ended_ = false;
    SetCursor(insert_ ? CursorShape::Insert : CursorShape::Normal);
    doc_.redraw |= kRedrawStatus;
    Flush();
    // Checked before each command, so the warning comes back for as long as memory stays low.
    if (MaxAvail() < kLowMemoryWarning) {
        toolui::MessageWait(kLowMemoryText);
        PlaceCursor();
    }
    SetHelpTopic(HelpTopicNow());
    const uint16_t cmd = GetCommand();
    // Raised after the wait, not before it: the idle hook has to be able to redraw while the
    // editor waits for a key.
    ++hold_;
    if (cmd == ccMouseSel) {
        Mouse();
    } else {
        // A block lasts for one command unless that command keeps it. blockMarking_ remembers that
        // there was one, and a command that wants it to stay sets blockShown_ back from
        // blockMarking_. The mouse sets both flags itself.
        blockMarking_ = blockShown_;
        blockShown_ = false;
        RunCommand(cmd);
    }
    EndCommand();
    return !ended_;
}

// The order matters. WatchNumLock runs while drawing is still held, the view is settled before the
// panel is placed by it, and the hold is released just before the one Flush.
void TDrawEditor::EndCommand() {
    WatchNumLock();
    ScrollIntoView();
    PlacePanel();
    // blockMarking_ counts too: a block that has just gone must be wiped from the rows it covered.
    if (blockShown_ || blockMarking_) doc_.redraw |= kRedrawAll;
    if (hold_ > 0) --hold_;
    Flush();
}

int TDrawEditor::HelpTopicNow() const {
    if (pasteMode_) return kHelpPaste;
    if (cursorMode_) return kHelpCursor;
    if (lineDraw_) return kHelpLineDraw;
    return blockShown_ ? kHelpBlock : kHelpText;
}

bool TDrawEditor::NumLock() const { return (keyboard().ShiftState() & kShiftNumLock) || numLockToggle_; }

bool TDrawEditor::ShiftHeld() const {
    return (keyboard().ShiftState() & (kShiftLeft | kShiftRight)) || shiftToggle_;
}

void TDrawEditor::WatchNumLock() {
    const bool on = NumLock();
    // The idle hook calls this over and over, so an unchanged state must cost nothing.
    if (on == lastNumLock_) return;
    lastNumLock_ = on;
    PlacePanel();
    doc_.redraw |= kRedrawAll;
    Flush();
}

// Paste comes before cursor mode and cursor mode before line drawing. lineDraw_ may stay set
// beneath the other two and takes effect again when they end.
void TDrawEditor::RunCommand(uint16_t cmd) {
    if (pasteMode_) return PasteModeCommand(cmd);
    if (cursorMode_) return CursorModeCommand(cmd);
    if (lineDraw_) return LineDrawCommand(cmd);
    TextCommand(cmd);
}

// --- Movement --------------------------------------------------------------------------------

int TDrawEditor::LineLength(int n) const {
    const TDrawLine* l = Line(n);
    return l ? l->Count() : 0;
}

void TDrawEditor::SetCurrent() { doc_.current = Line(doc_.cursorLine); }

void TDrawEditor::MoveCursor(int line, int col) {
    doc_.cursorLine = std::clamp(line, 0, LineCount());
    curCol_ = std::clamp(col, 0, kLastCol);
    SetCurrent();
    ScrollIntoView();
}

void TDrawEditor::Up() {
    int& line = doc_.cursorLine;
    if (line == 0) return;
    --line;
    // The view starts to scroll before the cursor reaches the top. With 24 rows the limit is 24 /
    // 5 = 4, so there are four rows of text above the cursor until the document's start comes into
    // view.
    if (line - topLine_ < textRows_ / 5 && topLine_ > 0) --topLine_;
}

void TDrawEditor::Down() {
    int& line = doc_.cursorLine;
    if (line >= LineCount()) return;
    ++line;
    // The same margin at the bottom: with 24 rows the view moves once the cursor is more than 19
    // rows below topLine_.
    if (line - topLine_ > textRows_ * 4 / 5) ++topLine_;
}

void TDrawEditor::PageUp() {
    const int page = textRows_ - 1;
    int& line = doc_.cursorLine;
    if (topLine_ >= page) {
        line -= page;
        topLine_ -= page;
    } else if (topLine_ > 0) {
        line -= topLine_;
        topLine_ = 0;
    } else {
        line = 0;
    }
    line = std::max(line, 0);
}

void TDrawEditor::PageDown() {
    const int page = textRows_ - 1;
    int& line = doc_.cursorLine;
    if (LineCount() - line > page) {
        line += page;
        topLine_ += page;
    } else {
        line = LineCount();
        topLine_ = std::min(topLine_ + page, LineCount());
    }
}

void TDrawEditor::WordLeft() {
    int& line = doc_.cursorLine;
    if (curCol_ == 0) {
        if (line > 0) {
            --line;
            curCol_ = std::min(LineLength(line), kLastCol);
        }
        return;
    }
    const TDrawLine* l = Line(line);
    // Starts one cell left of the cursor, so a cursor on the start of a word goes on to the word
    // before. In "ab cd", column 5 leads to 3 and column 3 to 0. On the "-EOF-" row the length is
    // 0, i is -1 and the null line isn't touched.
    int i = std::min(curCol_, LineLength(line)) - 1;
    while (i > 0 && !(l->CharAt(i) != ' ' && l->CharAt(i - 1) == ' ')) --i;
    curCol_ = std::max(i, 0);
}

void TDrawEditor::WordRight() {
    int& line = doc_.cursorLine;
    const int len = LineLength(line);
    if (curCol_ >= std::min(len, kLastCol)) {  // the 255th cell of a full line lies beyond the cursor
        if (line < LineCount()) {
            ++line;
            curCol_ = 0;
        }
        return;
    }
    const TDrawLine* l = Line(line);
    for (int i = curCol_ + 1; i < len; ++i)
        if (l->CharAt(i) != ' ' && l->CharAt(i - 1) == ' ') {
            curCol_ = i;
            return;
        }
    // No further word starts on this line, so the cursor stops at its end; the next call then goes
    // to the line below.
    curCol_ = std::min(len, kLastCol);
}

// Returns false when cmd is not a movement, so the calling mode can try its own commands. A
// movement keeps a marked block, whose free corner is the cursor.
bool TDrawEditor::Movement(uint16_t cmd) {
    const int line0 = doc_.cursorLine, col0 = curCol_;
    int& line = doc_.cursorLine;
    switch (cmd) {
    case ccHome: curCol_ = 0; break;
    case ccEnd: curCol_ = std::min(LineLength(line), kLastCol); break;
    case ccLeft: curCol_ = std::max(curCol_ - 1, 0); break;
    case ccRight: curCol_ = std::min(curCol_ + 1, kLastCol); break;
    case ccUp: Up(); break;
    case ccDown: Down(); break;
    case ccScrollDn:
        // The text scrolls under the cursor, which changes line only when its own would leave the
        // view.
        if (topLine_ + 1 < LineCount()) {
            ++topLine_;
            line = std::max(line, topLine_);
        }
        break;
    case ccScrollUp:
        if (topLine_ > 0) {
            --topLine_;
            line = std::min(line, topLine_ + textRows_ - 1);
        }
        break;
    case ccWordLeft: WordLeft(); break;
    case ccWordRight: WordRight(); break;
    case ccPageUp: PageUp(); break;
    case ccPageDn: PageDown(); break;
    case ccFirstRec: line = curCol_ = topLine_ = 0; break;
    case ccLastRec:
        line = LineCount();
        curCol_ = 0;
        // Puts the "-EOF-" row at the bottom: 100 lines and 24 rows give topLine_ 77, and row 100
        // is then the 24th.
        topLine_ = std::max(0, LineCount() - textRows_ + 1);
        break;
    default: return false;
    }
    SetCurrent();
    blockShown_ = blockMarking_;
    // Shift held while marking: the anchor moves with the cursor, so the block keeps its size
    if (blockShown_ && ShiftHeld() && (cmd == ccLeft || cmd == ccRight || cmd == ccUp || cmd == ccDown)) {
        // Uses the distance the cursor really went, so a step stopped by the left edge or the
        // first line doesn't shift the anchor either.
        anchorCol_ = std::clamp(anchorCol_ + curCol_ - col0, 0, kLastCol);
        anchorLine_ = std::clamp(anchorLine_ + line - line0, 0, std::max(0, LineCount() - 1));
    }
    // A scroll that leaves the cursor on its line needs no full redraw here; Redraw notices the
    // moved view itself.
    doc_.redraw |= line == line0 ? kRedrawStatus : kRedrawAll;
    return true;
}

// --- Typing and line editing -------------------------------------------------------------------

TDrawLine* TDrawEditor::EnsureLine(int n) {
    // Adds empty lines until line n exists; a paste may need several. On failure the message has
    // been shown, the result is null and the lines already added stay.
    while (LineCount() <= n) {
        std::unique_ptr<TDrawLine> l = TDrawLine::Make();
        if (!l) return nullptr;
        if (!doc_.lines.Insert(std::move(l))) {
            ReportNoMemory();
            return nullptr;
        }
        doc_.redraw |= kRedrawAll;
    }
    SetCurrent();
    return Line(n);
}

void TDrawEditor::Modified(uint8_t redraw) {
    doc_.modified = true;
    doc_.redraw |= redraw | kRedrawStatus;
    SetCurrent();
}

void TDrawEditor::Beep() { SoundTone(kBeepHz, kBeepMs); }

void TDrawEditor::TypeChar(uint8_t ch) {
    TDrawLine* l = EnsureLine(doc_.cursorLine);
    if (!l) return;
    const DrawCell cell = MakeCell(ch, editorSettings().color);
    if (insert_) {
        // InsertCell returns true on a full line without storing anything; without this test the
        // cursor would move on and the document count as changed.
        if (l->Count() >= kInsertLimit) return;  // a full line takes no more, silently
        if (!l->InsertCell(curCol_, cell)) return;
    } else if (!l->SetCell(curCol_, cell)) {
        return;
    }
    curCol_ = std::min(curCol_ + 1, kLastCol);
    Modified(kRedrawLine);
}

void TDrawEditor::TypeKey(uint16_t key) {
    // The low byte is the character and the high byte the scan code: 4F31h gives '1' with scan
    // 4Fh. A keypad key that carries a character types from the quick-key set instead.
    uint8_t ch = uint8_t(key & 0xFF);
    const uint8_t scan = uint8_t(key >> 8);
    if (ch != 0 && scan >= kFirstPadScan && scan <= kLastPadScan) {
        ch = QuickKeyChar(editorSettings().quickSet, scan);
    } else if (scan == 0 && numLockToggle_) {
        // the terminal sent the keypad as plain digits: with the stand-in on they are the keypad
        const uint8_t pad = PadScanOfChar(ch);
        if (pad >= kFirstPadScan && pad <= kLastPadScan) ch = QuickKeyChar(editorSettings().quickSet, pad);
    }
    TypeChar(ch);
}

void TDrawEditor::InsertText(const std::string& text) {
    // A code or cursor sequence goes in whole or not at all: a cut one would reach callers as a
    // broken code (the terminal would take the text after it as the rest of the sequence).
    if (std::max(LineLength(doc_.cursorLine), curCol_) + int(text.size()) > kInsertLimit) return;
    const bool was = insert_;
    // The text must push what follows to the right even in overwrite mode, so insert is forced on
    // and then put back.
    insert_ = true;
    for (char c : text) TypeChar(uint8_t(c));
    insert_ = was;
}

// Enter splits in insert mode and otherwise just goes to the next line; Ctrl+N splits and leaves
// the cursor where it is.
void TDrawEditor::NewLine(bool split, bool move) {
    int& line = doc_.cursorLine;
    if (line >= LineCount()) {
        // the "-EOF-" row: an empty line, the cursor onto the row after it
        if (!split && !move) return;
        if (!EnsureLine(line)) return;
        ++line;
        curCol_ = move ? 0 : curCol_;
        Modified(kRedrawAll);
        return;
    }
    if (!split) {
        ++line;
        curCol_ = 0;
        SetCurrent();
        doc_.redraw |= kRedrawStatus;
        return;
    }
    TDrawLine* l = Line(line);
    // The rest is copied and inserted before the line is cut, so a lack of memory at either step
    // leaves the line whole. MakeSlice stops at the line's end, and a cursor past the end gives an
    // empty new line.
    std::unique_ptr<TDrawLine> rest = TDrawLine::MakeSlice(*l, curCol_, kMaxCells);
    if (!rest) return;
    if (!doc_.lines.AtInsert(line + 1, std::move(rest))) {
        ReportNoMemory();
        return;
    }
    l->Truncate(curCol_);
    if (move) {
        ++line;
        curCol_ = 0;
    }
    Modified(kRedrawAll);
}

// Puts the lower line into the upper one from column `at` and removes it. When `at` lies past the
// upper line's end, PutCells fills the gap with blanks.
bool TDrawEditor::JoinLines(int upper, int at) {
    TDrawLine* u = Line(upper);
    TDrawLine* l = Line(upper + 1);
    if (!u || !l) return false;
    // PutCells would cut the text at the 255th cell, so a join that doesn't fit is refused whole.
    if (at + l->Count() > kMaxCells) {
        Beep();
        return false;
    }
    // The lower line is freed only after its cells have arrived; if the copy fails, both lines are
    // still there.
    if (l->Count() > 0 && !u->PutCells(*l, at)) return false;
    doc_.lines.AtFree(upper + 1);
    Modified(kRedrawAll);
    return true;
}

void TDrawEditor::Backspace() {
    int& line = doc_.cursorLine;
    if (curCol_ > 0) {
        --curCol_;
        // Past the end of the line there is no cell to delete, so the cursor just steps left and
        // the document is not marked changed.
        if (TDrawLine* l = Line(line); l && curCol_ < l->Count()) {
            l->DeleteCell(curCol_);
            Modified(kRedrawLine);
        }
        return;
    }
    if (line == 0) return;
    if (line >= LineCount()) {
        // the "-EOF-" row: nothing to join, the cursor goes to the end of the last line
        --line;
        curCol_ = std::min(LineLength(line), kLastCol);
        SetCurrent();
        return;
    }
    // Read before the join, which lengthens the upper line; this is the column where the two texts
    // meet.
    const int at = LineLength(line - 1);
    if (JoinLines(line - 1, at)) {
        --line;
        curCol_ = std::min(at, kLastCol);
        SetCurrent();
    }
}

void TDrawEditor::DeleteChar() {
    TDrawLine* l = Line(doc_.cursorLine);
    if (!l) return;
    if (curCol_ < l->Count()) {
        l->DeleteCell(curCol_);
        Modified(kRedrawLine);
        return;
    }
    // At or past the end the next line is pulled up to the cursor's column. On the last line
    // JoinLines finds none and does nothing.
    JoinLines(doc_.cursorLine, curCol_);
}

// Deletes up to the start of the next word, blanks included: "ab cd" with the cursor at 0 becomes
// "cd". At or past the end it acts as DeleteChar and joins the next line.
void TDrawEditor::DeleteWord() {
    TDrawLine* l = Line(doc_.cursorLine);
    if (!l) return;
    const int len = l->Count();
    if (curCol_ >= len) return DeleteChar();
    int end = len;
    for (int i = curCol_ + 1; i < len; ++i)
        if (l->CharAt(i) != ' ' && l->CharAt(i - 1) == ' ') {
            end = i;
            break;
        }
    // The same column each time, because the cells to the right move left after a deletion.
    for (int i = curCol_; i < end; ++i) l->DeleteCell(curCol_);
    Modified(kRedrawLine);
}

void TDrawEditor::DeleteToEnd() {
    TDrawLine* l = Line(doc_.cursorLine);
    if (!l || curCol_ >= l->Count()) return;
    l->Truncate(curCol_);
    Modified(kRedrawLine);
}

void TDrawEditor::DeleteLine() {
    if (doc_.cursorLine >= LineCount()) return;
    doc_.lines.AtFree(doc_.cursorLine);
    // The cursor stays on its line number, now the following line or the "-EOF-" row, and Modified
    // replaces the pointer to the freed line.
    Modified(kRedrawAll);
}

// Finds the column by moving: up a line, one word right, and back down. In insert mode the gap is
// then filled with blanks, so from column 2 with a word above at column 8 six blanks are typed.
void TDrawEditor::AlignTab() {
    const int startLine = doc_.cursorLine, startCol = curCol_;
    Up();
    WordRight();
    Down();
    SetCurrent();
    doc_.redraw |= kRedrawStatus;
    // A cursor that ended on another line, as from the first line or when the line above has no
    // more words, leaves no gap to fill, and the move itself stands.
    if (!insert_ || doc_.cursorLine != startLine) return;
    const int reached = curCol_;
    curCol_ = startCol;
    for (int i = startCol; i < reached; ++i) TypeChar(' ');
    curCol_ = reached;
}

// --- Commands by mode --------------------------------------------------------------------------

void TDrawEditor::TextCommand(uint16_t cmd) {
    if (Movement(cmd)) return;
    // Step has already cleared blockShown_, so this tells whether a block was there when the
    // command came. Cases that don't set blockShown_ again let the block go.
    const bool block = blockMarking_;
    switch (cmd) {
    case ccChar: TypeKey(cp_.LastKey()); break;
    case ccCtrlChar: {
        // LF, CR and ^Z type nothing; a tab (it would read back as blanks to the next stop) and a 0
        // are blanks, as from the ASCII table
        const uint8_t ch = uint8_t(cp_.GetRawKey() & 0xFF);
        if (ch != 10 && ch != 13 && ch != 26) TypeChar(TableCharToWrite(ch));
        break;
    }
    case ccSelect: NewLine(insert_, true); break;
    case ccSplitLine: NewLine(true, false); break;
    case ccQuit:
        if (AskQuit()) {
            ending_ = Ending::Quit;
            ended_ = true;
        }
        break;
    case ccDone:
        ending_ = Ending::Save;
        ended_ = true;
        break;
    case ccBack: Backspace(); break;
    case ccDel:
        // Blanks the block's cells in place; the text to the right doesn't close up.
        if (block) BlankBlock();
        else DeleteChar();
        break;
    case ccDelEol: DeleteToEnd(); break;
    case ccDelLine: DeleteLine(); break;
    case ccDelWord: DeleteWord(); break;
    case ccIns:
        insert_ = !insert_;
        blockShown_ = blockMarking_;
        break;
    case ccTab: AlignTab(); break;
    case ecPalette:
        Palette();
        blockShown_ = blockMarking_;
        break;
    case ecMarkBlock:
        // With a block already there the old anchor stays, so the key doesn't start a new one.
        if (!block) {
            anchorCol_ = curCol_;
            anchorLine_ = doc_.cursorLine;
        }
        blockShown_ = true;
        break;
    case ecPaint:
        // Mask FFh takes the whole attribute from the current colour, and -1 leaves no cell out.
        if (block) PaintBlock(0xFF, -1);
        break;
    case ecPaintType:
        if (block) PaintTypeMenu();
        break;
    case ecLineDraw: lineDraw_ = true; break;
    case ecBoxType:
        if (int t = PickBoxType(editorSettings().boxType); t >= 0) editorSettings().boxType = t;
        break;
    case ecQuickSets:
        // Sets count from 1, so 0 is no choice here, while box type 0 above is a valid one.
        if (int s = PickQuickKeySet(editorSettings().quickSet); s > 0) editorSettings().quickSet = s;
        doc_.redraw |= kRedrawAll;
        break;
    case ecAsciiTable:
    case ecReplaceChar:
        if (block) FillBlock(cmd == ecReplaceChar);
        else AsciiTable();
        break;
    case ecCodePicker: CodePicker(); break;
    case ecPreview:
        ShowPreview(doc_.lines);
        doc_.redraw |= kRedrawAll;
        break;
    case ecSampleData: SampleDataMenu(); break;
    case ecCursorMode:
        cursorMode_ = true;
        // Cursor mode roams over the text to pick a position; EndCursorMode brings back this view
        // and cursor.
        savedLeft_ = leftCol_;
        savedTop_ = topLine_;
        savedCol_ = curCol_;
        savedLine_ = doc_.cursorLine;
        break;
    case ecCopyBlock:
        if (block) CopyBlock();
        blockShown_ = blockMarking_;
        break;
    case ecPaste: StartPaste(); break;
    case ecReadFile: ReadFileIn(); break;
    case ecDeleteFile: AskDelete(); break;
    case ecColorUnder: {
        const TDrawLine* l = Line(doc_.cursorLine);
        // The "-EOF-" row has no line to ask, so it gives 07h, the same as a place past the end of
        // a line.
        editorSettings().color = l ? l->AttrAt(curCol_) : 0x07;
        break;
    }
    case ecNumLockToggle:
        numLockToggle_ = !numLockToggle_;
        blockShown_ = blockMarking_;
        break;
    case ecShiftToggle:
        shiftToggle_ = !shiftToggle_;
        blockShown_ = blockMarking_;
        break;
    default: break;
    }
    doc_.redraw |= kRedrawStatus;
}

// The arrows draw instead of moving, and the mode lasts until ecLineDraw comes again. Quit and
// done work as in text mode, so Esc here leaves the editor and not just the mode; the remaining
// commands have no effect.
void TDrawEditor::LineDrawCommand(uint16_t cmd) {
    switch (cmd) {
    case ccLeft: DrawMove(kConnLeft); break;
    case ccRight: DrawMove(kConnRight); break;
    case ccUp: DrawMove(kConnUp); break;
    case ccDown: DrawMove(kConnDown); break;
    case ecLineDraw: lineDraw_ = false; break;
    case ecPalette: Palette(); break;
    case ecBoxType:
        if (int t = PickBoxType(editorSettings().boxType); t >= 0) editorSettings().boxType = t;
        break;
    case ccQuit:
    case ccDone: TextCommand(cmd); break;
    default: break;
    }
    doc_.redraw |= kRedrawStatus;
}

void TDrawEditor::CursorModeCommand(uint16_t cmd) {
    if (Movement(cmd)) return;
    switch (cmd) {
    case ecCursorMode: EndCursorMode(true); break;
    case ecCodePicker:
        EndCursorMode(true);
        CodePicker();
        break;
    case ccChar:
        // The mode ends first: that restores the cursor and inserts the sequence, so the typed
        // character lands right after it.
        EndCursorMode(true);
        TypeKey(cp_.LastKey());
        break;
    case ccQuit: EndCursorMode(false); break;
    default: break;
    }
}

void TDrawEditor::EndCursorMode(bool insertSequence) {
    // The picked position has to be read before the saved cursor overwrites it.
    const int line = doc_.cursorLine, col = curCol_;
    cursorMode_ = false;
    leftCol_ = savedLeft_;
    topLine_ = savedTop_;
    curCol_ = savedCol_;
    doc_.cursorLine = std::min(savedLine_, LineCount());
    SetCurrent();
    doc_.redraw |= kRedrawAll;
    if (insertSequence) InsertText("\x1b[" + std::to_string(line + 1) + ";" + std::to_string(col + 1) + "H");
}

// Has its own movements because the block's position is the cursor's: each step redraws all rows,
// and commands not listed leave the mode as it is.
void TDrawEditor::PasteModeCommand(uint16_t cmd) {
    switch (cmd) {
    case ccHome: curCol_ = 0; break;
    case ccEnd: curCol_ = std::min(LineLength(doc_.cursorLine), kLastCol); break;
    case ccLeft: curCol_ = std::max(curCol_ - 1, 0); break;
    case ccRight: curCol_ = std::min(curCol_ + 1, kLastCol); break;
    case ccUp: Up(); break;
    case ccDown: Down(); break;
    case ccSelect: WritePaste(); break;
    case ccQuit: pasteMode_ = false; break;
    default: return;
    }
    SetCurrent();
    doc_.redraw |= kRedrawAll;
}

// --- Pickers and files -------------------------------------------------------------------------

void TDrawEditor::Palette() {
    // The picker works on a copy, so cancelling leaves the current colour alone.
    uint8_t c = editorSettings().color;
    if (ChooseEditorColor(" Color palette ", c)) editorSettings().color = c;
}

void TDrawEditor::AsciiTable() {
    const int ch = PickCharacter(" ASCII table ", kHelpCharPicker);
    if (ch < 0) return;
    TypeChar(TableCharToWrite(ch));
}

void TDrawEditor::CodePicker() {
    const std::string code = PickDisplayCode();
    if (!code.empty()) InsertText(code);
    doc_.redraw |= kRedrawAll;
}

void TDrawEditor::ReadFileIn() {
    // Adapts the order of arguments: the reader passes title, mask and name, SelectDrawFile wants
    // the name before the mask.
    auto choose = [](const std::string& title, const std::string& mask, std::string& name) {
        return SelectDrawFile(title, name, mask);
    };
    ReadIntoDocument(doc_, "", true, choose);
    doc_.redraw |= kRedrawAll;
}

void TDrawEditor::AskDelete() {
    if (!toolui::AskQuestion("Delete " + fileName_ + "?")) return;
    // Just ends the loop; EditFile deletes the file once Run has returned.
    ending_ = Ending::Delete;
    ended_ = true;
}

bool TDrawEditor::AskQuit() { return !doc_.modified || toolui::AskQuestion("Discard changes?"); }

// --- EditFile --------------------------------------------------------------------------------

bool EditFile(const std::string& name) {
    if (HasWildcards(name)) {
        toolui::MessageWait(kWildcardText + name);
        return false;
    }
    TDrawEditor ed;
    if (ed.Init(name) != kErrNone) return false;
    if (!ed.Load()) return false;
    // The destructor clears the flag on whichever return is taken. It is set only after a
    // successful load.
    struct Running {
        Running() { g_editorRunning = true; }
        ~Running() { g_editorRunning = false; }
    } running;
    for (;;) {
        switch (ed.Run()) {
        case TDrawEditor::Ending::Quit: return false;
        case TDrawEditor::Ending::Delete: {
            const uint16_t e = dos::Delete(ed.FileName());
            toolui::NoteIoResult(e);
            toolui::ClearIoError();
            // A document that was never saved has no file yet, so a missing file is no error here.
            if (e != dos::kOk && e != dos::kFileNotFound) toolui::MessageWait("Could not delete " + ed.FileName());
            return true;
        }
        case TDrawEditor::Ending::Save:
            if (SaveDocument(ed.Doc().lines, ed.FileName())) return true;
            // Leaves the switch, not the loop: after a failed save the editor runs again with the
            // document intact.
            break;
        }
    }
}

}  // namespace tv::draw
