// The file dialog of the sysop tools: a name line, a list of the current directory's entries with
// an information line about the highlighted one, and OK and Cancel buttons.
//
//   std::string name;
//   if (SelectFile(" Load Prompts ", name, 79, "C:\\BBS\\LANG\\*.PRM", colours, false)) Load(name);
//
// On the name line (60 characters shown 26 wide, upper case) a name, a path or a mask is typed;
// Tab and Shift+Tab move between the name line and the list; Enter (and Alt+K) accepts: in the
// list a directory is entered and a file chosen; on the name line a text without "\" or ":" is
// taken in the list's directory, a mask or a directory is listed, anything else is chosen as it
// stands. Esc cancels. The mouse: a click on the name line gives it the focus, in the list it
// highlights (a second click chooses), and a button acts when it is released on it.
//
// A chosen path longer than the caller's limit is refused with a message and the dialog stays;
// a path is never cut. The information line shows the entry's own date and time of its last
// change, in local time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kit/dirlist.h"
#include "platform/kit/lineedit.h"
#include "platform/kit/window.h"

namespace tv::toolui {

using kit::ColorSet;

// The command that moves the focus between the name line and the list (Tab, Shift+Tab).
constexpr uint8_t kFocusCommand = 232;

// The dialog's own keys, consulted before the kit's sets: Tab and Shift+Tab give 232, Alt+K 200.
// A program may bind more (they end nothing: the dialog ignores commands it does not know).
kit::KeyTable& FileDialogKeys();
// Binds Tab and Shift+Tab to 232 in the dialog's keys and the directory lists' command set.
void InitFileDialogKeys();

class TFileDialog;

class TFileList : public kit::DirList {
public:
    explicit TFileList(TFileDialog& dialog);
    // The list's directory + the highlighted name; for a directory a "\" and the mask follow,
    // for ".." the parent directory and the mask. Empty when nothing is highlighted.
    std::string CurrentPath() const;
    // After every move: the path on the name line's place and the information line.
    void OnMove() override;
    // "Reading files..." in a small window while a directory is read.
    void ReadingFiles(bool reading) override;
    // A press that reached the list while it had no focus only gives it the focus: it never
    // chooses the item it lands on.
    void ForgetPress() { pressWasCurrent_ = false; }

private:
    TFileDialog& dialog_;
    kit::Window reading_;
};

// How the buttons are drawn: the tools' own colours (the display-file editor's are 2Eh and 20h,
// without the first letter lit).
struct FileDialogButtons {
    kit::ColorPair focused{0x3E, 0x7F}, normal{0x30, 0x70}, letter{0x3F, 0x7F};
    bool litLetter = true;
};

class TFileDialog : public kit::CommandWindow {
public:
    TFileDialog();
    FileDialogButtons buttons;
    // The window (columns 18 to 62, rows R/2 - 7 to R/2 + 8 for R screen rows), the list and the
    // name line; a kit error when they cannot be made.
    int Init(const std::string& title, const ColorSet& colours, bool dirsToo);
    // Runs the dialog from `mask`'s directory, the entry named like `name`'s file part
    // highlighted; true when a file was chosen, and `name` holds its full path. A drive fault
    // met while browsing stays inside the dialog: the DOS layer's fault flags are taken.
    bool Execute(std::string& name, int maxLen, const std::string& mask);
    void Done() override;
    void DrawContents() override;

    // Acts on Enter: true when the dialog ends with a choice.
    bool AcceptName();
    // An 8-column button at an interior place: focused or not, up (with its shadow) or pressed.
    void DrawButton(const std::string& text, int row, int col, bool focused, bool pressed);

    TFileList& List() { return list_; }
    kit::LineEditor& NameLine() { return nameLine_; }
    bool ListFocused() const { return listFocus_; }
    void FocusList(bool on);
    const std::string& Chosen() const { return chosen_; }

    // Places inside the window (interior rows and columns).
    static constexpr int kNameRow = 2, kNameCol = 2, kNameWidth = 26, kNameMax = 60;
    static constexpr int kButtonCol = 32, kOkRow = 2, kCancelRow = 5;
    int InfoRow() const { return Height(); }

private:
    bool Choose(const std::string& path);
    // 0 none, 1 OK, 2 Cancel: the button at a screen place.
    int ButtonAt(int col, int row) const;
    void DrawButtons(int pressed);
    bool Mouse(uint16_t cmd, bool& end);

    TFileList list_;
    kit::LineEditor nameLine_;
    bool dirsToo_ = false;
    bool listFocus_ = false;
    int maxLen_ = 79;
    int tracking_ = 0;  // the button the left button went down on
    std::string chosen_;
};

// The information line of the highlighted entry: its name padded to 13, "Directory " or its size
// padded to 10, its date ("nnn dd, yyyy") padded to 14 and its time ("HH:mmte") padded to 8.
std::string EntryInfoText(const kit::DirEntry& e);
// Clears the dialog's information line and writes the highlighted entry's, in the information
// colour; only the cleared line while the list is empty.
void ShowEntryInfo(TFileDialog& d);

// Init, Execute and Done of a dialog titled `title`; false when it cannot be made or is cancelled
// (then `name` is as it was).
bool SelectFile(const std::string& title, std::string& name, int maxLen, const std::string& mask, const ColorSet& colours,
                bool dirsToo);

}  // namespace tv::toolui
