// The output-stream tracker: follows the caller's own terminal (its cursor and, for a RIP caller,
// the RIP text window) through every byte sent to it, so that the hot-spot fields of display text
// can be sent to a RIP terminal as mouse fields. It takes the fields' markers, digits and hidden
// characters out of the stream: a caller only ever receives a field's label. RIP lines (begun by
// ^A, ^B or "!" in the first column) are followed for a RIP caller only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/records.h"

namespace tv::door {

// One recorded field, in the caller's text cells (from 1) of the RIP text window.
struct HotSpotField {
    uint8_t StartCol, EndCol, TopRow, BottomRow;
    PString<9> Text;    // what the field sends
    uint8_t Invert;     // 1: the terminal inverts the field while it is clicked
    uint8_t EndWithCr;  // 1: the text is followed by a carriage return
};
static_assert(sizeof(HotSpotField) == 16);

inline constexpr size_t kMaxHotSpots = 64;

struct StreamTracker {
    // The caller's cursor, from 1, within the text window.
    int col = 1, row = 1;
    // The RIP text window: size in cells, its first column and row (from 1), wrapping, cell size.
    int winCols = 80, winRows = 41, winLeft = 1, winTop = 1;
    bool wrap = true;
    int cellWidth = 8, cellHeight = 8;
    int savedCol = 1, savedRow = 1;

    // Parser: plain text, an escape sequence, a RIP line.
    enum : uint8_t { kPlain, kEscape, kSequence, kRipLine } state = kPlain;
    uint16_t params[5] = {};
    uint8_t paramDigits[5] = {};
    int paramIndex = 0;
    // Inside a RIP line: after a backslash, the command letter after a bar, its argument so far.
    bool ripEscape = false, ripBar = false;
    bool ripLineEnded = false;  // the line feed after a RIP line's CR is part of the command
    char ripCommand = 0;
    std::string ripArgs;

    // The field being read: its marker (0 = none), then the digit, the hidden characters, the label.
    uint8_t fieldMarker = 0;
    enum : uint8_t { kFieldDigit, kFieldHidden, kFieldLabel } fieldPart = kFieldDigit;
    int fieldHidden = 0;
    int fieldStart = 0;
    std::string fieldText;
    std::vector<HotSpotField> fields;  // at most kMaxHotSpots, the oldest dropped

    bool tFieldsEndWithCr = true;  // the session's rule for ^T fields
    // One shot: a RIP line has just ended, so the next line count of the door output skips.
    bool skipLineCount = false;
};

// Everything to its start: cursor home, the 80 x 41 window of 8 x 8 cells, no fields.
void ResetStreamTracker();
// The cursor to the window's first cell.
void HomeStreamTracker();
// Follows `bytes` and appends to `out` what the caller receives: the same bytes without the
// hot-spot fields' markers, digits and hidden characters. Returns the length appended.
size_t TrackOutputStream(std::string_view bytes, std::string& out);

// Two base-36 digits (0-9, A-Z) of a number from 0 to 1295 (clamped).
std::string MegaNumText(int value);
// The RIP mouse-field commands for the recorded fields (empty without fields).
std::string RipMouseFieldsText();
// Sends them to the caller (before a RIP caller's input).
void SendRipMouseFields();
// Forgets the fields; a RIP caller is told to clear its mouse fields (^A|1K).
void FlushHotSpots();

}  // namespace tv::door
