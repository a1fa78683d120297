// kitdemo: a small program on the windowing kit for trying it by hand and for the end-to-end
// tests: a desktop with a key line and clock, a menu, a message box, a question, a pick list, the
// file dialog (which starts in the current directory), the text browser with a ruler, and the
// help viewer on F1 over the demo's own help text.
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

// Paints the background first, then the title row and the key line over it; the other order would
// wipe them out.
void Desktop() {
    Screen& s = screen();
    s.Fill(1, 1, s.Rows(), s.Cols(), 0xB1, ColorMono(0x17, 0x07));
    std::string title = "Windowing kit demo";
    FastFill(s.Cols(), ' ', 1, 1, ColorMono(0x31, 0x70));
    // Columns count from 1, hence the + 1: on 80 columns the 18-character title starts at (80 -
    // 18) / 2 + 1 = 32.
    FastWrite(title, 1, (s.Cols() - int(title.size())) / 2 + 1, ColorMono(0x31, 0x70));
    ShowKeyLine("[F1] Help  [ESC] Exit  [ENTER] Select");
}

// The pick list calls this for the text of an item, so no list of 500 strings is kept. The leading
// space also separates the item from "You chose" in the message box.
std::string ItemText(uint32_t i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, " Item %04u", unsigned(i));
    return buf;
}

void RunPickList() {
    PickList list;
    if (list.Init(25, 6, 54, 18, DefaultColors(), wStandard | wScrollBar, 28, 500, ItemText) != kErrNone) return;
    list.SetTitle(" Pick an item ");
    list.SetHelpTopic(2);
    uint16_t cmd = list.Process();
    // The list is taken off the screen before the message box opens. Its choice can still be read
    // afterwards, because the object lives to the end of the function.
    list.Erase();
    if (cmd == ccSelect) ShowOkBox(" Status ", "You chose" + ItemText(list.Choice()), DefaultColors());
}

// Help topics: 1 the menu, 2 the pick list, 3 the file dialog, 4 the browser.
const char* const kHelpText =
    "The demo's help, one topic for each of its windows.\n"
    "@@1 Kit Demo Menu\n"
    "Up and Down move the highlight, Enter runs the item, and\n"
    "the first letter of an item runs it at once; so does a\n"
    "click on it. Esc leaves the demo.\n"
    "\n"
    "F1 shows the help of the window in front. Inside the help,\n"
    "F1 shows the index of topics, PgUp and PgDn turn the\n"
    "pages, and Esc closes it.\n"
    "@@2 Pick list\n"
    "500 items. The arrows, PgUp, PgDn, Home and End move;\n"
    "typing the start of an item finds it. Enter chooses, and\n"
    "so does a second click on the highlighted item. Esc leaves\n"
    "without a choice.\n"
    "@@3 File dialog\n"
    "Type a name, a path or a mask (*.TXT) on the name line, or\n"
    "Tab to the list of the directory: folders first, then the\n"
    "files. Enter on a folder enters it, on a file chooses it.\n"
    "The bottom line tells the highlighted entry's size, date\n"
    "and time. OK chooses; Cancel or Esc leaves.\n"
    "@@4 File browser\n"
    "The arrows scroll by lines and columns, PgUp and PgDn by\n"
    "pages, Ctrl+PgUp and Ctrl+PgDn to the start and the end,\n"
    "Home and End to the first column and to the end of the\n"
    "longest line. F3 shows or hides a ruler over the columns\n"
    "of an 8.3 file name. Esc closes the file.\n";

// Installed as the kit's help hook. The topic is the number a window set with SetHelpTopic and
// must match an @@ heading in kHelpText; otherwise a message box says there is no help.
void ShowDemoHelp(int topic) {
    static HelpFile file;
    // The text is parsed at the first request only; the static object keeps the topics for later
    // ones.
    if (file.Topics().empty()) file.Parse(kHelpText);
    int rows = screen().Rows();
    HelpWindow w;
    // The window is 15 rows high around the middle of the screen: with 25 rows it runs from 5 to
    // 19, with 50 from 18 to 32.
    if (w.Init(10, rows / 2 - 7, 70, rows / 2 + 7, DefaultColors()) != kErrNone) return;
    w.AddHeader(" PgUp/PgDn ", HeaderEdge::BottomRight, -12, 0);
    w.AddHeader(" F1 Index ", HeaderEdge::BottomLeft, 2, 0);
    if (!w.Show(file, topic)) ShowOkBox(" Status ", "Sorry, no help available", DefaultColors());
}

