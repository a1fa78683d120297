/*
 * Edits one line of text against a picture that fixes its length and the characters each place
 * takes. Literals of the picture stay put in the buffer, while typing and deleting move characters
 * between the editable places around them. Commands enter through Handle, which changes the buffer
 * and moves the cursor through SetCursor, where it is put on an editable place and scrolled into
 * view. EditLine repeats Draw, GetCommand and Handle until a command comes that Handle does not
 * take.
 */
#include "platform/kit/lineedit.h"

#include <algorithm>
#include <cctype>

#include "platform/country.h"
#include "platform/kit/fastwrite.h"

namespace tv::kit {

const char* const kIllegalCharacter = "Illegal character entered";

// Any other picture character is a literal. PictureAccepts needs a case for each character listed
// here, or its place would refuse every key.
bool IsMaskChar(char p) { return p == 'X' || p == '9' || p == '1' || p == '!' || p == 'A' || p == 'Y' || p == '#'; }

bool PictureAccepts(char p, char ch, char& out) {
    out = ch;
    uint8_t c = uint8_t(ch);
    switch (p) {
    case 'X': return true;
    case '!': out = char(tv::dos::AsciiUpper(c)); return true;
    case '9': case '1': return std::isdigit(c) != 0;
    case 'A': return tv::dos::IsAsciiLetter(c);
    case 'Y': out = char(tv::dos::AsciiUpper(c)); return out == 'Y' || out == 'N';
    case '#': return std::isdigit(c) || ch == ' ' || ch == '-';
    }
    return false;
}

// Gives the 0-based index of the first misfit, or -1. Blanks pass in any place and literals are
// not compared: for "99/99", "1x/05" gives 1.
int PictureCheck(std::string_view picture, std::string_view text) {
    for (size_t i = 0; i < text.size() && i < picture.size(); ++i) {
        if (!IsMaskChar(picture[i]) || text[i] == ' ') continue;
        char out;
        if (!PictureAccepts(picture[i], text[i], out)) return int(i);
    }
    return -1;
}

std::string DateMask(std::string_view picture) {
    std::string m(picture);
    for (char& c : m) {
        char l = char(tv::dos::AsciiLower(uint8_t(c)));
        if (l == 'n' || l == 't' || l == 'e') c = 'X';
        else if (tv::dos::IsAsciiLetter(uint8_t(c))) c = '9';
    }
    return m;
}

void LineEditor::Init(std::string picture, int width, bool upper) {
    pic_ = std::move(picture);
    width_ = std::max(1, width);
    upper_ = upper;
    Load("", true);
}

void LineEditor::InitPlain(int maxLen, int width, bool upper) { Init(std::string(size_t(std::max(1, maxLen)), 'X'), width, upper); }

// Text goes in by position, so it must hold the literals too: "12/05" fits "99/99", but in "1205"
// the 0 would fall on the slash and be lost.
void LineEditor::Load(std::string_view text, bool forward) {
    buf_.assign(pic_.size(), ' ');
    for (size_t i = 0; i < pic_.size(); ++i) {
        if (!IsMaskChar(pic_[i])) buf_[i] = pic_[i];
        else if (i < text.size()) buf_[i] = upper_ ? char(tv::dos::AsciiUpper(uint8_t(text[i]))) : text[i];
    }
    original_ = Text();
    scroll_ = 0;
    replaceOnType_ = false;
    SetCursor(forward ? NextEditable(0, 1) : TextEnd());
}

// Literals remain: an empty "99/99" gives two blanks and a slash, not an empty string.
std::string LineEditor::Text() const {
    std::string t = buf_;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

int LineEditor::TextEnd() const {
    int end = 0;
    for (int i = 0; i < MaxLen(); ++i)
        if (Editable(i) && buf_[size_t(i)] != ' ') end = i + 1;
    if (end >= MaxLen()) end = MaxLen() - 1;
    // behind the last character: past a literal that follows it, to the next place to type in
    return Editable(end) ? end : NextEditable(end, 1);
}

// Searches in direction dir, then back the other way: in "(99)", going right from 3 finds nothing,
// so the result is 2. Without an editable place it is 0.
int LineEditor::NextEditable(int pos, int dir) const {
    for (int i = pos; i >= 0 && i < MaxLen(); i += dir)
        if (Editable(i)) return i;
    for (int i = pos; i >= 0 && i < MaxLen(); i -= dir)
        if (Editable(i)) return i;
    return 0;
}

void LineEditor::SetCursor(int pos) {
    cursor_ = NextEditable(std::clamp(pos, 0, std::max(0, MaxLen() - 1)), 1);
    if (cursor_ < scroll_) scroll_ = cursor_;
    // With a width of 5, a cursor at 7 gives scroll 3, and places 3 to 7 show.
    if (cursor_ >= scroll_ + width_) scroll_ = cursor_ - width_ + 1;
}

void LineEditor::Type(char ch) {
    if (!Editable(cursor_)) return;
    char out;
    if (!PictureAccepts(pic_[size_t(cursor_)], ch, out)) {
        screen().Sound(220, 50);
        return;
    }
    if (upper_) out = char(tv::dos::AsciiUpper(uint8_t(out)));
    if (insert_) {
        // the editable characters from the cursor on move one place to the right
        int last = -1;
        for (int i = MaxLen() - 1; i > cursor_; --i)
            if (Editable(i)) {
                last = i;
                break;
            }
        // full: nothing falls off the end, neither the last character nor the one under the
        // cursor on the last place; a field of one place takes the new character in its place
        bool onePlace = last < 0;
        for (int i = 0; onePlace && i < cursor_; ++i) onePlace = !Editable(i);
        if (!onePlace && buf_[size_t(last >= 0 ? last : cursor_)] != ' ') return;
        // Runs from the right, so that each character is copied before its place is overwritten.
        // Typing 9 at place 1 of "12/3 " takes the 3 to place 4 and the 2 over the slash to place
        // 3, which gives "19/23".
        for (int i = last; i > cursor_; --i) {
            if (!Editable(i)) continue;
            int prev = i - 1;
            while (prev >= cursor_ && !Editable(prev)) --prev;
            buf_[size_t(i)] = buf_[size_t(prev)];
        }
    }
    buf_[size_t(cursor_)] = out;
    int next = cursor_ + 1;
    while (next < MaxLen() && !Editable(next)) ++next;
    if (next < MaxLen()) SetCursor(next);
}

// Closes the gap across literals and blanks the last place; the cursor does not move. Deleting
// place 1 of "12/34" gives "13/4 ".
void LineEditor::DeleteAt(int pos) {
    if (!Editable(pos)) return;
    int i = pos;
    for (;;) {
        int next = i + 1;
        while (next < MaxLen() && !Editable(next)) ++next;
        if (next >= MaxLen()) break;
        buf_[size_t(i)] = buf_[size_t(next)];
        i = next;
    }
    buf_[size_t(i)] = ' ';
}

bool LineEditor::Handle(uint16_t cmd, CommandProcessor& cp) {
    if (replaceOnType_) {
        replaceOnType_ = false;
        if (cmd == ccChar) Handle(ccDelLine, cp);
    }
    auto isWord = [&](int i) { return i >= 0 && i < MaxLen() && buf_[size_t(i)] != ' '; };
    switch (cmd) {
    case ccChar: Type(char(cp.LastChar())); return true;
    case ccCtrlChar: {
        // Read raw, so that a key bound to a command can be entered as a character. An extended
        // key has a zero low byte and is dropped.
        uint16_t k = cp.GetRawKey();
        if (k & 0xFF) Type(char(k & 0xFF));
        return true;
    }
    // The search to the left is needed because SetCursor itself looks right: from place 3 of
    // "99/99" it would step off the slash back to 3.
    case ccLeft: if (cursor_ > 0) SetCursor(NextEditable(cursor_ - 1, -1)); return true;
    case ccRight: if (cursor_ + 1 < MaxLen()) SetCursor(NextEditable(cursor_ + 1, 1)); return true;
    case ccHome: SetCursor(NextEditable(0, 1)); return true;
    case ccEnd: SetCursor(TextEnd()); return true;
    case ccWordLeft: {
        int i = cursor_ - 1;
        while (i > 0 && !isWord(i)) --i;
        while (i > 0 && isWord(i - 1)) --i;
        SetCursor(std::max(0, i));
        return true;
    }
    case ccWordRight: {
        int i = cursor_;
        while (i < MaxLen() && isWord(i)) ++i;
        while (i < MaxLen() && !isWord(i)) ++i;
        SetCursor(i >= MaxLen() ? TextEnd() : i);
        return true;
    }
    case ccBack:
        if (cursor_ > 0) {
            int p = cursor_ - 1;
            while (p > 0 && !Editable(p)) --p;
            if (Editable(p)) {
                SetCursor(p);
                DeleteAt(p);
            }
        }
        return true;
    case ccDel: DeleteAt(cursor_); return true;
    case ccDelEol:
        for (int i = cursor_; i < MaxLen(); ++i)
            if (Editable(i)) buf_[size_t(i)] = ' ';
        return true;
    case ccDelBol: {
        int n = 0;
        for (int i = 0; i < cursor_; ++i) n += Editable(i);
        // Each deletion pulls the rest left: with the cursor at 3, "12/34" has n = 2 and becomes
        // "34/  ".
        for (int k = 0; k < n; ++k) DeleteAt(NextEditable(0, 1));
        SetCursor(NextEditable(0, 1));
        return true;
    }
    // A literal does not end the word: at place 0 of "12/34" the digits keep moving in over the
    // slash until all four are gone.
    case ccDelWord: {
        while (isWord(cursor_)) DeleteAt(cursor_);
        int guard = MaxLen();
        while (cursor_ < TextEnd() && !isWord(cursor_) && guard-- > 0) DeleteAt(cursor_);
        return true;
    }
    case ccDelLine:
        for (int i = 0; i < MaxLen(); ++i)
            if (Editable(i)) buf_[size_t(i)] = ' ';
        SetCursor(0);
        return true;
    case ccIns:
        insert_ = !insert_;
        return true;
    case ccRestore: {
        std::string o = original_;
        Load(o, true);
        return true;
    }
    }
    return false;
}

bool LineEditor::ClickAt(const MouseEvent& m, int row, int col) {
    if (m.row != row || m.col < col || m.col >= col + width_) return false;
    replaceOnType_ = false;
    SetCursor(scroll_ + m.col - col);
    return true;
}

void LineEditor::Draw(int row, int col, uint8_t attr) {
    if (onRedraw) onRedraw();
    std::string shown = buf_.substr(size_t(std::min(scroll_, MaxLen())), size_t(width_));
    shown.resize(size_t(width_), ' ');
    FastWrite(shown, row, col, attr);
    screen().GotoXY(col + cursor_ - scroll_, row);
    SetCursor(cursor_);
    // The kit:: is needed because the member SetCursor hides the function of the same name.
    kit::SetCursor(insert_ ? CursorShape::Insert : CursorShape::Normal);
}

// The cursor is 1-based for the caller and 0-based inside. The text is written back whatever
// command ends the edit, ccQuit included, so a caller that offers a cancel must keep the old value
// itself.
uint16_t EditLine(std::string& text, int row, int col, int width, int maxLen, uint8_t attr, int& cursor,
                  const std::function<void(const std::string&)>& redraw, const KeyTable& set) {
    LineEditor ed;
    ed.InitPlain(maxLen, width);
    ed.Load(text, true);
    ed.SetCursor(cursor - 1);
    ed.onRedraw = [&] {
        if (redraw) redraw(ed.Text());
    };
    CommandProcessor cp(set);
    for (;;) {
        ed.Draw(row, col, attr);
        uint16_t c = cp.GetCommand();
        if (ed.Handle(c, cp)) continue;
        text = ed.Text();
        cursor = ed.Cursor() + 1;
        return c;
    }
}

}  // namespace tv::kit
