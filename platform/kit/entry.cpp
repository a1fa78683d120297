/*
 * Runs a window of labelled fields and edits the caller's values in place. The screen's Process
 * loop hands control to the current field's Edit, gets back the command that left it, runs the
 * rules if the value changed, and picks the next field from that command. Text-like fields share
 * one editing loop that stores a value only after the picture and the field's Accept have passed
 * it; yes/no and choice fields write each step at once and put the old value back on a cancel.
 * Fields hold pointers or functions to the caller's data, which must outlive them. Init empties
 * the field list, so it comes before AddField.
 */
#include "platform/kit/entry.h"

#include <algorithm>
#include <cctype>

#include "platform/country.h"
#include "platform/kit/dates.h"

namespace tv::kit {

namespace {
// The commands that leave a field. The text editor's loop does not offer them to the line editor,
// with a click inside the field as the one exception, tested earlier.
bool EndsField(uint16_t c) {
    return c == ccNextField || c == ccPrevField || c == ccUp || c == ccDown || c == ccSelect || c == ccTab ||
           c == ccBackTab || c == ccDone || c == ccFirstRec || c == ccLastRec || c == ccPageUp || c == ccPageDn ||
           c == ccMouseSel || IsUserCommand(c);
}
// These leave without storing. The edit loops test them before anything else, since EndsField does
// not know them.
bool Cancels(uint16_t c) { return c == ccQuit || c == ccAbort || c == ccError; }
}  // namespace

// --- EntryField --------------------------------------------------------------------------------

void EntryField::Draw(EntryScreen& s, bool current) {
    if (hidden) return;
    // Label and value may stand on different rows, so each is tested for itself; one can be drawn
    // while the other is scrolled away.
    int lr = s.ScreenRow(labelRow);
    if (lr && !label.empty())
        FastWrite(label, lr, s.X1() + labelCol - 1,
                  s.Attr(protect || readOnly ? &ColorSet::ProPrompt : current ? &ColorSet::SelPrompt : &ColorSet::Prompt));
    int r = s.ScreenRow(row);
    if (!r) return;
    std::string text = Display();
    // "42" in a width of 5 becomes "   42". A text longer than the width is not padded, and the
    // resize below keeps its first characters.
    if (rightAlign && int(text.size()) < width) text.insert(0, size_t(width) - text.size(), ' ');
    text.resize(size_t(width), ' ');
    // Columns left up to the window's right edge. With X1 10, col 5 and X2 20 the field starts at
    // column 14 and may use 7.
    int maxw = s.X2() - (s.X1() + col - 1) + 1;
    if (maxw <= 0) return;
    FastWrite(text.substr(0, size_t(maxw)), r, s.X1() + col - 1,
              s.Attr(protect || readOnly ? &ColorSet::ProField : current ? &ColorSet::SelField : &ColorSet::Field));
}

// Works on a copy of the shown text, so the value stays untouched until Accept stores it. Without
// a mask the picture is one X for each column of the width.
uint16_t EntryField::EditText(EntryScreen& s, bool forward, const std::string& mask) {
    LineEditor ed;
    std::string pic = mask.empty() ? std::string(size_t(width), 'X') : mask;
    ed.Init(pic, width, upper);
    const std::string shown = Display();
    ed.Load(shown, forward);
    // A value longer than the picture shows only its start: left unedited, it stays whole. So
    // does a value the line shows otherwise (without its trailing blanks, upper-cased) once it
    // has passed the picture.
    const bool cut = shown.size() > pic.size();
    // The text as the line editor gives it back before any key. Comparing with it later tells an
    // untouched field from an edited one.
    const std::string loaded = ed.Text();
    const bool reshaped = loaded != shown;
    ed.SetInsert(!overwrite);
    CommandProcessor& cp = s.Processor();
    ed.ReplaceOnType(clearOnType);
    for (;;) {
        // Taken anew on each pass; a row scrolled out of view falls back on the window's first
        // row.
        int r = s.ScreenRow(row);
        ed.Draw(r ? r : s.Y1(), s.X1() + col - 1, s.Attr(&ColorSet::SelField));
        uint16_t c = s.GetCommand();
        if (c == ccHelp) continue;
        if (Cancels(c)) return c;
        // a click inside the field moves the cursor there, as in the prompt fields
        if (c == ccMouseSel && ed.ClickAt(cp.LastMouse(), r ? r : s.Y1(), s.X1() + col - 1)) continue;
        // A command the line editor does not know falls through and, unless it leaves the field,
        // is dropped below.
        if (!EndsField(c) && ed.Handle(c, cp)) continue;
        ed.ReplaceOnType(false);  // a command that leaves (or tries to) ends the suggestion too
        if (!EndsField(c)) continue;
        // leaving: the picture, then the field's own check
        std::string text = ed.Text();
        // Say the value has 12 characters and the picture 8: storing the loaded text would lose
        // the last 4. This comes before the picture check, so an untouched long value can be left
        // whatever it holds.
        if (cut && text == loaded) {
            changed = false;
            lastCursor = ed.Cursor();
            return c;
        }
        // The result is the position of the first wrong character, from 0, or negative when the
        // text fits; the cursor is put there.
        int bad = PictureCheck(pic, text);
        // With the screen's cancel command a wrong text is dropped without a message, and the old
        // value stays.
        if (bad >= 0 && s.Cancelling(c)) return c;
        if (bad >= 0) {
            s.ReportError(kIllegalCharacter);
            ed.SetCursor(bad);
            continue;
        }
        // Must stay behind the picture check and before Accept: "AB  " loaded as "AB" keeps its
        // blanks when the user only passes through.
        if (reshaped && text == loaded) {
            changed = false;
            lastCursor = ed.Cursor();
            return c;
        }
        std::string before = Display(), message;
        // On a refusal the loop goes on with the typed text still in the editor, so the user can
        // correct it.
        if (!Accept(text, message)) {
            if (s.Cancelling(c)) return c;
            s.ReportError(message);
            continue;
        }
        // Compares what is shown, not what was typed: 007 accepted over 7 in a number field still
        // shows 7 and counts as no change.
        changed = Display() != before;
        lastCursor = ed.Cursor();
        return c;
    }
}

uint16_t EntryField::Edit(EntryScreen& s, bool forward) { return EditText(s, forward, picture); }

// Draws before it waits, so a value that the caller has just stepped shows on the next call.
uint16_t EntryField::CommandInPlace(EntryScreen& s) {
    Draw(s, true);
    int r = s.ScreenRow(row);
    screen().GotoXY(s.X1() + col - 1, r ? r : s.Y1());
    return s.GetCommand();
}

// --- EntryScreen -------------------------------------------------------------------------------

int EntryScreen::Init(int x1, int y1, int x2, int y2, const ColorSet& colors, uint16_t options) {
    // Destroys the fields of an earlier use; pointers got from Field() end here. The rules, the
    // error procedure and the cancel command are kept.
    fields_.clear();
    current_ = 0;
    top_ = 1;
    changed_ = false;
    return Window::Init(x1, y1, x2, y2, colors, options);
}

// Takes over the field and returns its number, from 0, which is also its place in the tab order. A
// null field sets the window's error and gives -1.
int EntryScreen::AddField(std::unique_ptr<EntryField> f) {
    if (!f) {
        Error(kErrNoMemory);
        return -1;
    }
    fields_.push_back(std::move(f));
    return int(fields_.size()) - 1;
}

void EntryScreen::ReportError(const std::string& message) {
    if (errorProc) {
        errorProc(message);
        return;
    }
    screen().Sound(220, 100);
    // Only the last screen row is covered, so saving that row is enough to put the picture back.
    SavedScreen line = SaveScreen(1, screen().Rows(), screen().Cols(), screen().Rows());
    FastFill(screen().Cols(), ' ', screen().Rows(), 1, Attr(&ColorSet::Error));
    FastWrite(" " + message, screen().Rows(), 1, Attr(&ColorSet::Error));
    CommandProcessor cp(DialogCommands());
    cp.hooks.idle = nullptr;  // a program's idle drawing (its clock) would cover the message
    // The key is read and thrown away, so the one that ends the message does not also act on the
    // field.
    cp.GetRawKey();
    RestoreScreen(line);
}

// With top_ 4 and Y1 5, interior row 6 is the third one shown and lands on screen row 7; row 3
// gives 0.
int EntryScreen::ScreenRow(int row) const {
    int r = row - top_ + 1;
    return r >= 1 && r <= Height() ? Y1() + r - 1 : 0;
}

void EntryScreen::DrawField(int n) {
    EntryField* f = Field(n);
    if (!f || f->hidden) return;
    f->Draw(*this, n == current_);
}

void EntryScreen::DrawContents() {
    // Clearing comes first because a field hidden since the last drawing is skipped and would
    // leave its old text behind.
    ClearInterior();
    for (int i = 0; i < FieldCount(); ++i) DrawField(i);
}

// Takes numbers outside the list too and says false, so callers can pass a Step result of -1.
bool EntryScreen::Editable(int n) const {
    const EntryField* f = n >= 0 && n < int(fields_.size()) ? fields_[size_t(n)].get() : nullptr;
    return f && !f->hidden && !f->protect && !f->readOnly;
}

// Looks beyond `from`, never at it, and does not wrap. Step(-1, 1) therefore finds the first
// editable field and Step(FieldCount(), -1) the last; -1 means none.
int EntryScreen::Step(int from, int dir) const {
    for (int i = from + dir; i >= 0 && i < FieldCount(); i += dir)
        if (Editable(i)) return i;
    return -1;
}

void EntryScreen::ScrollTo(int n) {
    EntryField* f = Field(n);
    if (!f) return;
    int oldTop = top_;
    // Label and value are both brought into view. If they lie further apart than the window is
    // high, the second test wins and the lower one shows.
    int lo = std::min(f->row, f->labelRow), hi = std::max(f->row, f->labelRow);
    if (lo < top_) top_ = lo;
    // In a window 10 rows high with top_ 1, a field on row 12 moves top_ to 3.
    if (hi > top_ + Height() - 1) top_ = hi - Height() + 1;
    if (top_ != oldTop) DrawContents();
}

uint16_t EntryScreen::Process() {
    if (!ready_) return lastCmd_ = ccError;
    // The rules run before the first field is chosen, so one that they hide or protect is not
    // picked.
    if (rules) rules(*this);
    Draw();
    // A field set with SetCurrent is kept when it can be edited; otherwise the first editable one
    // is taken.
    if (!Editable(current_)) current_ = Step(-1, 1);
    if (current_ < 0) {
        // nothing to edit: wait for a command that ends the screen
        current_ = 0;
        // Movement commands have nowhere to go here and are ignored.
        for (;;) {
            uint16_t c = GetCommand();
            if (c == ccDone || c == ccSelect || Cancels(c) || IsUserCommand(c)) return lastCmd_ = c;
        }
    }
    bool forward = true;
    for (;;) {
        ScrollTo(current_);
        DrawField(current_);
        EntryField* f = Field(current_);
        // The field's help topic stands in for the window's only during Edit; a field with topic 0
        // leaves the window's in force.
        int savedTopic = helpTopic_;
        if (f->help) helpTopic_ = f->help;
        uint16_t c = f->Edit(*this, forward);
        helpTopic_ = savedTopic;
        // The field's mark is used up here and cleared for its next edit, while the screen's
        // changed_ stays set.
        if (f->changed) {
            changed_ = true;
            f->changed = false;
            if (rules) {
                // Runs before the next field is looked for, so Step already sees what the rules
                // hid or protected. Everything is redrawn because they may have altered other
                // fields.
                rules(*this);
                DrawContents();
            }
        }
        int leaving = current_;
        int next = current_;
        switch (c) {
        case ccNextField: case ccDown: case ccTab: case ccPageDn:
            next = Step(current_, 1);
            if (next < 0) next = Step(-1, 1);  // round to the first
            forward = true;
            break;
        case ccSelect:
            // Unlike Tab, Enter does not wrap: with no editable field further on it ends the
            // screen.
            next = Step(current_, 1);
            if (next < 0) {
                DrawField(leaving);
                return lastCmd_ = ccSelect;
            }
            forward = true;
            break;
        case ccPrevField: case ccUp: case ccBackTab: case ccPageUp:
            next = Step(current_, -1);
            // From the first editable field it goes round to the last.
            if (next < 0) next = Step(FieldCount(), -1);
            forward = false;
            break;
        case ccFirstRec: next = Step(-1, 1); forward = true; break;
        case ccLastRec: next = Step(FieldCount(), -1); forward = false; break;
        case ccMouseSel: {
            const MouseEvent& m = cp_.LastMouse();
            // A field with X1 10, col 5 and width 3 is hit from column 14 to 16. Fields that share
            // a place are told apart by Editable; a click beside them all leaves the current field
            // as it is.
            for (int i = 0; i < FieldCount(); ++i) {
                EntryField* g = Field(i);
                int r = ScreenRow(g->row);
                if (Editable(i) && r == m.row && m.col >= X1() + g->col - 1 && m.col < X1() + g->col - 1 + g->width) next = i;
            }
            forward = true;
            break;
        }
        default:
            // Whatever does not move between fields ends the screen, such as ccDone, the
            // cancelling commands and the program's own.
            DrawField(leaving);
            return lastCmd_ = c;
        }
        // Step gives -1 when it finds nothing. That must not become current_, since the loop uses
        // Field(current_) without a null test.
        if (next >= 0) current_ = next;
        // Drawn after current_ has moved, so the field just left gets its normal colors; the new
        // one is drawn at the top of the loop.
        DrawField(leaving);
    }
}

// --- StringField -------------------------------------------------------------------------------

StringField::StringField(std::string label, int labelRow, int labelCol, int row, int col, int width, std::string* value,
                         std::string picture, int maxLen, bool upperCase, int help)
    : EntryField(std::move(label), labelRow, labelCol, row, col, width,
                 picture.empty() ? std::string(size_t(std::max(1, maxLen)), 'X') : std::move(picture), help),
      value_(value) {
    upper = upperCase;
}

// Takes any text, as the picture was checked before in EditText.
bool StringField::Accept(const std::string& text, std::string&) {
    *value_ = text;
    return true;
}

// --- NumberField -------------------------------------------------------------------------------

NumberField::NumberField(std::string label, int labelRow, int labelCol, int row, int col, int width, std::function<int64_t()> get,
                         std::function<void(int64_t)> set, int64_t min, int64_t max, std::string picture, int help)
    : EntryField(std::move(label), labelRow, labelCol, row, col, width, picture.empty() ? std::string(size_t(width), '#') : picture,
                 help),
      get_(std::move(get)), set_(std::move(set)), min_(min), max_(max) {
    // Concerns drawing only: the editor loads the unpadded number from Display.
    rightAlign = true;
}

std::string NumberField::Display() { return std::to_string(get_()); }

bool NumberField::Accept(const std::string& text, std::string& message) {
    // Blanks go wherever they stand, so "1 2" is read as 12.
    std::string t;
    for (char c : text)
        if (c != ' ') t += c;
    auto range = [&] {
        message = "Value must be between " + std::to_string(min_) + " and " + std::to_string(max_);
        return false;
    };
    // An empty field means 0 but must still lie in the range: with a minimum of 1 it is refused.
    if (t.empty()) t = "0";
    size_t i = 0;
    bool neg = false;
    if (t[0] == '-') {
        // A range without negative numbers answers a minus with the range message, even for "-0".
        if (min_ >= 0) return range();
        neg = true;
        i = 1;
    }
    // Catches a lone "-" and caps the number at 18 digits, which fit an int64_t, so the loop below
    // cannot overflow.
    if (i >= t.size() || t.size() - i > 18) return range();
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        // The cast matters because isdigit is undefined for negative char values. A minus further
        // in, as in "1-2", ends here.
        if (!std::isdigit(uint8_t(t[i]))) {
            message = kIllegalCharacter;
            return false;
        }
        v = v * 10 + (t[i] - '0');
    }
    if (neg) v = -v;
    if (v < min_ || v > max_) return range();
    set_(v);
    return true;
}

