// Pictures and the field and line editor.
//
// A picture gives a field its length and what each position takes: X any character, 9 (or 1) a
// digit, ! any character made upper case, A a letter, Y yes or no (Y or N), # a digit, a blank or a
// minus (numbers, shown right-aligned); every other character is a literal that stays in its
// place ("[999-99-9999]", "99999-9999", "[mm/yy]" once a date picture is turned into a mask).
//
// The editor edits a text of the picture's length in a window of `width` columns, scrolling
// sideways: insert and overwrite, the literal key, moves by character and word, deletes to the
// end, to the start and by word, clear, and restore the text it started with. Literal positions
// are skipped. Entered forwards the cursor starts at the beginning, backwards at the end of the
// text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/kit/cmdproc.h"

namespace tv::kit {

bool IsMaskChar(char p);
// True when `ch` may stand at a position of picture character `p`; `out` is what is stored.
bool PictureAccepts(char p, char ch, char& out);
// The position (from 0) of the first character the picture does not take, or -1. Blanks are
// taken everywhere (an unfilled position).
int PictureCheck(std::string_view picture, std::string_view text);
// The mask of a date or time picture: its letters become digit positions ("mm/dd/yy" gives
// "99/99/99"; names "nnn" any characters).
std::string DateMask(std::string_view picture);
// "Illegal character entered": what the check reports.
extern const char* const kIllegalCharacter;

class LineEditor {
public:
    void Init(std::string picture, int width, bool upper = false);
    // A picture of `maxLen` X's.
    void InitPlain(int maxLen, int width, bool upper = false);
    // Starts editing `text` (padded to the picture, literals put in place).
    void Load(std::string_view text, bool forward);
    // The whole buffer, and the buffer without trailing blanks.
    const std::string& Buffer() const { return buf_; }
    std::string Text() const;
    const std::string& Original() const { return original_; }
    bool Changed() const { return Text() != original_; }
    int MaxLen() const { return int(pic_.size()); }
    const std::string& Picture() const { return pic_; }

    // Carries out an editing command; false when it is not one (the caller's then). ccCtrlChar
    // reads the next key from `cp`.
    bool Handle(uint16_t cmd, CommandProcessor& cp);
    // Draws `width` columns of the buffer from the scroll position and puts the cursor there.
    void Draw(int row, int col, uint8_t attr);
    // A click on the line as drawn at row/col moves the cursor to the clicked place (and ends a
    // suggestion); false for a click elsewhere.
    bool ClickAt(const MouseEvent& m, int row, int col);
    int Cursor() const { return cursor_; }
    void SetCursor(int pos);
    int Scroll() const { return scroll_; }
    bool Insert() const { return insert_; }
    void SetInsert(bool on) { insert_ = on; }
    // The text shown is a suggestion: the first character typed replaces it, while a move or any
    // other command first keeps it for editing. Load ends it.
    void ReplaceOnType(bool on) { replaceOnType_ = on; }
    std::function<void()> onRedraw;

private:
    bool Editable(int pos) const { return pos >= 0 && pos < MaxLen() && IsMaskChar(pic_[size_t(pos)]); }
    int NextEditable(int pos, int dir) const;
    void Type(char ch);
    void DeleteAt(int pos);
    int TextEnd() const;
    std::string pic_, buf_, original_;
    int width_ = 1, cursor_ = 0, scroll_ = 0;
    bool insert_ = true, upper_ = false, replaceOnType_ = false;
};

// The stand-alone line editor: edits `text` (up to maxLen characters, shown `width` wide) at
// row/col with `attr`, from the cursor column `cursor` (1-based, kept between calls) until a
// command that is not an editing one; returns that command (list commands pass through to the
// program) and leaves the cursor column in `cursor`. `redraw` is called on every redraw.
uint16_t EditLine(std::string& text, int row, int col, int width, int maxLen, uint8_t attr, int& cursor,
                  const std::function<void(const std::string&)>& redraw = {}, const KeyTable& set = EditorCommands());

}  // namespace tv::kit
