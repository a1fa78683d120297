/*
 * Runs the tools' two modal boxes and draws frame headers in two attributes. For a box, Init sizes
 * and places the window, Process draws it and loops on GetCommand until a key or a mouse release
 * decides, and Done closes it; ShowOkBox and AskYesNo go through that order for a caller. Both
 * boxes use DrawPushButton for the up and pressed looks of a button.
 */
#include "toolui/boxes.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/kit/cmdproc.h"

namespace tv::toolui {

using namespace tv::kit;

namespace {

// Draws one 10-column button: its label (first non-blank letter in the hot-key attribute) and,
// when up, its shadow; pressed, the label one column to the right and the shadow gone.
void DrawPushButton(const Window& w, int row, int col, const std::string& label, uint8_t blankAttr, uint8_t hotAttr,
                    uint8_t restAttr, bool pressed, uint8_t shadowAttr, uint8_t pressedAttr) {
    // Both looks cover the same cells, col to col + 10 and the row below from col + 1, so drawing
    // one fully replaces the other. This needs a label of 10 characters.
    int at = pressed ? col + 1 : col;
    if (pressed) w.WriteAt(row, col, " ", pressedAttr);
    bool hotDone = false;
    for (size_t i = 0; i < label.size(); ++i) {
        char c = label[i];
        uint8_t a = c == ' ' ? blankAttr : !hotDone ? hotAttr : restAttr;
        if (c != ' ') hotDone = true;
        w.WriteAt(row, at + int(i), std::string(1, c), a);
    }
    if (pressed) {
        w.FillAt(row + 1, col + 1, 10, ' ', pressedAttr);
    } else {
        w.WriteAt(row, col + 10, "\xDC", shadowAttr);
        w.FillAt(row + 1, col + 1, 10, 0xDF, shadowAttr);
    }
}

void Pause(int ms) {
    // Without the flush the state just drawn might not be seen before the sleep ends.
    screen().Flush();
    clock().SleepMs(ms);
}

// The first interior column, counted from 1: 80 columns and width 25 give 40 - 12 + 1 = 29, so the
// box spans 29 to 53.
int CentredLeft(int width) { return screen().Cols() / 2 - width / 2 + 1; }
int CentredTop() { return screen().Rows() / 2 - 2 + 1; }

}  // namespace

uint8_t& YesNoAnswer() {
    static uint8_t a = 0;
    return a;
}

// --- TOkBox ------------------------------------------------------------------------------------

TOkBox::TOkBox() : CommandWindow(DialogCommands(), &keys_) {
    // The base class is constructed before keys_ and gets only its address, so the keys are bound
    // here.
    keys_.Bind({kKeyEnter}, ccSelect);
    keys_.Bind({kKeyEsc}, ccQuit);
    keys_.Bind({kKeyMouseRight}, ccQuit);
    keys_.Bind({KeyAlt('K')}, ccUser0);
}

int TOkBox::Init(const std::string& title, int left, int top, int width, int height, const ColorSet& colors) {
    // The width comes first because the limit for left depends on it: on 80 columns the width is
    // at most 78 and left at most 80 - width, which leaves a column for the frame on either side.
    width = std::clamp(width, 12, screen().Cols() - 2);
    left = std::clamp(left, 2, screen().Cols() - width);
    int st = Window::Init(left, top, left + width - 1, top + height - 1, colors, wStandard | wDoubleFrame | wHideCursor);
    if (st != kErrNone) return st;
    if (!title.empty()) SetTitle(title);
    message_.clear();
    return kErrNone;
}

int TOkBox::InitMessage(const std::string& title, const std::string& message, const ColorSet& colors) {
    // 9 and 10 characters both give 12, 20 give 22; 100 would give 102 and are held to 78 on an
    // 80-column screen.
    int width = message.size() < 10 ? 12 : int(message.size()) + 2;
    width = std::min(width, screen().Cols() - 2);
    int st = Init(title, CentredLeft(width), CentredTop(), width, 4, colors);
    // Set after Init, which clears message_. The text starts in column 2, so Width() - 2 leaves a
    // blank column on either side.
    if (st == kErrNone) message_ = message.substr(0, size_t(Width() - 2));
    return st;
}

void TOkBox::DrawButton(bool pressed) {
    // The shadow is black on the window's own background and the pressed blank has equal
    // foreground and background: text 17h gives 10h and 11h.
    uint8_t bg = uint8_t(Attr(&ColorSet::Text) & 0x70);
    DrawPushButton(*this, ButtonRow(), ButtonCol(), "    OK    ", ColorMono(0x33, 0x70), ColorMono(0x3F, 0x7F),
                   ColorMono(0x3E, 0x78), pressed, ColorMono(bg, 0x00), ColorMono(uint8_t(bg | (bg >> 4)), 0x00));
}

uint16_t TOkBox::Process() {
    if (!ready_) return ccError;
    Draw();
    if (!message_.empty()) WriteAt(2, 2, message_, Attr(&ColorSet::Text));
    DrawButton(false);
    ShowMouse();
    bool tracking = false;
    for (;;) {
        uint16_t c = GetCommand();
        bool press = c == ccSelect || c == ccQuit || c == ccAbort || IsUserCommand(c) ||
                     (c == ccChar && (cp_.LastChar() == 'O' || cp_.LastChar() == 'o'));
        if (press) {
            DrawButton(true);
            Pause(50);
            DrawButton(false);
            Pause(50);
            break;
        }
        const MouseEvent& m = cp_.LastMouse();
        // Mouse positions are screen cells, and interior column n is X1() + n - 1. The range takes
        // in the ten label cells, the shadow's column and one more.
        bool onButton = m.row == Y1() + ButtonRow() - 1 && m.col >= X1() + ButtonCol() - 1 && m.col <= X1() + ButtonCol() + 10;
        // The press may land anywhere in the box; the place of the release decides.
        if (c == ccMouseSel && Contains(m.col, m.row)) tracking = true;
        if (!tracking) continue;
        if (c == ccMouseSel || c == ccMouseHold) DrawButton(onButton);
        if (c == ccMouseRelease) {
            tracking = false;
            DrawButton(false);
            if (onButton) break;
        }
    }
    HideMouse();
    return lastCmd_;
}

void TOkBox::Done() { Window::Done(); }

bool ShowOkBox(const std::string& title, const std::string& message, const ColorSet& colors) {
    TOkBox box;
    if (box.InitMessage(title, message, colors) != kErrNone) return false;
    // The command that ended the box is dropped, so Enter and Esc look the same to the caller.
    box.Process();
    box.Done();
    return true;
}

// --- TYesNoBox ---------------------------------------------------------------------------------

TYesNoBox::TYesNoBox() : CommandWindow(DialogCommands(), &keys_) {
    keys_.Bind({kKeyTab}, ccTab);
    keys_.Bind({kKeyEnter}, ccSelect);
    keys_.Bind({kKeyEsc}, ccQuit);
    keys_.Bind({kKeyMouseRight}, ccQuit);
    keys_.Bind({KeyAlt('Y')}, ccUser0);
    keys_.Bind({KeyAlt('N')}, ccUser0 + 1);
}

int TYesNoBox::Init(const std::string& title, const std::string& message, const ColorSet& colors, bool yes) {
    // 25 is the least width that holds both buttons' mouse ranges: YesCol() is then 1 and the No
    // range ends at column 25.
    int width = std::clamp(int(message.size()) + 2, 25, screen().Cols() - 2);
    int st = Window::Init(CentredLeft(width), CentredTop(), CentredLeft(width) + width - 1, CentredTop() + 3, colors,
                          wStandard | wDoubleFrame | wHideCursor);
    if (st != kErrNone) return st;
    if (!title.empty()) SetTitle(title);
    message_ = message.substr(0, size_t(Width() - 2));
    focusYes_ = answer_ = yes;
    // Init puts the delay back to 50, so SetPressDelay has to be called after it.
    pressDelay_ = 50;
    HiddenCursor();
    return kErrNone;
}

void TYesNoBox::DrawButtons(int flags) {
    uint8_t shadow = ColorMono(0x10, 0x00), pressedBlank = ColorMono(0x11, 0x00);
    auto one = [&](bool isYes, bool pressed) {
        // In colour the focus shows only in the letters after the hot one, 3Eh against 30h.
        bool focus = focusYes_ == isYes;
        DrawPushButton(*this, ButtonRow(), isYes ? YesCol() : NoCol(), isYes ? "    Yes   " : "    No    ", ColorMono(0x33, 0x70),
                       ColorMono(0x3F, 0x7F), focus ? ColorMono(0x3E, 0x7F) : ColorMono(0x30, 0x70), pressed, shadow,
                       pressedBlank);
    };
    // A button with neither bit stays as it is on the screen; with both set, pressed wins.
    if (flags & (kYesUp | kYesPressed)) one(true, flags & kYesPressed);
    if (flags & (kNoUp | kNoPressed)) one(false, flags & kNoPressed);
}

uint16_t TYesNoBox::Process() {
    if (!ready_) return ccError;
    Draw();
    WriteAt(2, 2, message_, Attr(&ColorSet::Text));
    DrawButtons(kYesUp | kNoUp);
    ShowMouse();
    bool tracking = false, decided = false, byKey = false;
    while (!decided) {
        uint16_t c = GetCommand();
        const MouseEvent& m = cp_.LastMouse();
        int row = Y1() + ButtonRow() - 1;
        // In interior columns Yes ends at Width() / 2 and No starts at Width() / 2 + 2, so the
        // ranges cannot overlap: at width 25 they are 1-12 and 14-25.
        bool onYes = m.row == row && m.col >= X1() + YesCol() - 1 && m.col <= X1() + Width() / 2 - 1;
        bool onNo = m.row == row && m.col >= X1() + NoCol() - 1 && m.col <= X1() + Width() / 2 + 12;
        switch (c) {
        case ccChar: {
            uint8_t ch = cp_.LastChar();
            if (ch == 'Y' || ch == 'y') answer_ = true, decided = byKey = true;
            if (ch == 'N' || ch == 'n') answer_ = false, decided = byKey = true;
            break;
        }
        case ccSelect: answer_ = focusYes_, decided = byKey = true; break;
        case ccQuit: case ccAbort: case ccUser0 + 1: answer_ = false, decided = byKey = true; break;
        case ccUser0: answer_ = true, decided = byKey = true; break;
        case ccTab:
            focusYes_ = !focusYes_;
            DrawButtons(kYesUp | kNoUp);
            break;
        case ccMouseSel:
        case ccMouseHold:
            if (c == ccMouseSel) tracking = true;
            if (tracking) DrawButtons((onYes ? kYesPressed : kYesUp) | (onNo ? kNoPressed : kNoUp));
            break;
        case ccMouseRelease:
            // A release whose press this box did not see is ignored, for instance that of a click
            // begun before it opened.
            if (!tracking) break;
            tracking = false;
            DrawButtons(kYesUp | kNoUp);
            // On No, onYes is false, so the answer is No wherever the press was. Off both buttons
            // the box stays open.
            if (onYes || onNo) answer_ = onYes, decided = true;
            break;
        }
    }
    // A key has shown no press yet, so it is played here for two delays, 100 ms by default; the
    // mouse has already drawn its own.
    if (byKey) {
        DrawButtons(answer_ ? kYesPressed : kNoPressed);
        Pause(pressDelay_);
        DrawButtons(answer_ ? kYesUp : kNoUp);
        Pause(pressDelay_);
    }
    YesNoAnswer() = answer_ ? 1 : 0;
    HideMouse();
    return lastCmd_;
}

void TYesNoBox::Done() {
    Window::Done();
    // Drops mouse events still queued, so a leftover click does not reach the next window.
    FlushMouseEvents();
}

int AskYesNo(const std::string& title, const std::string& message, const ColorSet& colors, bool defaultYes) {
    TYesNoBox box;
    // A box that cannot be made reads as No and leaves YesNoAnswer() as it was.
    if (box.Init(title, message, colors, defaultYes) != kErrNone) return 0;
    HiddenCursor();
    box.Process();
    NormalCursor();
    box.Done();
    return box.Answer() ? 1 : 0;
}

// --- TColorHeader ------------------------------------------------------------------------------

HeaderColors HighlightHeader() { return MonoDisplay() ? HeaderColors{0x70, 0x7F} : HeaderColors{0x3E, 0x3F}; }
HeaderColors NormalHeader() { return MonoDisplay() ? HeaderColors{0x07, 0x07} : HeaderColors{0x17, 0x17}; }

void TColorHeader::Draw(const Window& w) const {
    if (!enabled_) return;
    int col = 0, row = 0;
    Position(w, col, row);
    if (col < 1 || row < 1) return;
    bool high = false;
    for (char c : text_) {
        // The switch character takes no cell, as col does not move. Text without one is drawn
        // wholly in the text attribute.
        if (c == 1) {
            high = !high;
            continue;
        }
        FastWrite(std::string(1, c), row, col++, high ? colors_.highlight : colors_.text);
    }
}

int AddColorHeader(Window& w, const std::string& text, HeaderEdge edge, int dx, int dy, HeaderColors colors) {
    return w.AddHeader(std::make_unique<TColorHeader>(text, edge, dx, dy, colors));
}

void SetHeaderColor(Window& w, int n, HeaderColors colors) {
    auto* h = dynamic_cast<TColorHeader*>(w.Header(n));
    // The cast gives null for another kind of header and also for a null pointer, so both end in
    // the error.
    if (!h) {
        w.Error(kErrHeaderKind);
        return;
    }
    h->SetColors(colors);
    // Before the window is drawn the colours are only stored.
    if (w.Drawn()) h->Draw(w);
}

}  // namespace tv::toolui
