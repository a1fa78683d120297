/*
 * Runs the prompt editor from start to end. RunTvPrompt reads the configuration and options, sets
 * up the paged store and then the terminal, hands control to RunMainMenu and undoes the set-up
 * when the menu returns. The menu turns each choice into a command on the shared session() object
 * and works out again on every pass what is loaded and modified. The store has to be ready before
 * prompts are loaded, and the session must let go of its prompts before the store is closed.
 */
#include "prompt/tvprompt.h"

#include <iostream>

#include "common/config.h"
#include "common/descfiles.h"
#include "common/errorlog.h"
#include "platform/country.h"
#include "platform/dosfs.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/fastwrite.h"
#include "platform/kit/helpview.h"
#include "platform/kit/menu.h"
#include "platform/kit/picklist.h"
#include "platform/runtime.h"
#include "platform/terminal.h"
#include "prompt/commands.h"
#include "prompt/editor.h"
#include "prompt/helptext.h"
#include "prompt/session.h"
#include "prompt/virtmem.h"
#include "toolui/ansiwrite.h"
#include "toolui/boxes.h"
#include "toolui/codepicker.h"
#include "toolui/desktop.h"
#include "toolui/filedialog.h"
#include "toolui/helpfile.h"
#include "toolui/status.h"

namespace tv::prompt {

namespace {

constexpr int kHelpMenu = 1, kHelpLanguage = 2, kLastHelpTopic = 9;
constexpr uint16_t kStoreCapacity = 1000;  // free-block records of the prompt store
constexpr const char* kSwapFile = "TVPROMPT.$$$";
constexpr const char* kLanguageFile = "LANGDESC.DAT";
constexpr const char* kConferenceFile = "CONFDESC.DAT";

// Numbered from 1, so that 0 can mean "no item" in RunMainMenu.
enum MenuItem : int {
    kSelectLanguage = 1,
    kLoadPrompts,
    kLoadAscii,
    kEditPrompts,
    kEditRip,
    kSavePrompts,
    kSaveAscii,
    kExit,
};

const kit::ColorSet& Colors() { return *session().colors; }

// A memory store is kept when it holds what was asked for, less the free-block records that
// set-up puts in its first pages.
bool HoldsAll(int64_t asked) { return virtMem().MemAvail() >= asked - int64_t(kStoreCapacity) * 8; }

void DrawDesktop() {
    toolui::DrawDesktop(kTitleLine, kit::ColorMono(0x17, 0x07), kit::ColorMono(0x1F, 0x70), toolui::DesktopFrame::Double);
    toolui::ShowKeyLine("[F1] Help");
}

void MenuKeyLine() {
    const PromptSession& s = session();
    toolui::ShowKeyLine("[F1] Help     Language: " + s.languageName + "  File: " + CurrentFileField(true) +
                        "   Modified: " + (s.modified ? "YES" : "NO "));
}

// A language is chosen, or the prompts could not be loaded: nothing is loaded any more.
void Unload() {
    // Unlike PromptSession::Reset, this keeps the language, the colours and the display file
    // names. The search goes too, because its matches are numbers of prompts that are no longer
    // there.
    PromptSession& s = session();
    s.store.Clear();
    s.currentFile.clear();
    s.originals.reset();
    s.originalsFile.clear();
    s.search.Clear();
    s.modified = false;
}

void Edit(PromptKind kind) {
    PromptSession& s = session();
    // The matches belong to one kind of prompt, so a search lasts from one visit to the next only
    // while the kind stays the same. editedAny tells a real last visit from the initial value of
    // lastEdited.
    if (s.editedAny && s.lastEdited != kind) s.search.Clear();
    EditPrompts(kind);
    s.lastEdited = kind;
    s.editedAny = true;
}

rt::ExitProcFn savedExit = nullptr;

void PromptExit() {
    // The earlier handler is put back before anything else, so the chain goes on whether or not
    // there is an error to report.
    rt::runtime().ExitProc = savedExit;
    if (!RunErrorPending()) return;
    const rt::Runtime& r = rt::runtime();
    WriteExitReport({
        "A totally rude internal critical error has occurred!",
        "Like, tvPROMPT went FUBAR with Error " + std::to_string(r.ExitCode) + " at about " +
            rt::FormatErrorAddr(MapErrorAddr(r.ErrorAddr)) + ".",
        "Write these numbers down and report this programming transgression to Alder!",
        kTitleLine,
    });
    kit::NormalCursor();
}

}  // namespace

// Only the first character after one optional '/' or '-' counts, in either case: "/5", "-50" and
// "5" all ask for the tall screen. Options that match nothing are ignored.
PromptOptions ParsePromptArgs(const std::vector<std::string>& args) {
    PromptOptions o;
    for (std::string a : args) {
        for (char& c : a) c = char(tv::dos::AsciiUpper(uint8_t(c)));
        if (!a.empty() && (a[0] == '/' || a[0] == '-')) a.erase(0, 1);
        if (a.empty()) continue;
        switch (a[0]) {
            case '4':
            case '5': o.tall = true; break;
            case '?':
            case 'H': o.usage = true; break;
            case 'C': o.colour = true; break;
            case 'K': o.noMouse = true; break;
            case 'M': o.mono = true; break;
        }
    }
    return o;
}

void WritePromptUsage(std::ostream& out) {
    out << kTitleLine << "\n"
        << "Torvale! prompt file editor\n\n"
        << "Usage: tvPROMPT [options]\n\n"
        << "Options are:\n\n"
        << "/M     Force monochrome display\n"
        << "/C     Force color display\n"
        << "/K     Turn off (kill) mouse\n"
        << "/5     Force EGA/VGA 43/50 line display\n\n"
        << "/?     Display this help screen\n\n";
}

bool SetupPromptStore() {
    VirtMem& vm = virtMem();
    // A prompt file larger than a memory store holds goes to the swap file, as it would have
    // without that store.
    session().store.moreRoom = [] {
        VirtMem& v = virtMem();
        // Only the two memory stores can be left for the disk. On another back end the answer is
        // false, and Allocate reports its first failure without a second try.
        if (v.Backend() != VmBackend::Ems && v.Backend() != VmBackend::Xms) return false;
        v.SetupDisk(kSwapFile, 5, 4096, kStoreCapacity);  // failing that, the heap holds them
        return true;
    };
    if (vm.SetupEms(32, kStoreCapacity) == kVmOk) {
        // Tries the stores in turn and keeps a memory store only at nearly full size. Here 32
        // pages of 16,384 bytes make 524,288; less 8 bytes for each of 1,000 free-block records,
        // at least 516,288 must be available.
        if (HoldsAll(32 * 16384)) return true;
        // The undersized store is closed before the same object is set up on another back end.
        vm.Done();
    }
    if (vm.SetupXms(600, 5, 4096, kStoreCapacity) == kVmOk) {
        // 614,400 bytes asked for, so at least 606,400 must be available.
        if (HoldsAll(600 * 1024)) return true;
        vm.Done();
    }
    return vm.SetupDisk(kSwapFile, 5, 4096, kStoreCapacity) == kVmOk;
}

void ReadHomeFiles() {
    LoadBoardConfig(ConfigProgram::Prompt);
    PromptSession& s = session();
    // Cleared first, so the mask stays empty when the file cannot be opened or its first record
    // gives no display path.
    s.displayFileMask.clear();
    dos::Handle h = dos::kNoHandle;
    if (dos::Open(kConferenceFile, dos::kReadOnly | dos::kDenyNone, h) != dos::kOk) return;
    ConfDescRec rec{};
    if (ReadDescRecord(h, 0, ConfDescRecSize(), &rec, sizeof rec) == 0 && !rec.DisplayPath.empty())
        s.displayFileMask = WithTrailingSeparator(rec.DisplayPath.str()) + "*.*";
    dos::Close(h);
}

// Returns true only when a language was picked and its record read; otherwise the session is left
// as it was. Picking the current language again also counts as a choice.
bool SelectLanguage() {
    PromptSession& s = session();
    dos::Handle h = dos::kNoHandle;
    // The handle stays open until the list is done, because the row callback reads the item texts
    // through it.
    if (dos::Open(kLanguageFile, dos::kReadOnly | dos::kDenyNone, h) != dos::kOk) return false;
    const uint32_t count = DescRecordCount(h, sizeof(LangDescRec));
    kit::PickList list;
    bool chosen = false;
    if (list.Init(8, 10, 72, 16, Colors(), kit::wStandard | kit::wScrollBar, 65, count,
                  [h](uint32_t row) { return toolui::LanguageItemText(h, row); }) == kit::kErrNone) {
        list.SetTitle(" Select Language");
        list.SetHelpTopic(kHelpLanguage);
        list.SetChoice(s.languageNumber);
        if (list.Process() == kit::ccSelect) {
            LangDescRec rec{};
            // Choices count from 1 and records from 0: choice 3 reads record 2.
            if (ReadLangDescRec(h, list.Choice() - 1, rec) == 0) {
                s.languageName = rec.Name.empty() ? "DEFAULT" : rec.Name.str();
                // The first record is the default language, so its directory stays empty even when
                // the record has a name.
                s.languageDir = list.Choice() > 1 ? rec.Name.str() : "";
                s.languageNumber = list.Choice();
                chosen = true;
            }
        }
        list.Done();
    }
    dos::Close(h);
    return chosen;
}

void PromptHelp(int topic) {
    if (topic == kit::kHelpIndex) topic = 1;
    if (topic < 1 || topic > kLastHelpTopic) return;
    static kit::HelpFile file;
    static bool read = false;
    // The help is loaded at the first request and kept for the rest of the run. When the help file
    // cannot be opened the built-in text takes its place, and the file is not tried again.
    if (!read) {
        if (toolui::OpenHelpFile(file, kHelpFileName) != 0) file.Parse(PromptHelpText());
        read = true;
    }
    const int cols = screen().Cols(), rows = screen().Rows();
    // Centres the window on the current screen size: 80 by 25 gives columns 7 to 74 and rows 8 to
    // 18, while 50 rows give rows 20 to 30.
    const int x1 = (cols - 70) / 2 + 2, y1 = (rows - 13) / 2 + 2;
    kit::HelpWindow w;
    if (w.Init(x1, y1, x1 + 67, y1 + 10, Colors()) != kit::kErrNone) return;
    w.SetIndexTitle(" Select topic to view ");
    w.AddHeader(" Press F1 for topic index ", kit::HeaderEdge::BottomCentre);
    w.Show(file, topic);
    w.Done();
}

void InstallPromptExit() {
    // A second installation would save PromptExit as its own predecessor, and the handler before
    // it would be lost.
    if (rt::runtime().ExitProc == PromptExit) return;
    savedExit = rt::runtime().ExitProc;
    rt::runtime().ExitProc = PromptExit;
}

void RunMainMenu() {
    PromptSession& s = session();
    const kit::SavedScreen saved = kit::SaveWholeScreen();
    DrawDesktop();
    kit::Menu m;
    m.SetHeader("tvPROMPT Main Menu", Colors().MenuHeader);
    m.AddItem("Select Language", kSelectLanguage);
    m.AddSeparator();
    m.AddItem("Load Prompts", kLoadPrompts);
    m.AddItem("Load ASCII Prompts", kLoadAscii);
    m.AddItem("Edit Prompts", kEditPrompts);
    m.AddItem("Edit RIP Prompts", kEditRip);
    m.AddItem("Save Prompts", kSavePrompts);
    m.AddItem("Save ASCII Prompts", kSaveAscii);
    m.AddSeparator();
    m.AddItem("Exit", kExit);
    if (m.Init(30, screen().Rows() / 2 - 5, 53, 0, Colors()) != kit::kErrNone) {
        kit::RestoreScreen(saved);
        return;
    }
    m.SetHelpTopic(kHelpMenu);
    for (bool going = true; going;) {
        // Worked out on every pass, since a load or a change of language may have filled or
        // emptied the store.
        const bool loaded = s.store.Count() > 0;
        for (int id : {kEditPrompts, kEditRip, kSavePrompts, kSaveAscii}) m.Enable(id, loaded);
        MenuKeyLine();
        const uint16_t cmd = m.Process();
        // Quitting the menu takes the same path as Exit, including its question. Any other way out
        // gives 0, which matches no case, and the menu is shown again.
        const int item = cmd == kit::ccSelect ? m.Selection() : cmd == kit::ccQuit ? int(kExit) : 0;
        switch (item) {
            case kSelectLanguage:
                if (s.modified &&
                    toolui::AskYesNo(" Cancel ", "File has been modified.  Select new language?", Colors(), false) != 1)
                    break;
                // The prompts are dropped only after a language is really chosen, so leaving the
                // list keeps the loaded file and its changes.
                if (SelectLanguage()) Unload();
                break;
            case kLoadPrompts:
            case kLoadAscii:
                if (LoadCommand(item == kLoadPrompts ? FileForm::Binary : FileForm::Text)) {
                    // Enabled here because the loop above does so only on the next pass, after the
                    // selection has been moved to it.
                    m.Enable(kEditPrompts, true);
                    m.SetSelection(kEditPrompts);
                }
                break;
            case kEditPrompts: Edit(PromptKind::Regular); break;
            case kEditRip: Edit(PromptKind::Rip); break;
            case kSavePrompts: SaveCommand(FileForm::Binary); break;
            case kSaveAscii: SaveCommand(FileForm::Text); break;
            case kExit:
                // With nothing modified `going` becomes false without a question. Otherwise only
                // the answer 1 leaves the menu.
                going = s.modified &&
                        toolui::AskYesNo(" Exit ", "File has been modified.  Discard your changes?", Colors(), false) != 1;
                break;
        }
    }
    m.Done();
    kit::RestoreScreen(saved);
}

int RunTvPrompt(const std::vector<std::string>& args) {
    // Comes first, so that a run-time error during the rest of the start is reported too.
    InstallPromptExit();
    ReadHomeFiles();
    const bool wasTall = screen().TallMode();
    const PromptOptions o = ParsePromptArgs(args);
    if (o.usage) {
        // The sequences move the cursor home and clear the screen. They are left out when the
        // output is redirected, so that a file gets plain text.
        if (StdoutIsTty()) std::cout << "\x1b[H\x1b[2J";
        WritePromptUsage(std::cout);
        return 0;
    }
    // Done before the terminal screen starts, so that a failure can be told on the ordinary
    // console.
    if (!SetupPromptStore()) {
        ConsoleLine("Not enough memory or disk space for the prompts.");
        return 1;
    }
    InstallVirtMemExit();
    if (!StartTerminalScreen()) {
        virtMem().Done();
        ConsoleLine("tvPROMPT needs a terminal for its screens");
        return 1;
    }
    // True only when this run switched the screen to tall mode, so a screen that was tall already
    // is left so at the end.
    const bool tall = o.tall && !wasTall && screen().SetTallMode(true);
    // /C wins over /M when both are given; with neither, the terminal decides.
    kit::SetMonoDisplay(o.colour ? false : o.mono || !TerminalShowsColour());
    kit::SetMouseEnabled(!o.noMouse);
    kit::KitHooks& hooks = kit::DefaultHooks();
    hooks.idle = toolui::IdleClock;
    hooks.help = PromptHelp;
    toolui::InitAnsi();
    toolui::InitFileDialogKeys();
    kit::HiddenCursor();
    kit::ShowMouse();

    RunMainMenu();

    kit::HideMouse();
    // The prompts' blocks are freed through the store, so this comes before the store is closed.
    Unload();
    virtMem().Done();
    if (tall) screen().SetTallMode(false);
    kit::NormalCursor();
    EndTerminalScreen();
    return 0;
}

}  // namespace tv::prompt