uint16_t NumberField::Edit(EntryScreen& s, bool forward) {
    // edited left-aligned, shown right-aligned
    std::string pic;
    // With a negative minimum "999" is edited as "###", the character the default picture is made
    // of. The field's own picture is not altered.
    for (char c : picture) pic += (c == '9' || c == '1') && min_ < 0 ? '#' : c;
    return EditText(s, forward, pic);
}

std::unique_ptr<NumberField> WordField(std::string label, int labelRow, int labelCol, int row, int col, int width, uint16_t* v,
                                       uint16_t min, uint16_t max, std::string picture, int help) {
    // The bounds are 16-bit values and the setter runs only after the range check, so its cast
    // loses nothing. The same holds for the two functions below with their types.
    return std::make_unique<NumberField>(std::move(label), labelRow, labelCol, row, col, width, [v] { return int64_t(*v); },
                                         [v](int64_t x) { *v = uint16_t(x); }, min, max, std::move(picture), help);
}

std::unique_ptr<NumberField> IntegerField(std::string label, int labelRow, int labelCol, int row, int col, int width, int16_t* v,
                                          int16_t min, int16_t max, std::string picture, int help) {
    return std::make_unique<NumberField>(std::move(label), labelRow, labelCol, row, col, width, [v] { return int64_t(*v); },
                                         [v](int64_t x) { *v = int16_t(x); }, min, max, std::move(picture), help);
}

