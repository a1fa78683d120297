// The colour picker: a grid of all 128 combinations of 8 backgrounds and 16 foregrounds, a Blink
// toggle and a " TextColor " sample, in a framed window of 50 columns by 19 rows. The prompt
// editors insert the chosen attribute as a colour code; the display-file editor draws with it.
//
// Keys: the arrows move one cell, wrapping within the row or column; Home and End go to the first
// cell of the top and bottom rows (00h, 70h), PgUp and PgDn to their last cells (0Fh, 7Fh); Alt+B,
// B and b toggle blink; Enter and F10 accept; Esc and the right button give back the attribute
// the picker opened with. The mouse: pressing on the grid chooses the cell under the pointer and
// the cell follows it while the button is held; a second release on the same colour within 7
// ticks (about 0.4 s, on the program's clock) accepts it; a click on the Blink label toggles
// blink.
#pragma once

#include <cstdint>
#include <string>

#include "common/ticktimer.h"
#include "platform/kit/window.h"

namespace tv::toolui {

enum class ColorPickerKind : uint8_t {
    Prompt,  // the prompt file editor's: F1 shows the window's help topic
    Editor,  // the display-file and questionnaire editors': leaving discards waiting mouse events
};

class TColorPicker : public kit::CommandWindow {
public:
    explicit TColorPicker(ColorPickerKind kind = ColorPickerKind::Editor);

    // The window covers columns x to x + 49 and rows y to y + 18 (its frame included), with the
    // title in its top frame; it starts on `attr` (bit 7 the blink). kErrInit when it does not fit.
    int Init(int x, int y, uint8_t attr, const kit::ColorSet& colors, const std::string& title);
    // The modal loop: ccSelect when a colour was accepted, ccQuit when the picker was cancelled
    // (Attribute() is then the one it opened with).
    uint16_t Process() override;
    void Draw() override;
    void DrawContents() override;
    void Done() override;

    // The colour chosen so far, bit 7 the blink.
    uint8_t Attribute() const { return current_; }
    uint8_t Original() const { return original_; }
    bool Blinking() const { return blink_; }
    // The cursor cell: column 1..16 (foreground + 1), row 1..8 (background + 1).
    int CursorColumn() const { return col_; }
    int CursorRow() const { return row_; }

    // Screen places: the first column of the cells of foreground `fg`, the row of background
    // `bg`'s cells, and the Blink label.
    int CellColumn(int fg) const { return x_ + 3 * fg + 1; }
    int CellRow(int bg) const { return y_ + 2 * bg + 1; }
    int BlinkColumn() const { return x_ + 44; }
    int BlinkRow() const { return y_ + 18; }

private:
    // Commands of the picker's own keys.
    enum : uint8_t { kRightButton = 200, kAccept = 201, kBlinkAlt = 202, kBlinkUpper = 203, kBlinkLower = 204 };
    void MoveCursor(int col, int row);
    void PlaceBox();
    void DrawSample();
    void ToggleBlink();
    // A mouse command; true when it accepted the colour (a double click).
    bool Mouse(uint16_t cmd);
    bool OverGrid(int dx, int dy) const { return dx >= 1 && dx <= 48 && dy >= 0 && dy <= 16; }

    ColorPickerKind kind_;
    kit::KeyTable keys_;
    int x_ = 1, y_ = 1;
    int col_ = 1, row_ = 1;
    uint8_t original_ = 0, current_ = 0;
    bool blink_ = false;
    kit::Window box_;  // the cursor: a frame around the current cell
    TickTimerRec clickTimer_{};
    int clickAttr_ = -1;
    bool tracking_ = false;
};

// Opens a picker at x, y on `attr`; true with the chosen colour in `attr` when one was accepted.
bool ChooseColor(int x, int y, const std::string& title, uint8_t& attr, const kit::ColorSet& colors,
                 ColorPickerKind kind = ColorPickerKind::Editor);

}  // namespace tv::toolui
