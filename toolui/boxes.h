// The message and confirm boxes of the sysop tools and the colour header.
//
// ShowOkBox shows a message with one shadowed OK button (" Status ", " Error ", " Warning "
// boxes) and waits for it to be pressed; AskYesNo asks a question with Yes and No buttons. Both
// are command windows of the kit with their own key tables. A box is never wider than the screen:
// a longer message is cut.
//
// TColorHeader is a frame header with its own pair of attributes; the character 1 in its text
// switches between them, so a key name can stand out ("\x01   F2\x01 Save").
#pragma once

#include <cstdint>
#include <string>

#include "platform/kit/window.h"

namespace tv::toolui {

using kit::ColorSet;

// The OK box. Keys: Enter, Esc, the right button, O and Alt+K press the button.
class TOkBox : public kit::CommandWindow {
public:
    TOkBox();
    // A box of the given interior place and size (the width at least 12); no message line.
    int Init(const std::string& title, int left, int top, int width, int height, const ColorSet& colors);
    // A box for one message: as wide as the message + 2 (12 for a message under 10 characters),
    // 4 rows, centred on the screen.
    int InitMessage(const std::string& title, const std::string& message, const ColorSet& colors);
    uint16_t Process() override;
    void Done() override;
    // Button column and row within the interior.
    int ButtonCol() const { return Width() / 2 - 4; }
    int ButtonRow() const { return 3; }

private:
    void DrawButton(bool pressed);
    kit::KeyTable keys_;
    std::string message_;
};

// The Yes/No box. Keys: Y and N answer, Tab moves the focus, Enter takes the focused button, Esc
// and the right button and Alt+N answer No, Alt+Y Yes.
class TYesNoBox : public kit::CommandWindow {
public:
    TYesNoBox();
    // As wide as the message + 2, at least 25; 4 rows, centred. `yes`: the default answer.
    int Init(const std::string& title, const std::string& message, const ColorSet& colors, bool yes);
    uint16_t Process() override;
    void Done() override;
    void SetPressDelay(int ms) { pressDelay_ = ms; }
    bool Answer() const { return answer_; }
    int YesCol() const { return Width() / 2 - 11; }
    int NoCol() const { return Width() / 2 + 2; }
    int ButtonRow() const { return 3; }

    // Flag bits of a button draw.
    enum : int { kYesUp = 2, kYesPressed = 4, kNoUp = 8, kNoPressed = 16 };
    void DrawButtons(int flags);

private:
    kit::KeyTable keys_;
    std::string message_;
    bool focusYes_ = false;
    bool answer_ = false;
    int pressDelay_ = 50;
};

// The answer of the last Yes/No box (1 Yes, 0 No), kept for the whole program.
uint8_t& YesNoAnswer();

// True when the box could be made (then it was shown until its button was pressed).
bool ShowOkBox(const std::string& title, const std::string& message, const ColorSet& colors);
// 1 for Yes, 0 for No (also when the box cannot be made).
int AskYesNo(const std::string& title, const std::string& message, const ColorSet& colors, bool defaultYes);

// A pair of header attributes: the text's and the highlight's.
struct HeaderColors {
    uint8_t text = 0x17;
    uint8_t highlight = 0x17;
};
// The tools' pairs for the display in use: the highlight 3Eh/3Fh (mono 70h/7Fh), the normal
// 17h/17h (07h/07h).
HeaderColors HighlightHeader();
HeaderColors NormalHeader();

class TColorHeader : public kit::FrameHeader {
public:
    TColorHeader(std::string text, kit::HeaderEdge edge, int dx, int dy, HeaderColors colors)
        : FrameHeader(std::move(text), edge, dx, dy), colors_(colors) {}
    void Draw(const kit::Window& w) const override;
    void SetColors(HeaderColors c) { colors_ = c; }
    HeaderColors Colors() const { return colors_; }

private:
    HeaderColors colors_;
};

// Adds a colour header to the window's frame; returns its index.
int AddColorHeader(kit::Window& w, const std::string& text, kit::HeaderEdge edge, int dx, int dy, HeaderColors colors);
// Gives header n new colours and redraws it; a header that is not a colour header makes the
// window report error 18106.
void SetHeaderColor(kit::Window& w, int n, HeaderColors colors);

}  // namespace tv::toolui
