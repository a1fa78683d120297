/*
 * Runs a modal dialog in which the user types a name or picks one from a directory list, and hands
 * back the chosen path. Execute reads the list, then loops over commands and passes them to the
 * name line, the list or the mouse handling, depending largely on listFocus_. Enter, Alt+K, the OK
 * button and a choice in the list meet in AcceptName, which either lists another directory or
 * stores the path in chosen_. Init must succeed before Execute, and Done releases the list and the
 * window; SelectFile does the three in order.
 */
#include "toolui/filedialog.h"

#include <algorithm>

#include "platform/country.h"
#include "platform/dosfs.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/dates.h"
#include "platform/kit/fastwrite.h"
#include "platform/memory.h"
#include "toolui/boxes.h"

namespace tv::toolui {

using namespace tv::kit;

namespace {

std::string Pad(std::string s, size_t n) {
    s.resize(std::max(s.size(), n), ' ');
    return s;
}

std::string Upper(std::string s) {
    for (char& c : s) c = char(tv::dos::AsciiUpper(uint8_t(c)));
    return s;
}

// The list's frame lies at interior columns 1 and 28 of the dialog, rows 4 and 15.
constexpr int kListTop = 4, kListBottom = 15, kListRight = 28;

}  // namespace

KeyTable& FileDialogKeys() {
    static KeyTable keys = [] {
        KeyTable k;
        k.Bind({kKeyTab}, kFocusCommand);
        k.Bind({kKeyShiftTab}, kFocusCommand);
        k.Bind({KeyAlt('K')}, ccUser0);
        return k;
    }();
    return keys;
}

void InitFileDialogKeys() {
    for (KeyTable* t : {&FileDialogKeys(), &DirListCommands()}) {
        t->Bind({kKeyTab}, kFocusCommand);
        t->Bind({kKeyShiftTab}, kFocusCommand);
    }
}

// --- TFileList ---------------------------------------------------------------------------------

TFileList::TFileList(TFileDialog& dialog) : DirList(DirListCommands(), &FileDialogKeys()), dialog_(dialog) {}

std::string TFileList::CurrentPath() const {
    const DirEntry* e = Current();
    if (!e) return {};
    if (e->name == "..") {
        // the parent itself, rather than a path through ".."
        std::string here = Directory().substr(0, Directory().size() - 1);
        // The trailing separator is already dropped, so "C:\SUB" gives "C:\" here and, with the
        // mask, "C:\*.*".
        return DirectoryPart(here) + Mask();
    }
    std::string p = FullName(*e);
    if (e->IsDir()) p += Directory().back() + Mask();
    return p;
}

void TFileList::OnMove() {
    if (!dialog_.Drawn()) return;
    std::string p = CurrentPath();
    // A path too long for the field loses its start: of 40 characters the last 26 are shown, so
    // the end of the entry's name stays in view.
    if (int(p.size()) > TFileDialog::kNameWidth) p = p.substr(p.size() - TFileDialog::kNameWidth);
    dialog_.WriteAt(TFileDialog::kNameRow, TFileDialog::kNameCol, Pad(p, TFileDialog::kNameWidth),
                    dialog_.Attr(&ColorSet::Field));
    ShowEntryInfo(dialog_);
}

void TFileList::ReadingFiles(bool reading) {
    static const std::string kText = "Reading files...";
    if (!reading) {
        reading_.Done();
        return;
    }
    int len = int(kText.size()), row = screen().Rows() / 2;
    if (reading_.Init(40 - len / 2, row, 39 + len - len / 2, row, Colors(), wStandard | wHideCursor) != kErrNone) return;
    reading_.Draw();
    reading_.WriteAt(1, 1, kText, reading_.Attr(&ColorSet::Text));
    screen().Flush();
}

// --- TFileDialog -------------------------------------------------------------------------------

TFileDialog::TFileDialog() : CommandWindow(EditorCommands(), &FileDialogKeys()), list_(*this) {}

int TFileDialog::Init(const std::string& title, const ColorSet& colours, bool dirsToo) {
    int r = screen().Rows() / 2;
    int st = Window::Init(18, r - 7, 62, r + 8, colours, wStandard | wDoubleFrame);
    if (st != kErrNone) return st;
    if (!title.empty()) SetTitle(title);
    // The list lies just inside its frame: on 25 rows X1 is 18 and Y1 is 5, which gives columns 19
    // to 44 and rows 9 to 18.
    st = list_.Init(X1() + 1, Y1() + kListTop, X1() + kListRight - 2, Y1() + kListBottom - 2, colours);
    if (st != kErrNone) {
        Window::Done();
        return st;
    }
    size_t avail = MemAvail();
    // Leaves 10000 bytes for the rest of the program. The comparison comes first because avail is
    // unsigned and the subtraction would wrap to a huge limit; with 10000 or less the limit is 1.
    list_.SetMemoryLimit(avail > 10000 ? avail - 10000 : 1);
    nameLine_.InitPlain(kNameMax, kNameWidth, true);
    dirsToo_ = dirsToo;
    listFocus_ = false;
    return kErrNone;
}

void TFileDialog::Done() {
    list_.Done();
    Window::Done();
}

// Both states cover the same nine columns on two rows, so drawing one fully replaces the other.
// Pressed, the caption moves one column right over the shadow, and the cells it uncovers are
// blanked.
void TFileDialog::DrawButton(const std::string& text, int row, int col, bool focused, bool pressed) {
    HideMouse();
    std::string caption(8, ' ');
    int at = std::max(0, (8 - int(text.size())) / 2);
    caption.replace(size_t(at), std::min<size_t>(text.size(), 8), text.substr(0, 8));
    uint8_t a = ColorMono(focused ? buttons.focused : buttons.normal), hot = ColorMono(buttons.letter);
    uint8_t shadow = ColorMono(0x10, 0x00), blank = Attr(&ColorSet::Text);
    int x = pressed ? col + 1 : col;
    if (pressed) WriteAt(row, col, " ", blank);
    WriteAt(row, x, caption, a);
    size_t first = caption.find_first_not_of(' ');
    if (first != std::string::npos && buttons.litLetter) WriteAt(row, x + int(first), caption.substr(first, 1), hot);
    if (pressed) {
        FillAt(row + 1, col + 1, 8, ' ', blank);
    } else {
        WriteAt(row, col + 8, "\xDC", shadow);
        FillAt(row + 1, col + 1, 8, 0xDF, shadow);
    }
    ShowMouse();
}

void TFileDialog::DrawButtons(int pressed) {
    DrawButton("OK", kOkRow, kButtonCol, true, pressed == 1);
    DrawButton("Cancel", kCancelRow, kButtonCol, false, pressed == 2);
}

void TFileDialog::DrawContents() {
    WriteAt(1, kNameCol, "File", Attr(&ColorSet::Prompt));
    DrawButtons(0);
    list_.Draw();
    ShowEntryInfo(*this);
}

int TFileDialog::ButtonAt(int col, int row) const {
    // Screen places become 1-based interior ones: column 49 in a window starting at 18 is 32. Nine
    // columns count as the button, because a pressed one reaches one column further right.
    int c = col - X1() + 1, r = row - Y1() + 1;
    if (c < kButtonCol || c > kButtonCol + 8) return 0;
    return r == kOkRow ? 1 : r == kCancelRow ? 2 : 0;
}

// Switches the command set along with the focus, so that keys are read as list moves or as
// editing. A call that changes nothing returns before the name line is reloaded, which keeps text
// being typed.
void TFileDialog::FocusList(bool on) {
    if (on == listFocus_) return;
    listFocus_ = on;
    if (on) {
        cp_.SetClassSet(DirListCommands());
        list_.OnMove();
        return;
    }
    cp_.SetClassSet(EditorCommands());
    // the highlighted entry's path; where the full path does not fit, its name, which the
    // dialog takes in the list's directory again
    std::string p = list_.CurrentPath();
    if (int(p.size()) > kNameMax) {
        const DirEntry* e = list_.Current();
        p = e ? e->name + (e->IsDir() ? list_.Directory().back() + list_.Mask() : std::string()) : std::string();
    }
    if (!p.empty()) nameLine_.Load(p, false);
    nameLine_.ReplaceOnType(!p.empty());
}

bool TFileDialog::Choose(const std::string& path) {
    if (int(path.size()) > maxLen_) {
        ShowOkBox(" Error ", "The path is longer than " + std::to_string(maxLen_) + " characters", Colors());
        return false;
    }
    chosen_ = path;
    return true;
}

// True comes only from Choose. Entering a directory or listing a mask returns false, so the dialog
// goes on with the new list.
bool TFileDialog::AcceptName() {
    if (listFocus_) {
        const DirEntry* e = list_.Current();
        if (!e) return false;
        if (e->IsDir()) {
            list_.EnterDirectory();
            return false;
        }
        return Choose(list_.FullName(*e));
    }
    std::string text = nameLine_.Text();
    size_t lead = text.find_first_not_of(' ');
    text = lead == std::string::npos ? std::string() : text.substr(lead);
    if (text.find_first_of("\\:/") == std::string::npos) text = list_.Directory() + text;
    std::string bare = text;
    // A closing separator is dropped for the directory test, "c:\sub\" to "c:\sub", but a drive
    // root such as "C:\" keeps it, since "C:" alone means the drive's current directory.
    if (bare.size() > 1 && (bare.back() == '\\' || bare.back() == '/') && !(bare.size() == 3 && bare[1] == ':')) bare.pop_back();
    bool isDir = !HasWildcard(text) && dos::DirExists(bare);
    if (HasWildcard(text) || isDir) {
        std::string spec = text;
        if (isDir) {
            char sep = bare.find('/') != std::string::npos ? '/' : '\\';
            spec = bare.back() == sep ? bare + list_.Mask() : bare + sep + list_.Mask();
        }
        // The directory bit is added to whatever the list was read with, so this read includes
        // subdirectories even if the dialog was opened without them.
        if (list_.Read(spec, uint8_t(list_.Attribute() | dos::kAttrDirectory)) != dos::kOk) {
            ShowOkBox(" Error ", "Path not found", Colors());
            return false;
        }
        FocusList(true);
        return false;
    }
    return Choose(text);
}

bool TFileDialog::Mouse(uint16_t cmd, bool& end) {
    const MouseEvent& m = cp_.LastMouse();
    // While a button is held, tracking_ claims every mouse command, so dragging over the list or
    // the name line does nothing there. Moving off the button draws it up, moving back draws it
    // pressed.
    if (tracking_) {
        bool on = ButtonAt(m.col, m.row) == tracking_;
        if (cmd == ccMouseRelease) {
            int b = tracking_;
            tracking_ = 0;
            DrawButtons(0);
            if (on) end = b == 2 || AcceptName();
            // Cancel ends the dialog with chosen_ empty, which is how Execute tells it from OK.
            if (on && b == 2) chosen_.clear();
        } else {
            DrawButtons(on ? tracking_ : 0);
        }
        return true;
    }
    if (cmd == ccMouseSel) {
        if (int b = ButtonAt(m.col, m.row)) {
            tracking_ = b;
            DrawButtons(b);
            return true;
        }
        int c = m.col - X1() + 1, r = m.row - Y1() + 1;
        if (InInterior(m.col, m.row) && r <= 2 && c <= kListRight) {
            // into the line being edited: the cursor goes there
            if (!listFocus_) nameLine_.ClickAt(m, Y1() + kNameRow - 1, X1() + kNameCol - 1);
            FocusList(false);
            return true;
        }
        if (list_.Contains(m.col, m.row) && !listFocus_) {
            FocusList(true);
            // The choice reported for this press is dropped: the list has just gained the focus,
            // so the item is highlighted and a second click is what chooses it.
            bool chosen = false;
            list_.HandleCommand(cmd, chosen, cp_);
            list_.ForgetPress();
            return true;
        }
    }
    if (!listFocus_) return true;
    bool chosen = false;
    list_.HandleCommand(cmd, chosen, cp_);
    if (chosen) end = AcceptName();
    return true;
}

bool TFileDialog::Execute(std::string& name, int maxLen, const std::string& mask) {
    if (!ready_) return false;
    maxLen_ = maxLen;
    chosen_.clear();
    tracking_ = 0;
    std::string spec = mask.empty() ? std::string("*.*") : mask;
    uint8_t attr = dirsToo_ ? dos::kAttrDirectory : 0;
    // a mask in a directory that is not there: its name in the current directory
    if (list_.Read(spec, attr) != dos::kOk && list_.Read(NamePart(spec), attr) != dos::kOk) return false;
    list_.SelectByName(Upper(NamePart(name)));
    // Set to true first so that FocusList(false) does not return early but installs the editing
    // command set, whatever an earlier run left behind.
    listFocus_ = true;
    FocusList(false);
    std::string start = Upper(name);
    // Comes after FocusList, which may have loaded the highlighted entry's path; the caller's name
    // replaces it, even when empty. Over 60 characters, the file part alone is loaded.
    nameLine_.Load(int(start.size()) <= kNameMax ? start : NamePart(start), true);
    nameLine_.ReplaceOnType(!start.empty());  // the dialog's path: a name typed at once replaces it
    Draw();
    ShowMouse();
    bool end = false, ok = false;
    while (!end) {
        if (!listFocus_) nameLine_.Draw(Y1() + kNameRow - 1, X1() + kNameCol - 1, Attr(&ColorSet::SelField));
        else list_.DrawContents();
        uint16_t cmd = GetCommand();
        switch (cmd) {
        case kFocusCommand: FocusList(!listFocus_); continue;
        case ccQuit: case ccAbort: end = true; continue;
        // Alt+K accepts directly in either focus, while Enter in the list goes through the list's
        // handler after the switch. When AcceptName returns false, the loop runs on.
        case ccSelect: case ccUser0:
            if (cmd == ccSelect && listFocus_) break;  // the list's own Enter, below
            end = ok = AcceptName();
            continue;
        case ccMouseSel: case ccMouseHold: case ccMouseRelease:
            Mouse(cmd, end);
            ok = end && !chosen_.empty();
            continue;
        }
        if (listFocus_) {
            bool chosen = false;
            list_.HandleCommand(cmd, chosen, cp_);
            if (chosen) end = ok = AcceptName();
        } else {
            nameLine_.Handle(cmd, cp_);
        }
    }
    HideMouse();
    HiddenCursor();
    // Faults met while browsing are dropped here, or the next IoFailed would report them as
    // belonging to the caller's own file operation.
    dos::TakeCriticalFlags();
    if (ok) name = chosen_;
    return ok;
}

// --- The information line ----------------------------------------------------------------------

std::string EntryInfoText(const DirEntry& e) {
    // The fields add up to 13 + 10 + 14 + 8 = 45 columns, the width of the dialog's interior, as
    // long as none outgrows its padding.
    std::string s = Pad(e.name, 13);
    s += e.IsDir() ? std::string("Directory ") : Pad(std::to_string(e.size), 10);
    s += Pad(FormatDate("nnn dd, yyyy", e.day), 14);
    s += Pad(FormatTime("HH:mmte", e.seconds), 8);
    return s;
}

void ShowEntryInfo(TFileDialog& d) {
    if (!d.Drawn()) return;
    uint8_t a = d.Attr(&ColorSet::Info);
    d.FillAt(d.InfoRow(), 1, d.Width(), ' ', a);
    const DirEntry* e = d.List().Current();
    if (e && !d.List().Empty()) d.WriteAt(d.InfoRow(), 1, EntryInfoText(*e), a);
}

bool SelectFile(const std::string& title, std::string& name, int maxLen, const std::string& mask, const ColorSet& colours,
                bool dirsToo) {
    TFileDialog d;
    if (d.Init(title, colours, dirsToo) != kErrNone) return false;
    bool ok = d.Execute(name, maxLen, mask);
    d.Done();
    return ok;
}

}  // namespace tv::toolui
