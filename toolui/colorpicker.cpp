/*
 * Runs a modal colour grid in which the cursor cell and the blink flag together form one attribute
 * byte. Init splits the starting attribute into these parts, Process turns keys and mouse events
 * into cursor moves and blink toggles, and DrawSample joins the parts again in current_. The
 * cursor is a small framed window of its own, erased and opened anew at each move. Init must
 * succeed before Process, and Done closes both windows.
 */
#include "toolui/colorpicker.h"

#include "platform/kit/cmdproc.h"
#include "platform/kit/fastwrite.h"

namespace tv::toolui {

namespace {
// Sixteen cells of three columns plus two of frame make 50.
constexpr int kWidth = 50, kHeight = 19;
constexpr int32_t kDoubleClickTicks = 7;
constexpr uint8_t kDiamond = 4;
}  // namespace

// keys_ is not yet constructed when its address goes to the base class, so the bindings wait for
// the body.
TColorPicker::TColorPicker(ColorPickerKind kind) : CommandWindow(kit::DialogCommands(), &keys_), kind_(kind) {
    using namespace kit;
    keys_.Bind({kKeyUp}, ccUp);
    keys_.Bind({kKeyDown}, ccDown);
    keys_.Bind({kKeyLeft}, ccLeft);
    keys_.Bind({kKeyRight}, ccRight);
    keys_.Bind({kKeyEsc}, ccQuit);
    keys_.Bind({kKeyMouseRight}, kRightButton);
    if (kind == ColorPickerKind::Prompt) keys_.Bind({KeyF(1)}, ccHelp);
    keys_.Bind({KeyF(10)}, kAccept);
    keys_.Bind({kKeyEnter}, kAccept);
    keys_.Bind({KeyAlt('B')}, kBlinkAlt);
    keys_.Bind({uint16_t('B')}, kBlinkUpper);
    keys_.Bind({uint16_t('b')}, kBlinkLower);
    keys_.Bind({kKeyHome}, ccHome);
    keys_.Bind({kKeyEnd}, ccEnd);
    keys_.Bind({kKeyPgUp}, ccPageUp);
    keys_.Bind({kKeyPgDn}, ccPageDn);
}

int TColorPicker::Init(int x, int y, uint8_t attr, const kit::ColorSet& colors, const std::string& title) {
    box_.Done();
    // Takes the inner area; the frame adds one cell on each side, giving x to x + 49 and y to y +
    // 18.
    int st = Window::Init(x + 1, y + 1, x + kWidth - 2, y + kHeight - 2, colors, kit::wFramed | kit::wClear);
    if (st != kit::kErrNone) return st;
    x_ = x;
    y_ = y;
    SetTitle(title);
    original_ = attr;
    // For 9Eh blink is on and current_ becomes 1Eh, which puts the cursor at column 15, row 2. Bit
    // 7 returns to current_ with the first DrawSample.
    blink_ = attr & 0x80;
    current_ = attr & 0x7F;
    col_ = (current_ & 0x0F) + 1;
    row_ = (current_ >> 4) + 1;
    return kit::kErrNone;
}

void TColorPicker::Draw() {
    box_.Erase();  // the cells under the cursor first, so that they are saved with the window
    Window::Draw();
}

void TColorPicker::DrawContents() {
    for (int b = 0; b < 8; ++b)
        for (int f = 0; f < 16; ++f) {
            const char cell[] = {' ', char(kDiamond), ' '};
            kit::FastWrite(std::string_view(cell, 3), CellRow(b), CellColumn(f), uint8_t(16 * b + f));
        }
    kit::FastWrite("B", BlinkRow(), BlinkColumn(), 30);
    kit::FastWrite("link", BlinkRow(), BlinkColumn() + 1, 19);
    DrawSample();
    PlaceBox();
}

// Merges blink_ into current_ as well as drawing, so it must run after each change of either.
void TColorPicker::DrawSample() {
    current_ = blink_ ? current_ | 0x80 : current_ & 0x7F;
    kit::FastWrite(" TextColor ", y_ + kHeight - 1, x_ + 1, current_);
}

// Erasing first puts back the cells and frame parts under the old cursor, before the box is opened
// at its new place.
void TColorPicker::PlaceBox() {
    box_.Erase();
    if (box_.Init(CellColumn(col_ - 1), CellRow(row_ - 1), CellColumn(col_ - 1) + 2, CellRow(row_ - 1), colors_,
                  kit::wFramed) == kit::kErrNone)
        box_.Draw();
}

void TColorPicker::MoveCursor(int col, int row) {
    col_ = col;
    row_ = row;
    // Column 15, row 2 gives 16 * 1 + 14 = 1Eh, without blink; DrawSample below adds bit 7 again.
    current_ = uint8_t(16 * (row - 1) + (col - 1));
    PlaceBox();
    DrawSample();
}

void TColorPicker::ToggleBlink() {
    blink_ = !blink_;
    DrawSample();
}

bool TColorPicker::Mouse(uint16_t cmd) {
    const MouseEvent& m = Processor().LastMouse();
    int dx = m.col - x_, dy = m.row - y_;
    if (cmd == kit::ccMouseSel) {
        if (dy == kHeight - 1 && dx >= 44 && dx <= 48) {
            ToggleBlink();
            return false;
        }
        // A press off the grid clears tracking, so dragging in from outside moves nothing.
        tracking_ = OverGrid(dx, dy);
    }
    if (!tracking_) return false;
    if (cmd == kit::ccMouseRelease) {
        tracking_ = false;
        // The first release only records its colour and starts the timer; a second one accepts if
        // the colour is the same and the timer still runs.
        if (!TimerExpired(clickTimer_) && current_ == clickAttr_) return true;
        StartTimer(clickTimer_, kDoubleClickTicks);
        clickAttr_ = current_;
        return false;
    }
    if (!OverGrid(dx, dy)) return false;
    // Offsets 1 to 3 give column 1 and 46 to 48 give 16. For the rows, offset 3 is row 2 and
    // offset 5 is row 3; offset 4 between them stays on row 2 if the cursor is there and otherwise
    // gives row 3. The limit of 8 catches offset 16.
    int col = (dx + 2) / 3;
    // between two rows of cells the current row holds
    int row = dy % 2 == 0 && dy == 2 * row_ ? row_ : std::min(8, (dy + 2) / 2);
    if (col != col_ || row != row_) MoveCursor(col, row);
    return false;
}

uint16_t TColorPicker::Process() {
    if (!ready_) return lastCmd_ = kit::ccError;
    // Derived again from current_, as Attribute() is what a repeated run starts from; the mask 70h
    // keeps the blink bit out of the row.
    col_ = (current_ & 0x0F) + 1;
    row_ = ((current_ & 0x70) >> 4) + 1;
    // No attribute equals -1, so the first release of a run cannot count as a double click.
    clickAttr_ = -1;
    tracking_ = false;
    Draw();
    kit::ShowMouse();
    uint16_t result = kit::ccQuit;
    for (bool done = false; !done;) {
        uint16_t c = GetCommand();
        switch (c) {
        case kit::ccLeft: MoveCursor(col_ == 1 ? 16 : col_ - 1, row_); break;
        case kit::ccRight: MoveCursor(col_ == 16 ? 1 : col_ + 1, row_); break;
        case kit::ccUp: MoveCursor(col_, row_ == 1 ? 8 : row_ - 1); break;
        case kit::ccDown: MoveCursor(col_, row_ == 8 ? 1 : row_ + 1); break;
        case kit::ccHome: MoveCursor(1, 1); break;
        case kit::ccEnd: MoveCursor(1, 8); break;
        case kit::ccPageUp: MoveCursor(16, 1); break;
        case kit::ccPageDn: MoveCursor(16, 8); break;
        case kBlinkAlt: case kBlinkUpper: case kBlinkLower: ToggleBlink(); break;
        case kAccept:
            result = kit::ccSelect;
            done = true;
            break;
        case kit::ccQuit: case kit::ccAbort: case kRightButton:
            // Both are restored, so that Attribute() and Blinking() agree after a cancel.
            current_ = original_;
            blink_ = original_ & 0x80;
            result = kit::ccQuit;
            done = true;
            break;
        case kit::ccMouseSel: case kit::ccMouseHold: case kit::ccMouseRelease:
            if (Mouse(c)) {
                result = kit::ccSelect;
                done = true;
            }
            break;
        }
    }
    kit::HideMouse();
    return lastCmd_ = result;
}

void TColorPicker::Done() {
    // The cursor box lies on top of the window, so it is closed first.
    box_.Done();
    Window::Done();
    if (kind_ == ColorPickerKind::Editor) kit::FlushMouseEvents();
}

// attr changes only on acceptance; a failed Init or a cancel leaves it as it was. Reading it after
// Done works because Done does not touch current_.
bool ChooseColor(int x, int y, const std::string& title, uint8_t& attr, const kit::ColorSet& colors, ColorPickerKind kind) {
    TColorPicker picker(kind);
    if (picker.Init(x, y, attr, colors, title) != kit::kErrNone) return false;
    bool chosen = picker.Process() == kit::ccSelect;
    picker.Done();
    if (chosen) attr = picker.Attribute();
    return chosen;
}

}  // namespace tv::toolui
