// The door's local screen: the output interpreter that every byte a door writes passes. It reads
// display text (colour codes, named codes, node status codes, hot-spot fields) and ANSI sequences,
// draws the sysop's copy of the caller's screen into a virtual screen of 50 rows by 80 columns,
// keeps the rows scrolled off its top in the scroll-back, and appends the bytes meant for the caller
// to the output buffer (codes expanded, colour codes turned into ANSI).
//
// Where the local screen differs from an ANSI terminal it does so on purpose: ESC[2J and FF also
// home the cursor and move every row into the scroll-back; a character in the last column wraps at
// once; ESC[s and ESC[u save and restore the position only; ESC[1J does nothing; a zero count
// (ESC[0A) moves nothing; a position off the screen is ignored, not clamped; a sixth parameter ends
// the sequence; SGR 7 exchanges the colours for good and drops the bright bit; other control
// characters are drawn as their PC glyphs.
//
// The visible rows are copied to the program's screen (tv::screen()) from row 1 on; below them
// lies the sysop's status area.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "door/scrollback.h"
#include "platform/screen.h"

namespace tv::door {

inline constexpr int kVirtualRows = 50;
inline constexpr int kVirtualCols = 80;

struct LocalScreen {
    Cell cells[kVirtualRows][kVirtualCols];
    int row = 0, col = 0;           // the cursor, from 0
    uint8_t attr = 0x07;
    int visibleRows = 25;           // rows of the program's screen given to the caller's copy
    int firstVisible = 0;           // virtual row shown on the first of them
    int savedRow = 0, savedCol = 0; // ESC[s
    bool displayOn = true;          // the local screen is drawn
    // The display-file editor's build (its preview): the screen is only as high as the visible
    // rows, and changing their number moves rows from its top into the scroll-back or back from
    // it; a row scrolled off is stored at once, without collapsing blank rows; BEL always sounds;
    // YNDEF is no code.
    bool editorBuild = false;

    // A hot-spot field passing through: after the marker, its hidden characters, its label.
    enum : uint8_t { kNoField, kFieldDigit, kFieldHidden, kFieldLabel } field = kNoField;
    int fieldHidden = 0;

    std::unique_ptr<TScrollBack> scrollBack;
    int blankRun = 0;               // blank rows scrolled off in a row, not all stored yet
    bool viewing = false;           // the sysop pages through the scroll-back
    int32_t viewPos = 0;            // index into the scroll-back rows followed by the 50 rows
};

struct CursorState {
    int row, col;
    uint8_t attr;
};

// Cursor home, attribute 07h, the display on and no hooks (code values, after-line, clear).
void InitDisplayEmulation();

// Interprets `text` (the parser starts plain for every call; a hot-spot field may span calls).
void InterpretDisplayText(std::string_view text);

// Copies the visible rows (or the scroll-back view) to the program's screen, when the display is
// on, and places the cursor.
void RedrawLocalScreen();
// Gives n rows of the program's screen to the caller's copy; leaves the scroll-back view. In the
// editor's build the screen's height changes with them.
void SetVisibleRows(int n);
// Moves all 50 rows into the scroll-back, trailing blank rows collapsed into one.
void ScrollAllToBack();
CursorState GetCursorState();
void SetCursorState(const CursorState& state);
uint8_t CurrentAttr();

// The sysop's scroll-back keys (BIOS key words): Up enters the view; in it Esc leaves, Home, Up,
// PgUp go back, End, Down, PgDn towards the live screen. True when the key was used.
bool ScrollBackKey(uint16_t key);

// A row leaving the top of the screen: blank rows (characters 0, blank or FFh only) are counted
// and only the first of a run is stored at once; the rest follow before the next row that is not
// blank, or when FlushBlankRows is asked to store them.
void PushScrolledRow(const Cell* row);
void FlushBlankRows(bool store);

// The display device's flush: `text` written to the door output is interpreted and the output
// buffer flushed, unless output has been stopped (then it is dropped).
void FlushDisplayDevice(std::string_view text);

}  // namespace tv::door
