// The local ANSI emulator of the sysop tools: the previews turn display text into ANSI and this
// draws it into the kit's clip window (kit::crt()) roughly as a caller's terminal would.
//
// Plain characters are written at the cursor in the clip window's attribute; writing in the
// window's last column does not wrap. CR goes to the first column, BS one column back, LF a row
// down (a row scrolled in at the bottom is black), FF clears the window, BEL sounds a 220 Hz tone.
// Sequences ESC [ params final, with up to five parameters of up to five digits ("=" and "?" are
// ignored):
//   A B C D   cursor up, down, right, left by p1 (0 counts as 1)
//   H f       cursor to row p1, column p2
//   J         0 clear to the end of the window, 1 from its top left to the cursor, 2 (and a
//             missing parameter) the clear-screen hook, which also homes the cursor
//   K         0 clear to the end of the line, 1 from its start to the cursor, 2 (and missing) the
//             whole line
//   m         colours: 0 reset to 07h, 1 or 4 bold, 5 or 6 blink, 7 reverse, 27 reverse off,
//             8 attribute 00h, 30-37 and 40-47 the colours; a missing parameter counts as 1, so
//             ESC[m makes the text bold
//   n         6: the cursor position in the window, "ESC[row;colR", to the output procedure
//   s u       save and restore the cursor position
//   h l       mode changes, ignored
// Every cursor position is kept inside the window, however large a parameter. A sequence the
// emulator cannot use (ESC without "[", two semicolons in a row, a sixth parameter, an unknown
// final character) is written out as the characters it came as, ESC as its glyph.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tv::toolui {

class AnsiEmulator {
public:
    AnsiEmulator() { Reset(); }
    // The normal state, no flags, the default hooks, no output procedure.
    void Reset();
    // Forgets a sequence begun and not finished (its characters are not written out).
    void DropSequence();
    void Write(std::string_view text);
    void Put(uint8_t c);

    // Clears the window (the default: the clip window's ClrScr, which homes the cursor).
    std::function<void()> clearScreen;
    // The bell (the default: 220 Hz for 200 ms).
    std::function<void()> bell;
    // Receives the answer to a cursor-position request character by character until it sets
    // `stop`; none by default.
    std::function<void(char c, bool& stop)> output;

    bool Bold() const { return bold_; }
    bool Blink() const { return blink_; }
    bool Reverse() const { return reverse_; }

private:
    enum class State : uint8_t { Normal, Escape, Bracket, AfterSemicolon, Number };
    static constexpr int kMaxParams = 5;
    static constexpr size_t kMaxDigits = 5;
    static constexpr size_t kMaxStored = 255;

    void PutNormal(uint8_t c);
    void PutGlyph(uint8_t c);
    void WriteOut();
    void Execute(uint8_t final);
    int Param(int n, bool& missing) const;
    void Sgr();
    void SetAttr();
    void Clear(int fromRow, int fromCol, int toRow, int toCol);
    void MoveTo(int col, int row);

    State state_ = State::Normal;
    std::string params_[kMaxParams];
    int count_ = 1;
    std::string stored_;
    bool bold_ = false, blink_ = false, reverse_ = false;
    int savedCol_ = 1, savedRow_ = 1;
    uint8_t base_ = 0x07;  // the colours before reverse, bold and blink apply
    int effective_ = -1;   // the attribute last set, -1 before the first colour command
};

// The program's emulator.
AnsiEmulator& ansi();
// Resets the program's emulator (at program start).
void InitAnsi();
// Feeds every character of `text` to the program's emulator.
void AnsiWrite(std::string_view text);
// The emulator's DropSequence: a text that ended inside a sequence leaves nothing for the next.
void AnsiDropSequence();

}  // namespace tv::toolui
