// kitdemo: a small program on the windowing kit for trying it by hand and for the end-to-end
// tests: a desktop with a key line and clock, a menu, a message box, a question, a pick list and
// the file dialog (which starts in the current directory).
//   kitdemo [/M] [/5]
#include <cctype>
#include <cstdio>
#include <string>

#include "platform/kit/kit.h"
#include "platform/terminal.h"
#include "toolui/boxes.h"
#include "toolui/filedialog.h"
#include "toolui/status.h"

using namespace tv;
using namespace tv::kit;
using namespace tv::toolui;

namespace {

void Desktop() {
    Screen& s = screen();
    s.Fill(1, 1, s.Rows(), s.Cols(), 0xB1, ColorMono(0x17, 0x07));
    std::string title = "Windowing kit demo";
    FastFill(s.Cols(), ' ', 1, 1, ColorMono(0x31, 0x70));
    FastWrite(title, 1, (s.Cols() - int(title.size())) / 2 + 1, ColorMono(0x31, 0x70));
    ShowKeyLine("[F1] Help  [ESC] Exit  [ENTER] Select");
}

std::string ItemText(uint32_t i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, " Item %04u", unsigned(i));
    return buf;
}

void RunPickList() {
    PickList list;
    if (list.Init(25, 6, 54, 18, DefaultColors(), wStandard | wScrollBar, 28, 500, ItemText) != kErrNone) return;
    list.SetTitle(" Pick an item ");
    uint16_t cmd = list.Process();
    list.Erase();
    if (cmd == ccSelect) ShowOkBox(" Status ", "You chose" + ItemText(list.Choice()), DefaultColors());
}

// The file dialog, folders included: first over the current directory, then over the folder of
// the file chosen last, on that file.
void RunFileDialog(std::string& last) {
    std::string name = last;
    if (!SelectFile(" Open File ", name, 79, DirectoryPart(last) + "*.*", DefaultColors(), true)) return;
    last = name;
    ShowOkBox(" Status ", "You chose " + name, DefaultColors());
}

}  // namespace

int main(int argc, char** argv) {
    bool tall = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.size() >= 2 && (a[0] == '/' || a[0] == '-')) {
            char c = char(std::toupper(uint8_t(a[1])));
            if (c == 'M') SetMonoDisplay(true);
            if (c == '5') tall = true;
        }
    }
    if (!StartTerminalScreen()) {
        std::fputs("kitdemo needs a terminal\n", stderr);
        return 1;
    }
    if (tall && !screen().SetTallMode(true)) ConsoleLine("43/50-line mode is not available on this terminal");
    DefaultHooks().idle = IdleClock;
    DefaultHooks().help = [](int) { ShowOkBox(" Help ", "Arrows move, Enter chooses, Esc leaves.", DefaultColors()); };
    Desktop();
    Menu menu;
    menu.SetHeader("Kit Demo Menu", ColorPair{0x1F, 0x0F});
    menu.AddItem("Message box", 1);
    menu.AddItem("Question", 2);
    menu.AddItem("Pick list", 3);
    menu.AddItem("File dialog", 4);
    menu.AddSeparator();
    menu.AddItem("Exit", 9);
    int rows = screen().Rows();
    if (menu.Init(30, rows / 2 - 4, 49, 0, DefaultColors()) != kErrNone) return 1;
    menu.SetSelection(3);
    std::string lastFile;
    for (bool done = false; !done;) {
        uint16_t cmd = menu.Process();
        if (cmd == ccQuit || cmd == ccAbort) break;
        if (cmd != ccSelect) continue;
        switch (menu.Selection()) {
        case 1: ShowOkBox(" Status ", "Printing complete...", DefaultColors()); break;
        case 2: {
            int yes = AskYesNo(" Question ", "Do you like this demo?", DefaultColors(), false);
            ShowOkBox(" Status ", yes ? "You answered Yes." : "You answered No.", DefaultColors());
            break;
        }
        case 3: RunPickList(); break;
        case 4: RunFileDialog(lastFile); break;
        case 9: done = true; break;
        }
    }
    menu.Done();
    EndTerminalScreen();
    std::puts("kitdemo ended");
    return 0;
}
