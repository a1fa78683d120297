/*
 * Edits one line of prompt text inside an entry screen and inserts colour and @-codes into it.
 * TPromptField passes its work to replaceable slots; the default edit slot runs EditPromptLine,
 * which loads the value into a line editor, loops over commands and stores the text through Accept
 * when the field is left. Both pickers and the pending text go through InsertAtCursor, so they
 * share one rule for trimming and fitting. The cursor and length saved on leaving are what the
 * next pending insertion uses, so a pending text belongs between two edits.
 */
#include "toolui/promptfield.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "door/displaycodes.h"
#include "toolui/codepicker.h"
#include "toolui/colorpicker.h"
#include "toolui/promptpreview.h"

namespace tv::toolui {

namespace {

constexpr uint8_t kDefaultColor = 0x0E;

// Calling an empty std::function would throw std::bad_function_call; this stops the program with
// the name of the slot instead.
[[noreturn]] void EmptySlot(const char* which) {
    std::fprintf(stderr, "prompt field: empty %s procedure\n", which);
    std::abort();
}

// The commands after which the kit's fields are left (and checked).
bool LeavesField(uint16_t c) {
    using namespace kit;
    return c == ccNextField || c == ccPrevField || c == ccUp || c == ccDown || c == ccSelect || c == ccTab ||
           c == ccBackTab || c == ccDone || c == ccFirstRec || c == ccLastRec || c == ccPageUp || c == ccPageDn ||
           c == ccMouseSel || IsUserCommand(c);
}
bool Cancels(uint16_t c) { return c == kit::ccQuit || c == kit::ccAbort || c == kit::ccError; }

// Runs a picker on the editor's text at its cursor.
void InsertWith(bool (*pick)(std::string&, int, int&, int&, const kit::ColorSet&), kit::LineEditor& ed,
                const kit::ColorSet& colors) {
    // The picker works on copies, so a cancelled choice or a code that does not fit leaves the
    // editor as it was.
    std::string line = ed.Buffer();
    int cursor = ed.Cursor(), length = int(ed.Text().size());
    if (!pick(line, ed.MaxLen(), cursor, length, colors)) return;
    ed.Load(line, true);
    ed.SetCursor(cursor);
}

// F5 and F6 in the entry screens' command set while the field waits for a command, where the
// program has not bound them itself (keys without a binding never reach the field).
class PickerKeys {
public:
    PickerKeys() {
        Add(kit::KeyF(5), kCmdPickColor);
        Add(kit::KeyF(6), kCmdPickCode);
    }
    // Unbinds only the keys this object added, so the program's own bindings for F5 and F6
    // survive.
    ~PickerKeys() {
        for (uint16_t k : added_) kit::EntryCommands().Unbind({k});
    }
    PickerKeys(const PickerKeys&) = delete;
    PickerKeys& operator=(const PickerKeys&) = delete;

private:
    void Add(uint16_t key, uint8_t cmd) {
        uint8_t bound;
        if (kit::EntryCommands().Find(&key, 1, bound) != kit::KeyTable::kNoMatch) return;
        if (kit::EntryCommands().Bind({key}, cmd) == kit::kErrNone) added_.push_back(key);
    }
    std::vector<uint16_t> added_;
};

}  // namespace

// --- TPromptField ------------------------------------------------------------------------------

TPromptField::TPromptField(std::string label, int labelRow, int labelCol, int row, int col, int width, std::string* value,
                           std::string picture, int maxLen, int help, const PromptPreviewArea* preview)
    : EntryField(std::move(label), labelRow, labelCol, row, col, width,
                 picture.empty() ? std::string(size_t(std::max(1, maxLen > 0 ? maxLen : width)), 'X') : std::move(picture),
                 help),
      value_(value), preview_(preview) {
    // The field keeps the value pointer it was given, so the string must outlive it. The defaults
    // receive the field as an argument and capture nothing.
    validate = [](TPromptField&, const std::string&, std::string&) { return true; };
    convert = [](TPromptField& f, const std::string& text) { f.Value() = text; };
    draw = [](TPromptField& f, kit::EntryScreen& s, bool current) { f.DrawPlain(s, current); };
    edit = [](TPromptField& f, kit::EntryScreen& s, bool forward) { return EditPromptLine(f, s, forward); };
}

// Both slots are checked before either runs, so a missing convert shows up even with a text that
// validate would refuse. The value is untouched when validate says no.
bool TPromptField::Accept(const std::string& text, std::string& message) {
    if (!validate) EmptySlot("validate");
    if (!convert) EmptySlot("convert");
    if (!validate(*this, text, message)) return false;
    convert(*this, text);
    return true;
}

void TPromptField::Draw(kit::EntryScreen& s, bool current) {
    if (!draw) EmptySlot("draw");
    draw(*this, s, current);
}

uint16_t TPromptField::Edit(kit::EntryScreen& s, bool forward) {
    if (!edit) EmptySlot("edit");
    return edit(*this, s, forward);
}

int AddPromptField(kit::EntryScreen& s, const std::string& label, int labelRow, int labelCol, std::string* value, int row,
                   int col, int width, const std::string& picture, int help, const PromptPreviewArea* preview, int maxLen) {
    return s.AddField(std::make_unique<TPromptField>(label, labelRow, labelCol, row, col, width, value, picture, maxLen,
                                                     help, preview));
}

// --- The editor --------------------------------------------------------------------------------

uint16_t EditPromptLine(TPromptField& f, kit::EntryScreen& s, bool forward) {
    kit::LineEditor ed;
    ed.Init(f.picture, f.width, f.upper);
    const std::string entry = f.Display();
    ed.Load(entry, forward);
    // The line holds no trailing blanks: a text that ends in some (read from a script) and is
    // left unedited stays as it was.
    const std::string loaded = ed.Text();
    // Comes after `loaded` was taken, so an inserted code counts as an edit. A pending text that
    // does not fit is dropped, not kept for the next time.
    if (!f.pending_.empty()) {
        std::string line = ed.Buffer();
        int cursor = f.savedCursor_, length = f.savedLength_;
        if (InsertAtCursor(line, ed.MaxLen(), f.pending_, cursor, length)) ed.Load(line, forward);
        f.pending_.clear();
    }
    ed.SetInsert(!f.overwrite);
    ForgetPromptPreview();  // a screen that opens shows its preview at once
    ed.onRedraw = [&] {
        // Asked for again at every redraw, so an area changed with SetPreview takes effect without
        // restarting the editor.
        const PromptPreviewArea* a = f.Preview();
        if (a && !a->Empty()) RenderPromptPreview(a->left, a->top, a->right, a->bottom, ed.Text());
    };
    kit::CommandProcessor& cp = s.Processor();
    // Runs before the checks too, so the position is recorded even when the text is then refused.
    auto leave = [&] {
        f.savedCursor_ = ed.Cursor();
        f.savedLength_ = int(ed.Text().size());
    };
    for (;;) {
        // Worked out anew on each pass; when ScreenRow gives 0 the line is drawn on the screen's
        // first interior row.
        int r = s.ScreenRow(f.row);
        int y = r ? r : s.Y1(), x = s.X1() + f.col - 1;
        ed.Draw(y, x, s.Attr(&kit::ColorSet::SelField));
        uint16_t c;
        {
            // The keys are bound only while waiting for a command; the block ends before a picker
            // opens, so the pickers do not run with these bindings.
            PickerKeys keys;
            c = s.GetCommand();
        }
        uint16_t key = cp.LastKey();
        // The key is tested besides the command, so F5 still opens the picker where the program
        // has bound it to another command.
        if (c == kCmdPickColor || (c != kit::ccChar && key == kit::KeyF(5))) {
            InsertWith(PickColor, ed, s.Colors());
            continue;
        }
        if (c == kCmdPickCode || (c != kit::ccChar && key == kit::KeyF(6))) {
            InsertWith(PickAtCode, ed, s.Colors());
            continue;
        }
        if (c == kit::ccMouseSel) {
            // A click the editor takes only moves within the line; any other goes on as ccMouseSel
            // and leaves the field through the checks below.
            if (ed.ClickAt(cp.LastMouse(), y, x)) continue;
            f.pending_.clear();
        }
        if (c == kit::ccMouseHold || c == kit::ccMouseRelease || c == kit::ccHelp) continue;
        if (c == kit::ccRestore) {
            // Goes back to the text from the start of this edit, without a pending code that was
            // inserted.
            ed.Load(entry, true);
            continue;
        }
        // Has to come before the tests for leaving, so that the replaced command is checked and
        // returned like any other field move.
        if (c == kit::ccWordRight && ed.Cursor() >= int(ed.Text().size())) c = kit::ccNextField;
        if (c == kit::ccWordLeft && ed.Cursor() == 0) c = kit::ccPrevField;
        // Returns without Accept, so the stored value stays as it was.
        if (Cancels(c)) {
            leave();
            return c;
        }
        if (!LeavesField(c)) {
            ed.Handle(c, cp);
            continue;
        }
        leave();
        std::string text = ed.Text();
        // A negative result means the picture allows the text; otherwise it is the position of the
        // offending character, where the cursor is put.
        int bad = kit::PictureCheck(f.picture, text);
        if (bad >= 0 && s.Cancelling(c)) return c;
        if (bad >= 0) {
            s.ReportError(kit::kIllegalCharacter);
            ed.SetCursor(bad);
            continue;
        }
        // Differs from the entry only by what loading dropped: "Name: " is loaded as "Name:" and,
        // left unedited, must not be stored without its blank. Accept is skipped for that reason.
        if (text == loaded && loaded != entry) {
            f.changed = false;
            f.lastCursor = ed.Cursor();
            return c;
        }
        std::string message;
        // Kept so that the cursor can be put back after the error report.
        int at = ed.Cursor();
        if (!f.Accept(text, message)) {
            if (s.Cancelling(c)) return c;
            s.ReportError(message);
            ed.SetCursor(at);
            continue;
        }
        // Compared with the value before the edit, so typing something and undoing it by hand does
        // not count as a change.
        f.changed = text != entry;
        f.lastCursor = ed.Cursor();
        return c;
    }
}

// --- Insertions --------------------------------------------------------------------------------

namespace {

// The filling of the field's buffer (blanks, NULs) goes from both ends; a control character
// typed through the literal key (the escape of an ANSI sequence) is part of the text and stays.
bool IsFilling(char c) { return c == ' ' || c == '\0'; }

std::string TrimFilling(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsFilling(s[b])) ++b;
    while (e > b && IsFilling(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

// With maximum 10, the line "  AB", cursor 3 and the text "@0E@", two leading blanks go and the
// cursor becomes 1. The line becomes "A@0E@B" filled to 10 characters, the cursor 5 and the length
// 6.
bool InsertAtCursor(std::string& line, int maximum, std::string_view text, int& cursor, int& length) {
    size_t lead = 0;
    while (lead < line.size() && IsFilling(line[lead])) ++lead;
    std::string l = TrimFilling(line), t = TrimFilling(text);
    // Tested on the trimmed texts and before any argument is written, so a refusal leaves line,
    // cursor and length alone.
    if (int(l.size() + t.size()) > maximum) return false;
    // A cursor within the leading blanks goes to the start of the text, one beyond its end to the
    // end.
    int at = std::clamp(cursor - int(lead), 0, int(l.size()));
    l.insert(size_t(at), t);
    cursor = at + int(t.size());
    length = int(l.size());
    if (int(l.size()) < maximum) l.resize(size_t(maximum), ' ');
    line = std::move(l);
    return true;
}

std::string ColorCode(uint8_t attr) { return door::ColorCodeText(attr); }

// In "@0E@Hi @1F@" the second code closes at position 10: cursor 11 gives 1Fh, while cursor 10 is
// still inside that code and gives 0Eh.
uint8_t ColorAtCursor(std::string_view line, int cursor) {
    uint8_t color = kDefaultColor;
    size_t end = size_t(std::clamp(cursor, 0, int(line.size())));
    for (size_t i = 0; i < end; ++i) {
        if (line[i] != '@') continue;
        size_t close = line.find('@', i + 1);
        // An at-sign with no partner before the cursor ends the search, and the last colour found
        // stands.
        if (close == std::string_view::npos || close >= end) break;
        // A partner exactly three places on guarantees the two characters read here.
        if (close == i + 3 && door::IsHexDigit(uint8_t(line[i + 1]), false) && door::IsHexDigit(uint8_t(line[i + 2]), false))
            color = uint8_t(door::HexValue(uint8_t(line[i + 1])) << 4 | door::HexValue(uint8_t(line[i + 2])));
        // Continues behind the closing at-sign, so it cannot open another code: in "@X@1F@" the
        // part "@1F@" is not taken as a colour.
        i = close;
    }
    return color;
}

// False covers both a cancelled picker and a code that does not fit; the line is unchanged either
// way.
bool PickColor(std::string& line, int maximum, int& cursor, int& length, const kit::ColorSet& colors) {
    uint8_t attr = ColorAtCursor(line, cursor);
    // On a 25-row screen this is row 25 / 2 - 10 = 2.
    if (!ChooseColor(20, screen().Rows() / 2 - 10, " PICK COLOR ", attr, colors)) return false;
    return InsertAtCursor(line, maximum, ColorCode(attr), cursor, length);
}

bool PickAtCode(std::string& line, int maximum, int& cursor, int& length, const kit::ColorSet& colors) {
    // On 25 rows the bottom is 16, so the picker is given a height of 10.
    int top = 6, bottom = screen().Rows() - 9;
    std::string code = ChooseCode(20, top, bottom - top, " PICK @ CODES ", colors, false, CodeTable::SurvEdit);
    // An empty answer counts as nothing chosen.
    if (code.empty()) return false;
    return InsertAtCursor(line, maximum, code, cursor, length);
}

}  // namespace tv::toolui
