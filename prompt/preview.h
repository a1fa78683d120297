// The live preview of the prompt editor: the prompt on the edit line shown on one screen row
// roughly as a caller would see it. Colour codes become ANSI colour sequences, @-codes become
// sample values of their kind, and the result goes through the local ANSI emulator (AnsiWrite)
// into the preview row, cut to the 76 characters that fit.
//
// An "@" begins a code only when the text up to the next "@" is a colour code ("@1E@", upper-case
// hexadecimal digits) or a name of DisplayCodeTable; otherwise the "@" is an ordinary character
// and the scan goes on behind it, so a code may begin at the closing "@" of something else.
// "@NODE" with three more characters (none an "@") and an "@" is a node status code ("Waiting for
// Call").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tv::prompt {

// What ParseAtCode found at an "@".
constexpr int kColorCodeKind = -1;
struct AtCode {
    bool found = false;
    int kind = 0;       // kColorCodeKind, or the number of the code in DisplayCodeTable
    uint8_t attr = 0;   // the attribute of a colour code
    size_t next = 0;    // the position after the closing "@"
};
AtCode ParseAtCode(std::string_view text, size_t pos);

// The sample value that code `code` of DisplayCodeTable shows (today's date and time where the
// code is a date or time); empty for the codes that show nothing.
std::string PreviewSampleValue(int code);

class PromptPreview {
public:
    // The colour of a prompt without colour codes of its own: the first colour code of prompt 1
    // of the kind being edited, else 14 (yellow on black).
    uint8_t defaultColor = 14;

    // The SGR sequence from the colour last sent to `attr` (ColorToAnsi's rule); `attr` becomes
    // the colour last sent.
    std::string ColorCodeSgr(uint8_t attr);

    // What the preview of `text` writes to the emulator: a reset, the cursor home, the default
    // colour, then the text with its codes replaced, cut to 76 visible characters. `bell` tells
    // whether the text rings the bell.
    std::string Output(std::string_view text, bool* bell = nullptr);

    // Draws the preview of `text` on screen row H - 4, columns 2 to 78, keeping the clip window,
    // the cursor and the mouse pointer as they were.
    void Render(std::string_view text);

    // The edit line's redraw hook: when the line differs from the one rendered last, its trailing
    // characters of codes up to 32 go, its tilde code is undone (its caret code is not: "^[" on
    // the line previews as those two characters) and the result is rendered.
    void LineChanged(std::string_view line);
    // Forgets the line rendered last, so that the next hook call renders (a new editor screen).
    void Forget() {
        last_.clear();
        rendered_ = false;
    }
    const std::string& LastLine() const { return last_; }

private:
    uint8_t sent_ = 0x07;  // the colour the emulator is in
    std::string last_;
    bool rendered_ = false;
};

// The program's preview.
PromptPreview& preview();
// The program's preview of `text`.
void RenderPromptPreview(std::string_view text);

// The colour in force at position `pos` of a prompt: the attribute of the last colour code that
// ends before it, or `otherwise`.
uint8_t ColorAt(std::string_view text, size_t pos, uint8_t otherwise);
// The attribute of the first colour code of a prompt, or `otherwise`.
uint8_t FirstColor(std::string_view text, uint8_t otherwise);

}  // namespace tv::prompt
