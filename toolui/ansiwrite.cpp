/*
 * Interprets a byte stream with ANSI escape sequences and draws it in the current CRT window.
 * Write passes each byte to Put, a state machine that sends plain bytes to PutNormal and finished
 * sequences to Execute. Its state lasts between calls, so a sequence may be split over several
 * writes. The raw bytes of a sequence are held in stored_, and WriteOut shows them as text when
 * the sequence is not understood. Other code may change the window's attribute too, which Sgr
 * detects.
 */
#include "toolui/ansiwrite.h"

#include <algorithm>

#include "platform/kit/fastwrite.h"

namespace tv::toolui {

namespace {

constexpr uint8_t kEsc = 27, kBel = 7, kBs = 8, kLf = 10, kFf = 12, kCr = 13;
// ANSI colour digit to PC colour number (the map is its own inverse).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

kit::CrtWindow& Win() { return kit::crt(); }
int CurCol() { return std::clamp(Win().WhereX(), 1, Win().Width()); }
int CurRow() { return std::clamp(Win().WhereY(), 1, Win().Height()); }

}  // namespace

AnsiEmulator& ansi() {
    static AnsiEmulator a;
    return a;
}

void InitAnsi() { ansi().Reset(); }

void AnsiWrite(std::string_view text) { ansi().Write(text); }
void AnsiDropSequence() { ansi().DropSequence(); }

void AnsiEmulator::DropSequence() {
    state_ = State::Normal;
    stored_.clear();
}

// Also puts the callbacks back to their defaults, so a caller's own must be installed after this.
// With output null, cursor position requests get no answer.
void AnsiEmulator::Reset() {
    state_ = State::Normal;
    for (std::string& p : params_) p.clear();
    count_ = 1;
    stored_.clear();
    bold_ = blink_ = reverse_ = false;
    savedCol_ = savedRow_ = 1;
    base_ = 0x07;
    effective_ = -1;
    clearScreen = [] { kit::crt().ClrScr(); };
    bell = [] { screen().Sound(220, 200); };
    output = nullptr;
}

void AnsiEmulator::Write(std::string_view text) {
    for (char c : text) Put(uint8_t(c));
}

void AnsiEmulator::Put(uint8_t c) {
    if (state_ == State::Normal) {
        if (c == kEsc) {
            stored_.assign(1, char(c));
            state_ = State::Escape;
        } else {
            PutNormal(c);
        }
        return;
    }
    // Past kMaxStored, bytes are still parsed but are missing from the text WriteOut would show.
    if (stored_.size() < kMaxStored) stored_ += char(c);
    if (state_ == State::Escape) {
        if (c != '[') {
            WriteOut();
            return;
        }
        for (std::string& p : params_) p.clear();
        count_ = 1;
        state_ = State::Bracket;
        return;
    }
    if (c >= '0' && c <= '9') {
        std::string& p = params_[count_ - 1];
        // Extra digits are dropped, which bounds the number Param hands to stoi.
        if (p.size() < kMaxDigits) p += char(c);
        state_ = State::Number;
        return;
    }
    // These markers are skipped wherever they stand after the bracket, so ESC[?7h is handled as
    // ESC[7h.
    if (c == '=' || c == '?') return;
    if (c == ';') {
        // Two semicolons in a row or too many parameters make the sequence plain text. A leading
        // semicolon is accepted: ESC[;5H has an empty first parameter and goes to row 1, column 5.
        if (state_ == State::AfterSemicolon || count_ == kMaxParams) {
            WriteOut();
            return;
        }
        ++count_;
        state_ = State::AfterSemicolon;
        return;
    }
    state_ = State::Normal;
    Execute(c);
}

void AnsiEmulator::PutNormal(uint8_t c) {
    switch (c) {
    case kLf: {
        // the new row scrolls in black
        uint8_t keep = Win().TextAttr;
        Win().TextAttr = keep & 0x0F;
        Win().Write("\n");
        Win().TextAttr = keep;
        break;
    }
    case kFf: if (clearScreen) clearScreen(); break;
    case kBel: if (bell) bell(); break;
    case kCr: Win().Write("\r"); break;
    case kBs: Win().Write("\b"); break;
    default: PutGlyph(c);
    }
}

// The cell is stored directly, so a control code such as ESC appears as a glyph. Window positions
// count from 1: with X1 at 5, column 3 is screen column 7. In the last column the cursor stays,
// and further glyphs overwrite that cell.
void AnsiEmulator::PutGlyph(uint8_t c) {
    int col = CurCol(), row = CurRow();
    screen().At(Win().Y1() + row - 1, Win().X1() + col - 1) = Cell{c, Win().TextAttr};
    // the last column does not wrap
    MoveTo(col < Win().Width() ? col + 1 : col, row);
}

// The bytes go to PutGlyph or PutNormal and not back to Put, so the replay cannot start another
// sequence. Control bytes among them still act.
void AnsiEmulator::WriteOut() {
    state_ = State::Normal;
    std::string s;
    s.swap(stored_);
    for (char ch : s) {
        uint8_t c = uint8_t(ch);
        if (c == kEsc) PutGlyph(c);
        else PutNormal(c);
    }
}

int AnsiEmulator::Param(int n, bool& missing) const {
    missing = n >= count_ || params_[n].empty();
    return missing ? 1 : std::stoi(params_[n]);
}

void AnsiEmulator::MoveTo(int col, int row) {
    Win().GotoXY(std::clamp(col, 1, Win().Width()), std::clamp(row, 1, Win().Height()));
}

// Both ends are inclusive. In an 80 by 25 window with the cursor at row 10, column 5, ESC[0J
// clears columns 5 to 80 of row 10, then rows 11 to 25 in full.
void AnsiEmulator::Clear(int fromRow, int fromCol, int toRow, int toCol) {
    int w = Win().Width();
    for (int r = fromRow; r <= toRow; ++r) {
        int c1 = r == fromRow ? fromCol : 1, c2 = r == toRow ? toCol : w;
        if (c2 >= c1) screen().Fill(Win().Y1() + r - 1, Win().X1() + c1 - 1, 1, c2 - c1 + 1, ' ', Win().TextAttr);
    }
}

void AnsiEmulator::Execute(uint8_t final) {
    bool missing1, missing2;
    int p1 = Param(0, missing1), p2 = Param(1, missing2);
    int col = CurCol(), row = CurRow(), w = Win().Width(), h = Win().Height();
    // A count of 0 moves by one, as a missing count does.
    int by = std::max(p1, 1);
    switch (final) {
    case 'A': MoveTo(col, row - by); break;
    case 'B': MoveTo(col, row + by); break;
    case 'C': MoveTo(col + by, row); break;
    case 'D': MoveTo(col - by, row); break;
    // The sequence names the row first and MoveTo takes the column first: ESC[5;10H calls
    // MoveTo(10, 5).
    case 'H': case 'f': MoveTo(p2, p1); break;
    case 'J':
        switch (missing1 ? 2 : p1) {
        case 0: Clear(row, col, h, w); break;
        case 1: Clear(1, 1, row, col); break;
        case 2: if (clearScreen) clearScreen(); break;
        }
        break;
    case 'K':
        switch (missing1 ? 2 : p1) {
        case 0: Clear(row, col, row, w); break;
        case 1: Clear(row, 1, row, col); break;
        case 2: Clear(row, 1, row, w); break;
        }
        break;
    case 'h': case 'l': break;  // mode changes stay off
    case 'm': Sgr(); break;
    case 'n':
        if (p1 == 6 && output) {
            std::string answer = "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "R";
            for (char c : answer) {
                bool stop = false;
                output(c, stop);
                if (stop) break;
            }
        }
        break;
    case 's':
        savedCol_ = col;
        savedRow_ = row;
        break;
    case 'u': MoveTo(savedCol_, savedRow_); break;
    // The return skips the clearing below because WriteOut has already emptied stored_.
    default: WriteOut(); return;
    }
    stored_.clear();
}

void AnsiEmulator::Sgr() {
    if (Win().TextAttr != effective_) {
        // somebody else set the attribute: start from it
        base_ = Win().TextAttr & 0x7F;
        // Bit 7 is tracked in blink_ and kept out of base_, so SetAttr can add or omit it
        // separately.
        blink_ = Win().TextAttr & 0x80;
        bold_ = reverse_ = false;
    }
    for (int i = 0; i < count_; ++i) {
        bool missing;
        int v = Param(i, missing);
        if (v == 0) {
            base_ = 0x07;
            bold_ = blink_ = reverse_ = false;
        } else if (v == 1 || v == 4) {
            bold_ = true;
        } else if (v == 5 || v == 6) {
            blink_ = true;
        } else if (v == 7) {
            reverse_ = true;
        } else if (v == 27) {
            reverse_ = false;
        } else if (v == 8) {
            base_ = 0x00;
        } else if (v >= 30 && v <= 37) {
            // The mask keeps the background and the bright bit. Starting from 0x07, ESC[1;31;44m
            // sets bold_, makes base_ 0x04 and then 0x14, and SetAttr adds the bright bit to give
            // 0x1C.
            base_ = uint8_t((base_ & 0x78) | kAnsiToPc[v - 30]);
        } else if (v >= 40 && v <= 47) {
            base_ = uint8_t((base_ & 0x0F) | kAnsiToPc[v - 40] << 4);
        }
    }
    SetAttr();
}

// The attribute is rebuilt from base_ each time, so ending reverse video brings the old colours
// back. Reversing 0x17 gives 0x71, and bold then brightens the new foreground to 0x79. The 0x7F
// mask stops a bright foreground from turning into blink when swapped. Recording the result in
// effective_ is what lets Sgr notice a change made elsewhere.
void AnsiEmulator::SetAttr() {
    uint8_t a = base_;
    if (reverse_) a = uint8_t(((a & 0x0F) << 4 | (a >> 4)) & 0x7F);
    if (bold_) a |= 0x08;
    if (blink_ && !reverse_) a |= 0x80;
    Win().TextAttr = a;
    effective_ = a;
}

}  // namespace tv::toolui
