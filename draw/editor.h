// The display-file editor: a command window over the whole screen that shows a document cell by
// cell, with the status line on the last row, and runs every command of its key table: movement,
// typing in the current colour (insert or overwrite), line joins and splits, word deletes,
// rectangular blocks (mark, paint, fill, copy, paste), line drawing with box characters, the
// quick-key sets on the numeric keypad, ANSI cursor positioning, the character, colour and @-code
// pickers, the preview, reading a file in, deleting the file and saving.
//
// Modes, tested in this order: paste (the clipboard floats over the text until Enter writes it),
// cursor position (the cursor chooses where an ESC [ row ; col H sequence will send the caller's
// cursor), line drawing (the arrows draw), text.
//
// The terminal tells NumLock only through the keypad's application codes and Shift only with the
// modifier-encoded arrows. Where it tells neither, Alt+N turns the editor's NumLock on and off (the
// digit keys then type the quick-key set as the keypad would) and Alt+M makes the arrows move a
// marked block as Shift would.
#pragma once

#include <cstdint>
#include <string>

#include "draw/drawline.h"
#include "platform/kit/window.h"

namespace tv::draw {

// Commands of the editor's key table.
enum EditorCommand : uint8_t {
    ecPalette = 200,
    ecMarkBlock = 201,
    ecPaint = 202,
    ecPaintType = 203,
    ecLineDraw = 204,
    ecBoxType = 205,
    ecQuickSets = 206,
    ecAsciiTable = 208,
    ecReplaceChar = 209,
    ecCodePicker = 210,
    ecPreview = 211,
    ecSampleData = 212,
    ecCursorMode = 213,
    ecCopyBlock = 214,
    ecPaste = 215,
    ecReadFile = 216,
    ecDeleteFile = 217,
    ecColorUnder = 218,
    ecNumLockToggle = 219,
    ecShiftToggle = 220,
};

// The editor's key table: the 72 bindings of the editor and the two stand-ins for the keyboard
// states a terminal may not tell (Alt+N, Alt+M).
const kit::KeyTable& EditorKeyTable();
inline constexpr int kEditorKeyBindings = 72;

// Help topics of the editor's modes.
enum : int { kHelpText = 8, kHelpPaste = 9, kHelpCursor = 10, kHelpLineDraw = 11, kHelpBlock = 12,
             kHelpPaintType = 13, kHelpCharPicker = 14 };

// Under this many bytes of free memory the editor warns before every command.
inline constexpr size_t kLowMemoryWarning = 10000;
inline constexpr const char* kLowMemoryText = "WARNING: Memory low, recommend save file and exit";

class TDrawEditor : public kit::CommandWindow {
public:
    static constexpr int kLastCol = kMaxCells - 1;  // the cursor's last column, 254
    static constexpr int kCols = 80;                // the window's width

    TDrawEditor();
    ~TDrawEditor() override;

    // The window over the whole screen for `name` (at most 79 characters); kit error when it
    // cannot be made. The document starts empty.
    int Init(const std::string& name);
    // Reads the file into the document (a missing file is a new, empty one).
    bool Load();

    // How the command loop ended.
    enum class Ending { Quit, Save, Delete };
    // The command loop until Esc (confirmed), F10 or Alt+D (confirmed).
    Ending Run();
    // One command of the loop; false when it ended the loop (Ending() tells how).
    bool Step();
    Ending LastEnding() const { return ending_; }
    void Done() override;

    // Draws the whole window and the status line.
    void Draw() override;