std::unique_ptr<NumberField> LongIntField(std::string label, int labelRow, int labelCol, int row, int col, int width, int32_t* v,
                                          int32_t min, int32_t max, std::string picture, int help) {
    return std::make_unique<NumberField>(std::move(label), labelRow, labelCol, row, col, width, [v] { return int64_t(*v); },
                                         [v](int64_t x) { *v = int32_t(x); }, min, max, std::move(picture), help);
}

// --- YesNoField --------------------------------------------------------------------------------

YesNoField::YesNoField(std::string label, int labelRow, int labelCol, int row, int col, bool* value, int help)
    : EntryField(std::move(label), labelRow, labelCol, row, col, 1, "Y", help), value_(value) {}

// Only the first letter counts, and anything but Y means no; nothing is refused. Edit below does
// not come this way.
bool YesNoField::Accept(const std::string& text, std::string&) {
    *value_ = !text.empty() && tv::dos::AsciiUpper(uint8_t(text[0])) == 'Y';
    return true;
}

uint16_t YesNoField::Edit(EntryScreen& s, bool) {
    // Keys write to the caller's value at once, so this copy is what a cancel or ccRestore puts
    // back.
    bool before = *value_;
    for (;;) {
        uint16_t c = CommandInPlace(s);
        if (Cancels(c)) {
            *value_ = before;
            return c;
        }
        if (c == ccChar) {
            char ch = char(tv::dos::AsciiUpper(s.Processor().LastChar()));
            if (ch == 'Y' || ch == 'N') *value_ = ch == 'Y';
            else if (ch == ' ') *value_ = !*value_;
            continue;
        }
        if (c == ccToggle || c == ccIncChoice || c == ccDecChoice) {
            *value_ = !*value_;
            continue;
        }
        if (c == ccRestore) {
            *value_ = before;
            continue;
        }
        // only what leaves the field ends it, as in the other fields: the mouse's hold and the
        // release of the click that came here are no command of the screen
        if (!EndsField(c)) continue;
        // Compared with the start: Y to N and back to Y is no change.
        changed = *value_ != before;
        return c;
    }
}

