/*
 * Runs tvDRAW from its command line to its exit code. It prepares the shared state, loads the
 * board configuration, opens the node info and the catalog, and only then takes over the terminal,
 * so that failures up to that point print as ordinary text. After that it either edits the one
 * file named by /D or loops in the main menu, whose browsers and pickers share the catalog and the
 * draw context. On the way out it closes the files and restores the screen before it prints
 * anything more.
 */
#include "draw/tvdraw.h"

#include <algorithm>
#include <cstddef>
#include <iostream>

#include "common/config.h"
#include "common/nodeinfo.h"
#include "draw/browsers.h"
#include "draw/catalog.h"
#include "draw/context.h"
#include "draw/editor.h"
#include "draw/editpickers.h"
#include "draw/preview.h"
#include "draw/settings.h"
#include "draw/shell.h"
#include "platform/country.h"
#include "platform/dosfs.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/dirlist.h"
#include "platform/kit/fastwrite.h"
#include "platform/kit/menu.h"
#include "platform/runtime.h"
#include "platform/terminal.h"
#include "toolui/drawdialogs.h"
#include "toolui/filehelpers.h"

namespace tv::draw {

using namespace tv::kit;

namespace {

// Strips blanks and tabs at both ends; a string of nothing else gives an empty one.
std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// One catalog for the program: RunTvDraw opens it before the menu can use it and closes it at the
// end.
CatalogFile& catalog() {
    static CatalogFile c;
    return c;
}

// The modem text of a configuration in the current layout: the older layout has it 12 bytes
// earlier, where a current file holds the chat settings.
void TakeCurrentModemText() {
    dos::Handle h;
    if (dos::Open("BOARDCFG.DAT", dos::kReadOnly | dos::kDenyNone, h) != dos::kOk) return;
    uint32_t size = 0, done = 0;
    PString<30> modem;
    // Replaces the loaded text only if the file has the full current size and the whole field was
    // read; otherwise the value from ReadBoardConfig stays.
    if (dos::FileSize(h, size) == dos::kOk && size >= kBoardConfigSize &&
        dos::ReadAt(h, offsetof(BoardConfigRec, ModemName), &modem, sizeof modem, done) == dos::kOk && done == sizeof modem)
        board().Config.ModemName = modem.str();
    dos::Close(h);
}

void DrawBanner() {
    const uint8_t attr = ColorMono(0x31, 0x70);
    FastWrite("\xDA" + std::string(78, '\xC4') + "\xBF", 1, 1, attr);
    FastWrite("\xB3" + std::string(78, ' ') + "\xB3", 2, 1, attr);
    FastWrite("\xC0" + std::string(78, '\xC4') + "\xD9", 3, 1, attr);
    // Centred in the 78 columns between the side borders, hence the start from column 2.
    const std::string banner = kBannerLine;
    FastWrite(banner, 2, 2 + (78 - int(banner.size())) / 2, attr);
}

void EditAnyOtherFile() {
    // Kept between calls, so the next selection starts in the directory of the file edited last. A
    // cancelled selection leaves it as it was.
    static std::string mask = "*.*";
    std::string name;
    if (!SelectDrawFile(" Edit file ", name, mask)) return;
    EditFile(name);
    mask = DirectoryPart(name) + "*.*";
}

// A modal loop that waits for a key no keyboard can give: the screens need a terminal.
void NoKeyboard() {
    // The screen is given back first, so that the message lands on the ordinary terminal.
    EndTerminalScreen();
    std::cout << "tvDRAW needs a terminal for its screens" << std::endl;
    rt::Halt(kExitStart);
}

}  // namespace

// Only the first character after an optional / or - selects the option, in either case, and
// unknown ones are skipped. "/d:logo.ans" becomes "D:LOGO.ANS", and dropping two characters leaves
// "LOGO.ANS". A bare "/D" still sets direct, with an empty file name.
DrawOptions ParseDrawOptions(const std::vector<std::string>& args) {
    DrawOptions o;
    for (const std::string& raw : args) {
        std::string a = Trimmed(raw);
        std::transform(a.begin(), a.end(), a.begin(), [](unsigned char c) { return char(tv::dos::AsciiUpper(c)); });
        if (!a.empty() && (a[0] == '/' || a[0] == '-')) a.erase(0, 1);
        if (a.empty()) continue;
        switch (a[0]) {
        case '4':
        case '5': o.tall = true; break;
        case '?':
        case 'H': o.usage = true; break;
        case 'C': o.colour = true; break;
        case 'M': o.mono = true; break;
        case 'K': o.noMouse = true; break;
        case 'D':
            o.direct = true;
            // taken whole: cut to 64 characters it named another file, or none ("does not exist")
            o.file = a.size() > 2 ? a.substr(2) : std::string();
            break;
        default: break;
        }
    }
    return o;
}

std::vector<std::string> DrawUsageLines() {
    return {"",
            kBannerLine,
            "Torvale ANSI File Editor",
            "",
            "Usage: tvDRAW [options]",
            "",
            "Options are:",
            " /M            Force monochrome display",
            " /C            Force color display",
            " /K            Turn off (kill) mouse",
            " /5            Force EGA/VGA 43/50 line display",
            " /D:<dispfile> Display file to edit",
            " /?            Display this help screen",
            ""};
}

// Message and exit code are written only on failure. The modem text is taken last, since it
// overwrites a field that ReadBoardConfig has filled.
bool LoadDrawConfig(std::string& message, int& exitCode) {
    const ConfigLoadResult cfg = ReadBoardConfig(ConfigProgram::Draw, board().Config);
    if (!cfg.ok) {
        message = cfg.message;
        exitCode = cfg.exitCode;
        return false;
    }
    board().loaded = true;
    TakeCurrentModemText();
    return true;
}

void RunMainMenu() {
    // Numbered from 1 in menu order; kExit has no case of its own and leaves through the default
    // branch.
    enum { kConf = 1, kLang, kDisplay, kBulletins, kQues, kMenus, kSecurity, kHelpFiles, kOther, kExit };
    Menu m;
    m.SetHeader("tvDRAW Main Menu", ColorPair{0x1F, 0x0F});
    m.AddItem("Conference", kConf);
    m.AddItem("Language", kLang);
    m.AddSeparator();
    m.AddItem("Display files", kDisplay);
    m.AddItem("Bulletins", kBulletins);
    m.AddItem("Questionnaire", kQues);
    m.AddItem("Menu files", kMenus);
    m.AddItem("Security files", kSecurity);
    m.AddItem("Help files", kHelpFiles);
    m.AddItem("Any other file", kOther);
    m.AddSeparator();
    m.AddItem("Exit", kExit);
    const int rows = screen().Rows();
    if (m.Init(30, rows / 2 - 6, 49, 0, toolui::DrawDialogColors()) != kErrNone) return;
    m.SetHelpTopic(kHelpMainMenu);
    for (;;) {
        // Anything but a selection ends the menu, just as Exit does. After a chosen action
        // returns, the same menu is processed again.
        if (m.Process() != ccSelect) break;
        switch (m.Selection()) {
        case kConf: PickConference(); break;
        case kLang: PickLanguage(); break;
        case kDisplay: BrowseCatalog(catalog(), "Display"); break;
        case kBulletins: BrowseBulletins(); break;
        case kQues: BrowseCatalog(catalog(), "Questionnaire"); break;
        case kMenus: BrowseMenuFiles(); break;
        case kSecurity: BrowseSecurityFiles(); break;
        case kHelpFiles: BrowseCatalog(catalog(), "Help"); break;
        case kOther: EditAnyOtherFile(); break;
        default: m.Done(); return;
        }
    }
    m.Done();
}

int RunTvDraw(const std::vector<std::string>& args) {
    // the display emulation of the preview and its scroll-back
    if (!MakePreviewScreen()) {
        std::cout << kNoMemoryText << std::endl;
        return kExitNoMemory;
    }
    // The settings object outlives a run, so a further call in the same process must put the
    // start-up values back.
    ResetEditorSettings();
    TypicalSampleData();
    sampleData().pageLength = 24;
    toolui::FileHelpersInit();

    std::string message;
    int code = 0;
    if (!LoadDrawConfig(message, code)) {
        std::cout << message << std::endl;
        return code;
    }

    DrawContext& ctx = drawContext();
    const std::string nodeDir = board().Config.NodeInfoPath.str();
    if (OpenNodeInfoReadOnly(nodeDir, ctx.nodeCount) != NodeInfoOpen::Ok) {
        std::cout << "Could not find " << nodeDir << "NODEINFO.DAT" << std::endl;
        return kExitStart;
    }
    ctx.master = nodeInfo().master;
    if (catalog().Open() != 0) {
        // From here on an early return has to close what is already open: the node info here, the
        // catalog as well after the usage text.
        CloseNodeInfo();
        std::cout << kNoCatalogText << std::endl;
        return kExitStart;
    }

    const DrawOptions o = ParseDrawOptions(args);
    if (o.usage) {
        for (const std::string& l : DrawUsageLines()) std::cout << l << "\n";
        std::cout.flush();
        catalog().Close();
        CloseNodeInfo();
        return kExitOk;
    }

    StartTerminalScreen();
    TerminalRawKeys(true);
    // True only if this run switched the mode. A screen that was already tall is therefore left
    // tall at the end.
    const bool tall = o.tall && !screen().TallMode() && screen().SetTallMode(true);
    // /C wins over /M when both are given; with neither, the terminal decides.
    SetMonoDisplay(!o.colour && (o.mono || !TerminalShowsColour()));
    SetMouseEnabled(!o.noMouse);
    // Set before the first list or menu runs, since those loops call the hooks. A negative help
    // topic falls back to the main menu's, while 0 goes through and gets the "no help" message.
    KitHooks& hooks = DefaultHooks();
    hooks.idle = DrawIdle;
    hooks.help = [](int topic) { ShowHelp(topic < 0 ? kHelpMainMenu : topic); };
    hooks.noInput = NoKeyboard;

    screen().Clear(0x07);
    HiddenCursor();
    DrawBanner();
    // The file is optional: without it the handle stays kNoHandle and conferences show their
    // number with no name. This must come before SelectConference, which reads through the handle
    // and draws the status line on the freshly cleared screen.
    ctx.confDesc = dos::kNoHandle;
    dos::Handle confDesc;
    if (dos::Open("CONFDESC.DAT", dos::kReadWrite | dos::kDenyNone, confDesc) == dos::kOk) ctx.confDesc = confDesc;
    SelectConference(0);
    ShowMouse();

    // Only noted here and reported at the end, because text printed now would go to a screen about
    // to be cleared.
    bool missing = false;
    if (!o.direct) RunMainMenu();
    else if (toolui::FileExists(o.file)) EditFile(o.file);
    else missing = true;

    catalog().Close();
    if (ctx.confDesc != dos::kNoHandle) dos::Close(ctx.confDesc);
    // Reset so that later code cannot read through a closed handle; the context lives on after
    // this function.
    ctx.confDesc = dos::kNoHandle;
    CloseNodeInfo();
    if (tall) screen().SetTallMode(false);
    screen().Clear(0x07);
    screen().GotoXY(1, 1);
    NormalCursor();
    EndTerminalScreen();
    if (missing) std::cout << "\nFile " << o.file << " does not exist.\n\n" << std::endl;
    return kExitOk;
}

}  // namespace tv::draw
