// The prompt entry field: display text (colour codes and @-codes) edited in an entry screen of
// the kit. Its editor, EditPromptLine, is the kit's field editor with three additions: F5 (or
// command 205) inserts a colour code chosen in the colour picker, F6 (206) an @-code chosen in the
// @-code picker, and every redraw of the line refreshes a one-row live preview of the prompt
// (RenderPromptPreview) in an area the owning screen gives.
//
// A code chosen in a picker that the screen opens from outside the field (a click on its F5 Color
// or F6 Codes header) is given to the field with SetPending and is inserted where the cursor
// stood when the field was left, as soon as the field is edited again.
//
// Texts are inserted with InsertAtCursor: line and text lose the characters 0 to 32 at both
// ends, and nothing is inserted when they would not fit together.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/kit/entry.h"

namespace tv::toolui {

// The live preview's place on the screen: the row `top` from column `left` (the text stops before
// column `right`); `bottom` closes the clip window. An empty area (right <= left) shows none.
struct PromptPreviewArea {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left; }
};

// Commands of the pickers inside the field (F5, F6).
inline constexpr uint8_t kCmdPickColor = 205;
inline constexpr uint8_t kCmdPickCode = 206;

class TPromptField : public kit::EntryField {
public:
    // The four procedure slots, filled by the constructor; a program may replace them. Validate
    // checks a text the picture allows (a message when it is wrong), convert stores a text as the
    // value, draw draws the field, edit edits it (EditPromptLine). An empty slot stops the
    // program: it is a program error.
    using ValidateFn = std::function<bool(TPromptField& f, const std::string& text, std::string& message)>;
    using ConvertFn = std::function<void(TPromptField& f, const std::string& text)>;
    using DrawFn = std::function<void(TPromptField& f, kit::EntryScreen& s, bool current)>;
    using EditFn = std::function<uint16_t(TPromptField& f, kit::EntryScreen& s, bool forward)>;

    // A field of `width` columns at interior row/col editing *value; the text's maximum length is
    // the picture's, and without a picture `maxLen` (the width when 0) "X"s, any character.
    TPromptField(std::string label, int labelRow, int labelCol, int row, int col, int width, std::string* value,
                 std::string picture = {}, int maxLen = 0, int help = 0, const PromptPreviewArea* preview = nullptr);

    ValidateFn validate;
    ConvertFn convert;
    DrawFn draw;
    EditFn edit;

    std::string Display() override { return *value_; }
    bool Accept(const std::string& text, std::string& message) override;
    void Draw(kit::EntryScreen& s, bool current) override;
    uint16_t Edit(kit::EntryScreen& s, bool forward) override;
    // The kit's own drawing of the field (the draw slot's default).
    void DrawPlain(kit::EntryScreen& s, bool current) { EntryField::Draw(s, current); }

    int MaxLen() const { return int(picture.size()); }
    std::string& Value() { return *value_; }
    const PromptPreviewArea* Preview() const { return preview_; }
    void SetPreview(const PromptPreviewArea* area) { preview_ = area; }

    // A text to insert when the field is edited next, at the cursor saved when it was left.
    void SetPending(std::string text) { pending_ = std::move(text); }
    const std::string& Pending() const { return pending_; }
    // Where the cursor stood (from 0) and how long the text was when the field was left last.
    int SavedCursor() const { return savedCursor_; }
    int SavedLength() const { return savedLength_; }

private:
    friend uint16_t EditPromptLine(TPromptField& f, kit::EntryScreen& s, bool forward);
    std::string* value_;
    const PromptPreviewArea* preview_;
    std::string pending_;
    int savedCursor_ = 0, savedLength_ = 0;
};

// Adds a prompt field to an entry screen; returns its index (-1 when it could not be added).
int AddPromptField(kit::EntryScreen& s, const std::string& label, int labelRow, int labelCol, std::string* value, int row,
                   int col, int width, const std::string& picture = {}, int help = 0,
                   const PromptPreviewArea* preview = nullptr, int maxLen = 0);

// The prompt field's editor: runs until a command leaves the field and returns it. Enter, Tab and
// the other field moves, F10, the program's commands and a click outside the field leave it after
// the checks (the picture: "Illegal character entered" and the cursor on the character; then the
// validate slot's message); Esc leaves it unchanged. Word right at the end of the text and word
// left at its start move to the next and the previous field.
uint16_t EditPromptLine(TPromptField& f, kit::EntryScreen& s, bool forward);

// Inserts `text` before position `cursor` (from 0) of `line`, a buffer of `maximum` characters:
// both are trimmed (codes 0 to 32 at both ends) and the cursor moves back by the blanks trimmed
// before it; when they do not fit together nothing changes and the answer is false. Otherwise
// the cursor moves behind the text, `length` becomes the line's length and the line is filled
// with blanks to `maximum`.
bool InsertAtCursor(std::string& line, int maximum, std::string_view text, int& cursor, int& length);

// "@" + the attribute as two upper-case hexadecimal digits + "@".
std::string ColorCode(uint8_t attr);
// The attribute of the last colour code that ends before position `cursor` (from 0): two
// hexadecimal digits, of either case, between two at-signs; 0Eh (yellow on black) when there is
// none. Longer or shorter codes between at-signs are passed over as a whole.
uint8_t ColorAtCursor(std::string_view line, int cursor);

// The colour picker " PICK COLOR " at column 20, row (screen rows / 2) - 10 on the colour at the
// cursor; the chosen colour's code is inserted with InsertAtCursor. True when it was.
bool PickColor(std::string& line, int maximum, int& cursor, int& length,
               const kit::ColorSet& colors = kit::DefaultColors());
// The @-code picker " PICK @ CODES " (the questionnaire editor's codes) from column 20, row 6 to
// the last row minus 9; the chosen code is inserted with InsertAtCursor. True when it was.
bool PickAtCode(std::string& line, int maximum, int& cursor, int& length,
                const kit::ColorSet& colors = kit::DefaultColors());

}  // namespace tv::toolui