// --- ChoiceField -------------------------------------------------------------------------------

ChoiceField::ChoiceField(std::string label, int labelRow, int labelCol, int row, int col, int width, int* value,
                         std::vector<std::string> names, int help)
    : EntryField(std::move(label), labelRow, labelCol, row, col, width, std::string(size_t(width), 'X'), help), value_(value),
      names_(std::move(names)) {}

std::string ChoiceField::Display() {
    if (names_.empty()) return {};
    // A number outside the list only shows as the first name; the value itself stays until the
    // user steps.
    return *value_ >= 0 && *value_ < int(names_.size()) ? names_[size_t(*value_)] : names_[0];
}

bool ChoiceField::Accept(const std::string& text, std::string& message) {
    // The name must match exactly, case included; of two equal names the first one's number is
    // stored.
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == text) {
            *value_ = int(i);
            return true;
        }
    message = kIllegalCharacter;
    return false;
}

void ChoiceField::Step(int dir) {
    int n = int(names_.size());
    if (n == 0) return;
    // A value outside the list counts as 0. The remainder keeps its sign in C++, hence the added
    // n: with 3 names, a step of -1 from 0 gives (-1 + 3) % 3 = 2.
    int v = *value_ >= 0 && *value_ < n ? *value_ : 0;
    *value_ = ((v + dir) % n + n) % n;
}

