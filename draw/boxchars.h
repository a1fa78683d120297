// The box characters of the display-file editor: the junction table that line drawing picks its
// characters from, the four box types, and the quick-key sets that put nine sets of characters on
// the numeric keypad.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "draw/drawline.h"

namespace tv::draw {

// Connection bits of a box character.
enum : uint8_t {
    kConnLeft = 1,
    kConnRight = 2,
    kConnUp = 4,
    kConnDown = 8,
    kConnDoubleH = 16,  // the horizontal lines are double
    kConnDoubleV = 32,  // the vertical lines are double
};

// The box character of every connection set (index = the bits above).
extern const std::array<uint8_t, 64> BoxJunctionChars;

// The names of box types 0..3: single lines, double horizontal, double vertical, double lines.
extern const std::array<std::string_view, 4> kBoxTypeNames;
// The double bit a move adds under a box type: 16 for a horizontal move with type 1 or 3, 32 for a
// vertical one with type 2 or 3, else 0.
uint8_t DoubleBit(int boxType, bool horizontal);

// Cell classes of Connections: characters whose line runs out of the cell to that side.
bool HasLineRight(uint8_t ch);   // C0h-D8h, DAh
bool HasLineLeft(uint8_t ch);    // B4h-B9h, BBh-BFh, C1h, C2h, C4h, C5h, CAh, CBh, CDh-D2h, D7h-D9h
bool HasLineDown(uint8_t ch);
bool HasLineUp(uint8_t ch);
bool HasDoubleH(uint8_t ch);
bool HasDoubleV(uint8_t ch);

// `flags` plus the connections the neighbours of cell (line, col) offer: 1 when the cell to the
// left has a line to the right, 2 when the one to the right has a line to the left, 4 and 8 for the
// cells above and below, 16 when a horizontal neighbour has double horizontal lines, 32 when a
// vertical one has double vertical lines. Cells past a line's end, and lines past the document's
// end, count as absent.
uint8_t Connections(const TDrawDocument& doc, int line, int col, uint8_t flags);

// The quick-key sets: for set 1..9, the characters of the keypad keys by scan code 47h..52h
// (7 8 9 grey-minus, 4 5 6 grey-plus, 1 2 3, 0). The 0 key is a blank in every set.
inline constexpr int kQuickKeySets = 9;
inline constexpr int kQuickKeys = 12;
extern const std::array<std::array<uint8_t, kQuickKeys>, kQuickKeySets> QuickKeySets;
inline constexpr uint8_t kFirstPadScan = 0x47, kLastPadScan = 0x51;
// The character keypad key `scan` (47h..52h) types in set 1..9; 0 for another scan code.
uint8_t QuickKeyChar(int set, uint8_t scan);
// The scan code of the keypad key that types `ch` in set 1 ("7" is 47h, "-" 4Ah, "+" 4Eh), or 0:
// how a digit typed where the terminal cannot tell the keypad from the top row is taken while the
// NumLock stand-in is on.
uint8_t PadScanOfChar(uint8_t ch);

}  // namespace tv::draw