    // --- State, for the program and tests ------------------------------------------------------
    EditDocument& Doc() { return doc_; }
    const std::string& FileName() const { return fileName_; }
    int CursorCol() const { return curCol_; }
    int CursorLine() const { return doc_.cursorLine; }
    int LeftCol() const { return leftCol_; }
    int TopLine() const { return topLine_; }
    int TextRows() const { return textRows_; }
    bool InsertMode() const { return insert_; }
    bool BlockShown() const { return blockShown_; }
    bool LineDrawMode() const { return lineDraw_; }
    bool CursorMode() const { return cursorMode_; }
    bool PasteMode() const { return pasteMode_; }
    int KeypadPanel() const { return panel_; }
    bool NumLock() const;
    // Places the cursor (clamped to its limits) and keeps it in view.
    void MoveCursor(int line, int col);
    // The normalised block: left column, top line, right column + 1, bottom line.
    struct Rect {
        int left, top, right, bottom;
    };
    Rect BlockRect() const;
    // The mode's text on the status line.
    std::string ModeText() const;

private:
    // --- The loop ------------------------------------------------------------------------------
    void RunCommand(uint16_t cmd);
    void PasteModeCommand(uint16_t cmd);
    void CursorModeCommand(uint16_t cmd);
    void LineDrawCommand(uint16_t cmd);
    void TextCommand(uint16_t cmd);
    bool Movement(uint16_t cmd);
    void Mouse();
    void EndCommand();
    void WatchNumLock();
    int HelpTopicNow() const;
    bool ShiftHeld() const;

    // --- Text ----------------------------------------------------------------------------------
    TDrawLine* Line(int n) const { return doc_.lines.At(n); }
    int LineCount() const { return doc_.lines.Count(); }
    int LineLength(int n) const;
    // The cursor line made to exist (appended on the "-EOF-" row); nullptr when memory is short.
    TDrawLine* EnsureLine(int n);
    void SetCurrent();
    void Modified(uint8_t redraw);
    void TypeChar(uint8_t ch);
    void TypeKey(uint16_t key);
    void NewLine(bool split, bool move);
    void Backspace();
    void DeleteChar();
    void DeleteWord();
    void DeleteToEnd();
    void DeleteLine();
    void AlignTab();
    bool JoinLines(int upper, int at);
    void Beep();
    void WordLeft();
    void WordRight();
    void Up();
    void Down();
    void PageUp();
    void PageDown();
    void InsertText(const std::string& text);

    // --- Blocks --------------------------------------------------------------------------------
    template <class F>
    void ForBlockCells(F f);
    void PaintBlock(uint8_t mask, int only);
    void PaintTypeMenu();
    void FillBlock(bool replace);
    void BlankBlock();
    void CopyBlock();
    void StartPaste();
    void WritePaste();

    // --- Line drawing and cursor positioning ---------------------------------------------------
    void DrawMove(uint8_t dir);
    bool NextCell(int& line, int& col, uint8_t dir) const;
    void DrawLineTo(int toLine, int toCol);
    void EndCursorMode(bool insertSequence);

    // --- Pickers and files ---------------------------------------------------------------------
    void Palette();
    void AsciiTable();
    void CodePicker();
    void ReadFileIn();
    void AskDelete();
    bool AskQuit();

    // --- Drawing -------------------------------------------------------------------------------
    void DrawRow(int row);
    void DrawStatus();
    void DrawPanel();
    void PlacePanel();
    void ScrollIntoView();
    void PlaceCursor();
    // Does the pending redraw, unless a command holds it.
    void Flush();
    // Does the pending redraw now.
    void Redraw();

    std::string fileName_;
    int textRows_ = 24;
    EditDocument doc_;
    int leftCol_ = 0, topLine_ = 0, curCol_ = 0;
    int drawnLeft_ = -1, drawnTop_ = -1;  // the view the text rows show
    bool insert_ = true;
    int anchorCol_ = 0, anchorLine_ = 0;
    bool blockShown_ = false, blockMarking_ = false;
    bool lineDraw_ = false;
    int panel_ = 0;  // 0 hidden, 1 top, 2 bottom
    bool cursorMode_ = false;
    int savedLeft_ = 0, savedTop_ = 0, savedCol_ = 0, savedLine_ = 0;
    bool pasteMode_ = false;
    int hold_ = 0;
    bool lastNumLock_ = false;
    bool numLockToggle_ = false;  // Alt+N
    bool shiftToggle_ = false;    // Alt+M
    Ending ending_ = Ending::Quit;
    bool ended_ = false;
};

// Edits a file: makes the editor, reads the file, runs the command loop. F10 saves (the loop runs
// again when the save fails); a confirmed Alt+D deletes the file. True after a save or a delete
// (the caller refreshes its listing), false after a quit, or when the editor could not be made or
// the file not read. A name holding "*" or "?" is refused with a message.
bool EditFile(const std::string& name);
// True while EditFile runs (the program's clock stays off the editor's status line).
bool EditorRunning();

}  // namespace tv::draw