uint16_t ChoiceField::Edit(EntryScreen& s, bool) {
    // May lie outside the list; a cancel puts back just that number, not the first name's.
    int before = *value_;
    for (;;) {
        uint16_t c = CommandInPlace(s);
        if (Cancels(c)) {
            *value_ = before;
            return c;
        }
        if (c == ccIncChoice || c == ccRight || (c == ccChar && (s.Processor().LastChar() == ' ' || s.Processor().LastChar() == '+'))) {
            Step(1);
            continue;
        }
        if (c == ccDecChoice || c == ccLeft || (c == ccChar && s.Processor().LastChar() == '-')) {
            Step(-1);
            continue;
        }
        if (c == ccRestore) {
            *value_ = before;
            continue;
        }
        if (!EndsField(c) && c != ccSelect) continue;
        // Stepping all the way round to the first value is no change.
        changed = *value_ != before;
        return c;
    }
}

// --- DateTimeField -----------------------------------------------------------------------------

DateTimeField::DateTimeField(std::string label, int labelRow, int labelCol, int row, int col, int32_t* value, std::string datePicture,
                             bool isTime, int help)
    : EntryField(std::move(label), labelRow, labelCol, row, col, int(datePicture.size()), DateMask(datePicture), help),
      value_(value), datePicture_(std::move(datePicture)), isTime_(isTime) {
    // Typing replaces characters instead of pushing the rest along. The base class is built before
    // the picture is moved into its member, so width and mask come from the full string.
    overwrite = true;
}

std::string DateTimeField::Display() {
    // A negative day means no date and shows as blank; times have no such value.
    if (!isTime_ && *value_ < 0) return {};
    return isTime_ ? FormatTime(datePicture_, *value_) : FormatDate(datePicture_, *value_);
}

bool DateTimeField::Accept(const std::string& text, std::string& message) {
    std::string t = text;
    // Trailing blanks may be gone from the edited text; the parsers get one as long as the
    // picture.
    t.resize(datePicture_.size(), ' ');
    // Nothing but blanks and separators, or no text at all, clears a date. A time has no empty
    // state and goes on to be parsed.
    if (text.find_first_not_of(" /:-.,") == std::string::npos && !isTime_) {
        *value_ = kNoDate;
        return true;
    }
    if (isTime_) {
        if (!ParseTime(datePicture_, t, *value_)) {
            message = "Invalid time";
            return false;
        }
        return true;
    }
    // Parsed into a local first, so a refused date leaves the value alone.
    int32_t day = 0;
    // With a last day of 65535, day 65535 is taken and 65536 refused.
    if (!ParseDate(datePicture_, t, day) || day < 0 || day > lastDay_) {
        message = "Invalid date";
        return false;
    }
    *value_ = day;
    return true;
}

}  // namespace tv::kit
