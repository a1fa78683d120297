/*
 * Takes the editor from its arguments to its exit code. RunSurvEdit fills the shared session with
 * the configuration, the BBS files and a blank store, reads the scripts into that store, and only
 * then starts the screen and hands over to RunMainLoop. Errors before the screen starts go to the
 * plain console, and Finish releases the store and the files on each return.
 */
#include "survedit/survedit.h"

#include <new>

#include "common/config.h"
#include "common/errorlog.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/fastwrite.h"
#include "platform/runtime.h"
#include "platform/terminal.h"
#include "survedit/options.h"
#include "survedit/pickers.h"
#include "survedit/qlist.h"
#include "survedit/script.h"
#include "survedit/session.h"
#include "survedit/shell.h"
#include "toolui/ansiwrite.h"
#include "toolui/desktop.h"

namespace tv::survedit {

namespace {

void WriteUsage() {
    for (std::string_view line : kSurvEditUsage) ConsoleWrite(line);
}

void HideMousePointer() {
    if (kit::MouseShown()) kit::HideMouse();
}

// A modal loop that waits for a key no keyboard can give: the screens need a terminal.
void NoKeyboard() {
    // The screen is given back before the message is written, so that the text lands on the
    // ordinary console.
    toolui::RestoreStartScreen();
    EndTerminalScreen();
    ConsoleWrite(kNoTerminalMessage);
    rt::Halt(1);
}

void Finish() {
    Session& s = session();
    s.store.reset();
    CloseBbsFiles(s.files);
}

}  // namespace

void RunMainLoop(bool scriptLoaded) {
    Session& s = session();
    if (scriptLoaded) RunQuestionList();
    LanguageList langs = ReadLanguageList();
    if (!langs.ok) ShowStatus(langs.message);
    // A failed read is not fatal: after its message the list still opens, with the empty name that
    // stands for the default language.
    if (langs.records.size() <= 1) {
        s.language.clear();
        RunQuestionList();
        return;
    }
    for (;;) {
        // The choice is an index into langs, checked before use: 0 is the default language, kept
        // as an empty name, and 1 takes the second record's name.
        const int chosen = PickLanguage();
        if (chosen < 0 || size_t(chosen) >= langs.records.size()) break;
        s.language = chosen == 0 ? std::string() : langs.records[size_t(chosen)].Name.str();
        RunQuestionList();
    }
}

int RunSurvEdit(const std::vector<std::string>& args) {
    ErrorLogName() = "SURVEDIT.LOG";
    FatalHideMouse = HideMousePointer;
    Session& s = session();
    s.scriptName.clear();
    LoadBoardConfig(ConfigProgram::SurvEdit);
    OpenBbsFiles(s.files);
    s.datePicture = board().Config.DateMask.str();
    s.timePicture = TimePicture(board().Config.TimeMask.view());
    InstallShellHooks();
    kit::DefaultHooks().noInput = NoKeyboard;

    s.store.reset(new (std::nothrow) QuestionStore);
    if (!s.store) {
        ConsoleWrite(kNoStoreMessage);
        Finish();
        return 1;
    }
    // The new store is all zero; this gives each question its type End and its NEXT, and leaves
    // the store unmodified.
    s.store->ClearQuestions();

    const SurvEditOptions o = ParseSurvEditArgs(args);
    if (o.usage) {
        WriteUsage();
        Finish();
        return 1;
    }
    for (const std::string& script : o.scripts) {
        if (!ReadQuestionnaire(script, s.Store(), [](std::string_view m) { ConsoleWrite(m); })) {
            ConsoleWrite(UnableToLoadMessage(script));
            WriteUsage();
            Finish();
            return 1;
        }
        s.scriptName = script.substr(0, 79);
    }

    const bool terminal = StartTerminalScreen();
    // The colour option wins over the mono option when both are given. With neither, the terminal
    // decides, and it is asked only when its screen has started.
    kit::SetMonoDisplay((o.mono && !o.colour) || (terminal && !o.colour && !TerminalShowsColour()));
    toolui::InitAnsi();
    toolui::SaveStartScreen(o.fiftyLines);
    kit::HiddenCursor();
    DrawDesktop();
    kit::ShowMouse();
    RunMainLoop(!o.scripts.empty());
    Finish();
    toolui::RestoreStartScreen();
    EndTerminalScreen();
    return 0;
}

}  // namespace tv::survedit