// The file dialog, folders included: first over the current directory, then over the folder of
// the file chosen last, on that file. True when a file was chosen.
bool PickFile(const std::string& title, std::string& last) {
    TFileDialog d;
    if (d.Init(title, DefaultColors(), true) != kErrNone) return false;
    d.SetHelpTopic(3);
    // The dialog works on a copy, so leaving it without a choice keeps the file chosen last.
    std::string name = last;
    bool ok = d.Execute(name, 79, DirectoryPart(last) + "*.*");
    d.Done();
    if (ok) last = name;
    return ok;
}

void RunFileDialog(std::string& last) {
    if (PickFile(" Open File ", last)) ShowOkBox(" Status ", "You chose " + last, DefaultColors());
}

// A file in the browser; F3 shows or hides a ruler over columns 1 to 12.
void RunBrowser(std::string& last) {
    if (!PickFile(" View File ", last)) return;
    KeyTable keys;
    // Binding F3 to command 203 makes Process return that number, which the loop below waits for.
    // The table is declared before the browser that holds a pointer to it, so it is destroyed
    // after it.
    keys.Bind({KeyF(3)}, 203);
    Browser b(&keys);
    int rows = screen().Rows();
    if (b.Init(3, 3, 78, rows - 3, DefaultColors()) != kErrNone) return;
    if (b.Open(last) != 0) {
        ShowOkBox(" Error ", "Cannot read " + last, DefaultColors());
        return;
    }
    b.SetTitle(" " + last + " ");
    b.SetHelpTopic(4);
    ShowKeyLine("[F1] Help  [F3] Ruler  [ESC] Close");
    // Command 203 toggles the ruler and goes back into the browser; any other result closes the
    // file.
    while (b.Process() == 203) {
        // The ruler is created at the first F3 and only switched after that, so repeated presses
        // do not pile up rulers.
        if (b.RulerCount() == 0) b.AddRuler({" Name ", 1, 12, false, true});
        b.Ruler(0).shown = !b.Ruler(0).shown;
        b.Draw();
    }
    b.Erase();
    // Puts back the key line of the menu, which the browser's own had replaced.
    ShowKeyLine("[F1] Help  [ESC] Exit  [ENTER] Select");
}

}  // namespace

int main(int argc, char** argv) {
    bool tall = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Only the character after the slash or dash counts, in either case: /M, -m and /mono all
        // select the mono display. Other arguments are ignored.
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
    // The taller screen is optional: if the terminal refuses it, the demo says so and goes on with
    // the rows it has.
    if (tall && !screen().SetTallMode(true)) ConsoleLine("43/50-line mode is not available on this terminal");
    // The hooks are set before the first window runs, so that the clock and F1 work in all of
    // them. ShowDemoHelp gets the topic of the window in front.
    DefaultHooks().idle = IdleClock;
    DefaultHooks().help = ShowDemoHelp;
    Desktop();
    Menu menu;
    menu.SetHeader("Kit Demo Menu", ColorPair{0x1F, 0x0F});
    // The number given with each item is what Selection returns for it, so it must match the cases
    // of the switch below.
    menu.AddItem("Message box", 1);
    menu.AddItem("Question", 2);
    menu.AddItem("Pick list", 3);
    menu.AddItem("File dialog", 4);
    menu.AddItem("View a file", 5);
    menu.AddSeparator();
    menu.AddItem("Exit", 9);
    int rows = screen().Rows();
    if (menu.Init(30, rows / 2 - 4, 49, 0, DefaultColors()) != kErrNone) return 1;
    menu.SetHelpTopic(1);
    menu.SetSelection(3);
    // Shared by the file dialog and the browser: a file chosen in one is where the other starts.
    std::string lastFile;
    for (bool done = false; !done;) {
        uint16_t cmd = menu.Process();
        // Both ways of leaving without a choice end the demo; any other command that is not a
        // selection just returns to the menu.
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
        case 5: RunBrowser(lastFile); break;
        case 9: done = true; break;
        }
    }
    menu.Done();
    // The screen is given back before the last line is printed, so that it appears in the ordinary
    // terminal.
    EndTerminalScreen();
    std::puts("kitdemo ended");
    return 0;
}
