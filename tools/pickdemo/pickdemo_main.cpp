// pickdemo: the pickers of the sysop tools on the windowing kit, for trying them by hand and for
// the end-to-end tests: the colour picker, the @-code picker (with its number questions) and a
// prompt line with F5 and F6 and its live preview.
//   pickdemo [/M]
#include <cctype>
#include <cstdio>
#include <string>

#include "common/config.h"
#include "platform/kit/kit.h"
#include "platform/terminal.h"
#include "toolui/ansiwrite.h"
#include "toolui/boxes.h"
#include "toolui/codepicker.h"
#include "toolui/colorpicker.h"
#include "toolui/promptfield.h"
#include "toolui/promptpreview.h"
#include "toolui/status.h"

using namespace tv;
using namespace tv::kit;
using namespace tv::toolui;

namespace {

// Runs a small menu over a painted desktop, from which each picker can be opened again and again.
// main prepares the terminal, the sample board names and the idle and help hooks before the first
// menu is shown, then loops until Exit or a quit command. The chosen colour and the prompt text
// live in main and are passed by reference, so a picker opens on the result of its previous use.
// The windows are placed from the screen's row count, so they stay near the middle on taller
// terminals.
void Desktop() {
    Screen& s = screen();
    s.Fill(1, 1, s.Rows(), s.Cols(), 0xB1, ColorMono(0x17, 0x07));
    std::string title = "Sysop tool pickers demo";
    FastFill(s.Cols(), ' ', 1, 1, ColorMono(0x31, 0x70));
    FastWrite(title, 1, (s.Cols() - int(title.size())) / 2 + 1, ColorMono(0x31, 0x70));
    ShowKeyLine("[F1] Help  [ESC] Exit  [ENTER] Select");
}

// attr is both the starting colour and the result. The box appears only when ChooseColor reports a
// choice.
void PickAColour(uint8_t& attr) {
    int rows = screen().Rows();
    if (ChooseColor(15, rows / 2 - 9, " Palette ", attr, DefaultColors(), ColorPickerKind::Prompt))
        ShowOkBox(" Status ", "You chose " + ColorCode(attr), DefaultColors());
}

void PickACode() {
    int rows = screen().Rows();
    std::string code = ChooseCode(13, rows / 2 - 9, 20, " @ Codes ", DefaultColors(), true);
    // An empty string means that no code was picked.
    if (!code.empty()) ShowOkBox(" Status ", "You chose " + code, DefaultColors());
}

// Edits the caller's string in place and puts the old text back unless the form ends with ccDone
// or ccSelect.
void EditAPrompt(std::string& prompt) {
    int rows = screen().Rows();
    int top = rows / 2 - 3;
    // The preview is a single row three above the window: with 25 rows, top is 9 and the preview
    // is on row 6. The field gets its address, so it must outlive Process.
    PromptPreviewArea preview{4, top - 3, 79, top - 3};
    // Only the preview row is saved here, since it lies outside the entry window; it is put back
    // after the window is closed.
    SavedScreen under = SaveScreen(preview.left, preview.top, preview.right, preview.top);
    FastFill(preview.right - preview.left + 1, ' ', preview.top, preview.left, 0x07);
    EntryScreen s;
    if (s.Init(3, top, 77, top + 4, DefaultColors()) != kErrNone) return;
    s.SetTitle(" Edit Prompt ");
    // the pickers' headers act as their keys
    const struct { const char* text; int dx; uint8_t cmd; } headers[] = {
        {"\x01 F5\x01 Color ", 2, kCmdPickColor}, {"\x01 F6\x01 Codes ", 13, kCmdPickCode}};
    for (const auto& h : headers) {
        int n = AddColorHeader(s, h.text, HeaderEdge::Top, h.dx, 0, NormalHeader());
        int col, row;
        s.Header(n)->Position(s, col, row);
        // The two \x01 marks take no column and the end column is inclusive, hence the 3: " F5
        // Color " is 12 characters with its marks, 10 on screen, and ends at col + 9.
        s.Processor().AddClickZone(col, row, col + int(std::string(h.text).size()) - 3, row, h.cmd);
    }
    AddColorHeader(s, "\x01 F10\x01 Save ", HeaderEdge::Bottom, 2, 0, NormalHeader());
    AddPromptField(s, "Prompt", 2, 2, &prompt, 2, 10, 60, "", 0, &preview, 75);
    // The copy must be taken before Process, which changes prompt directly through the field's
    // pointer.
    std::string saved = prompt;
    uint16_t end = s.Process();
    s.Done();
    RestoreScreen(under);
    if (end == ccDone || end == ccSelect) ShowOkBox(" Status ", "Prompt: " + prompt, DefaultColors());
    else prompt = saved;
    ForgetPromptPreview();
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Only the first letter after the slash or dash is tested, in either case. The switch
        // comes before Desktop, whose ColorMono calls choose between colour and mono attributes.
        if (a.size() >= 2 && (a[0] == '/' || a[0] == '-') && std::toupper(uint8_t(a[1])) == 'M') SetMonoDisplay(true);
    }
    if (!StartTerminalScreen()) {
        std::fputs("pickdemo needs a terminal\n", stderr);
        return 1;
    }
    InitAnsi();
    board().Config.BbsName = "Lighthouse BBS";
    board().Config.SysopName = "Pat Sysop";
    DefaultHooks().idle = IdleClock;
    // The same text is shown for every topic, as the number passed in is ignored.
    DefaultHooks().help = [](int) {
        ShowOkBox(" Help ", "Arrows move, Enter chooses, F5 and F6 pick, Esc leaves.", DefaultColors());
    };
    Desktop();
    Menu menu;
    menu.SetHeader("Picker Demo Menu", ColorPair{0x1F, 0x0F});
    menu.AddItem("Colour picker", 1);
    menu.AddItem("@-code picker", 2);
    menu.AddItem("Prompt line", 3);
    menu.AddSeparator();
    menu.AddItem("Exit", 9);
    int rows = screen().Rows();
    if (menu.Init(30, rows / 2 - 4, 49, 0, DefaultColors()) != kErrNone) return 1;
    uint8_t attr = 0x07;
    std::string prompt = "@0B@Welcome to @BBS@, @FIRST@!";
    for (bool done = false; !done;) {
        uint16_t cmd = menu.Process();
        if (cmd == ccQuit || cmd == ccAbort) break;
        // Anything but a selection goes back to the menu without looking at Selection, which
        // returns the numbers given to AddItem.
        if (cmd != ccSelect) continue;
        switch (menu.Selection()) {
        case 1: PickAColour(attr); break;
        case 2: PickACode(); break;
        case 3: EditAPrompt(prompt); break;
        case 9: done = true; break;
        }
    }
    // The menu is closed while the screen still exists, and the closing message is printed only
    // after the terminal screen has ended.
    menu.Done();
    EndTerminalScreen();
    std::puts("pickdemo ended");
    return 0;
}
