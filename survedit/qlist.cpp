/*
 * Runs the question list on screen and carries out its commands on the question store that the
 * session holds. RunQuestionList redraws the title, the Save header and the rows, waits for one
 * command, carries it out and starts over, so a change shows on the next pass. New, Load and
 * leaving the list first go through DiscardChanges, which asks only when the store is modified.
 * Load and Save both pick a conference before a file, because the conference decides the
 * directory, and both set the session's script name, from which the title and the next Save
 * proposal are made.
 */
#include "survedit/qlist.h"

#include "platform/dosfs.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/dirlist.h"
#include "platform/kit/picklist.h"
#include "platform/screen.h"
#include "survedit/fields.h"
#include "survedit/help.h"
#include "survedit/pickers.h"
#include "survedit/print.h"
#include "survedit/qedit.h"
#include "survedit/script.h"
#include "survedit/session.h"
#include "survedit/shell.h"
#include "survedit/testrun.h"
#include "survedit/text.h"
#include "toolui/boxes.h"
#include "toolui/filedialog.h"

namespace tv::survedit {

using namespace tv::kit;

namespace {

constexpr const char* kListKeys = "[F1] Help [ESC] Exit [INS] Insert [DEL] Delete";

// True means that the caller may drop the questions. Only the answer 1 counts as consent; with any
// other result the changes stay.
bool DiscardChanges(bool defaultYes) {
    if (!session().Store().Modified()) return true;
    return toolui::AskYesNo(" Warning ", kDiscardQuestion, SurvColors(), defaultYes) == 1;
}

// The questionnaire directory of the conference just chosen, made when it is missing.
std::string MadeQuestionnaireDir() {
    std::string dir = session().QuestionnaireDirectory();
    std::string bare = dir;
    // The trailing backslash goes for the directory test and MkDir, but a path of three characters
    // such as "C:\" keeps it, since "C:" alone would mean the current directory of that drive. The
    // caller gets the path uncut.
    if (bare.size() > 3 && bare.back() == '\\') bare.pop_back();
    if (!bare.empty() && !dos::DirExists(bare)) dos::MkDir(bare);  // a failure shows in the dialog
    return dir;
}

// The list's frame: the heading and its line over the rows.
class ListFrame : public Window {
public:
    void DrawContents() override {
        WriteAt(1, 1, Fit(kListHeading, size_t(Width())), Attr(&ColorSet::Title));
        FillAt(2, 1, Width(), 0xC4, Attr(&ColorSet::Frame));
    }
};

// The box of the valid names: 49 columns by 9 rows with an OK button.
class NameHelpBox : public CommandWindow {
public:
    // The base class is constructed before keys_, so it receives the address of a table that does
    // not exist yet; the keys can be bound only in the body.
    NameHelpBox() : CommandWindow(DialogCommands(), &keys_) {
        keys_.Bind({kKeyEnter}, ccSelect);
        keys_.Bind({kKeyEsc}, ccQuit);
        keys_.Bind({kKeyMouseRight}, ccQuit);
    }
    void DrawContents() override {
        for (size_t i = 0; i < kQuesNameHelp.size(); ++i)
            WriteAt(int(i) + 2, i == 0 ? 2 : 4, kQuesNameHelp[i], Attr(&ColorSet::Text));
        WriteAt(Height(), ButtonCol(), "    OK    ", ColorMono(0x3F, 0x70));
    }
    int ButtonCol() const { return Width() / 2 - 4; }
    uint16_t Process() override {
        Draw();
        ShowMouse();
        for (;;) {
            uint16_t c = GetCommand();
            if (c == ccSelect || c == ccQuit || c == ccAbort || IsUserCommand(c)) break;
            if (c == ccChar && (cp_.LastChar() == 'O' || cp_.LastChar() == 'o')) break;
            const MouseEvent& m = cp_.LastMouse();
            // The button text is 10 characters wide and the test spans 10 columns, from
            // ButtonCol() - 1 to ButtonCol() + 8 past X1(). The -1 is there because window columns
            // count from 1, so column 1 lies at X1() itself.
            if (c == ccMouseRelease && m.row == Y2() && m.col >= X1() + ButtonCol() - 1 &&
                m.col < X1() + ButtonCol() + 9)
                break;
        }
        HideMouse();
        // After a typed O or a click on the button this is still the character or mouse command,
        // not ccSelect; ShowNameHelp ignores the value.
        return lastCmd_;
    }

private:
    KeyTable keys_;
};

}  // namespace

std::string LoadedTitle() {
    // The frame is 76 columns wide and the F2 Save header takes its columns 3 to 15: a centred
    // title of 44 columns stays clear of it and of the corners; of a longer name, "..." and its
    // end from a backslash on.
    constexpr size_t kRoom = 44 - 10;  // less " Loaded: " and the closing blank
    std::string name = session().scriptName.empty() ? std::string("NONE") : session().scriptName;
    if (name.size() > kRoom) {
        // Three places are kept for the dots, so at most 31 characters of the end remain. If they
        // begin as "CCC\DDDDDDDD\EEEEEEEE\QUES1.DAT", the cut moves on to the first backslash and
        // no directory name shows in part. Without a backslash all 31 stay.
        std::string end = name.substr(name.size() - (kRoom - 3));
        const size_t slash = end.find('\\');
        if (slash != std::string::npos && slash > 0) end.erase(0, slash);
        name = "..." + end;
    }
    return " Loaded: " + name + " ";
}

void ShowNameHelp() {
    NameHelpBox box;
    // On a screen of 80 by 25 this gives left 16 and top 8, hence columns 16 to 64 and rows 8 to
    // 16.
    const int left = (screen().Cols() - 49) / 2 + 1, top = screen().Rows() / 2 - 4;
    if (box.Init(left, top, left + 48, top + 8, SurvColors(), wStandard | wDoubleFrame | wHideCursor) != kErrNone) {
        ShowStatus(kNoMemory);
        return;
    }
    box.SetTitle(std::string(kQuesNameHelpTitle));
    box.SetHelpTopic(kHelpFiles);
    FlushInput();
    box.Process();
    box.Done();
    FlushInput();
}

bool ChooseFile(const std::string& title, std::string& name, const std::string& mask, int help, int maxLen) {
    toolui::TFileDialog d;
    if (d.Init(title, SurvColors(), false) != kErrNone) {
        ShowStatus(kNoMemory);
        return false;
    }
    d.SetHelpTopic(help);
    // Input is flushed before and after the dialog, so that keys typed ahead neither answer it nor
    // reach the window behind it.
    FlushInput();
    bool ok = d.Execute(name, maxLen, mask);
    d.Done();
    FlushInput();
    return ok;
}

bool LoadQuestionnaire() {
    Session& s = session();
    const std::string remembered = s.scriptName;
    for (;;) {
        if (!PickConference()) return false;
        const std::string dir = MadeQuestionnaireDir();
        // The mask of the chosen directory, also when a script is loaded: the loaded script may lie
        // in another conference's or language's directory, and Enter would load it from there.
        const std::string mask = JoinDosPath(dir, "QUES*.DAT");
        std::string name = mask;
        // Leaving the file dialog goes back to the conference list; only leaving that list ends
        // the command with false.
        if (!ChooseFile(" Load Questionnaire ", name, mask, kHelpFiles)) continue;
        name = ForceDatExtension(name);
        s.scriptName = name.substr(0, 79);
        if (!ReadQuestionnaire(name, s.Store(), [](std::string_view m) { ShowStatus(m); })) {
            // A failed read leaves every question blank, not a part of the script, and puts the
            // former name back.
            s.Store().ClearQuestions();
            s.scriptName = remembered;
            ShowStatus("Error loading questionnaire");
        }
        return true;
    }
}

bool SaveQuestionnaire() {
    Session& s = session();
    if (!s.Store().Modified()) return false;
    for (;;) {
        if (!PickConference()) return false;
        const std::string dir = MadeQuestionnaireDir();
        // Only the file name of the loaded script is kept and joined to the chosen directory:
        // C:\BBS\QUES\QUES1.DAT is proposed as C:\BBS\QUES\SPANISH\QUES1.DAT when that language's
        // directory applies.
        std::string name = JoinDosPath(dir, s.scriptName.empty() ? std::string("QUES*.DAT") : NamePart(s.scriptName));
        bool chosen = false;
        // The name is checked after its extension is forced. A refused one brings up the help box
        // and then the dialog again, within the same conference.
        while (ChooseFile(" Save Questionnaire ", name, JoinDosPath(dir, "QUES*.DAT"), kHelpFiles)) {
            name = ForceDatExtension(name);
            if (IsValidQuesName(name)) {
                chosen = true;
                break;
            }
            ShowNameHelp();
        }
        if (!chosen) continue;
        if (WriteQuestionnaire(name, s.Store())) s.scriptName = name.substr(0, 79);
        else ShowStatus("Error saving questionnaire");
        // True here means that a write was tried. When it failed, the script name is unchanged and
        // the status line tells of it.
        return true;
    }
}

void NewCommand() {
    if (!DiscardChanges(false)) return;
    // The script name is not touched here, so a later Save still proposes it.
    session().Store().ClearQuestions();
}

void LoadCommand() {
    if (!DiscardChanges(true)) return;
    LoadQuestionnaire();
}

void RunQuestionList() {
    Session& s = session();
    QuestionStore& store = s.Store();
    const int rows = screen().Rows();
    ListFrame frame;
    PickList list(PickCommands(), &ListKeys());
    // The list starts two rows below the top of the frame, which leaves room for the heading and
    // its line. Its row callback reads the store at each call, so rows follow inserts, deletes and
    // loads without being copied.
    if (frame.Init(4, 6, 77, rows - 6, SurvColors(), wStandard | wHideCursor) != kErrNone ||
        list.Init(4, 8, 77, rows - 6, SurvColors(), wClear | wHideCursor, 74, kQuestions,
                  [&store](uint32_t n) { return QuestionListRow(int(n), store.Question(int(n))); }) != kErrNone) {
        ShowStatus(kNoMemory);
        return;
    }
    const int save = AddHotSpot(frame, list, HeaderText("F2", "Save"), HeaderEdge::TopLeft, 2, kCmdSave,
                                toolui::NormalHeader());
    const struct {
        const char* key;
        const char* word;
        int lead, dx;
        uint8_t cmd;
    } spots[] = {{"F3", "Load", 3, 14, kCmdLoad},
                 {"F4", "New", 3, 29, kCmdNew},
                 {"F5", "Test", 3, 44, kCmdTest},
                 {"F9", "Print", 2, 59, kCmdPrint}};
    for (const auto& h : spots)
        AddHotSpot(frame, list, HeaderText(h.key, h.word, h.lead), HeaderEdge::BottomLeft, h.dx, h.cmd,
                   toolui::HighlightHeader());
    list.SetHelpTopic(kHelpQuestionList);
    // The title and the colour of the Save header have to be set before DrawFrame, which puts them
    // on screen.
    auto refresh = [&] {
        frame.SetTitle(LoadedTitle());
        toolui::SetHeaderColor(frame, save, store.Modified() ? toolui::HighlightHeader() : toolui::NormalHeader());
        frame.DrawFrame();
        list.DrawContents();
        ShowKeys(kListKeys);
    };
    frame.SetTitle(LoadedTitle());
    frame.Draw();
    FlushInput();
    for (bool open = true; open;) {
        refresh();
        const uint16_t cmd = list.Process();
        const int n = int(list.Choice());
        switch (cmd) {
        case ccSelect: EditQuestion(n); break;
        case kCmdNew: NewCommand(); break;
        case kCmdLoad: LoadCommand(); break;
        case kCmdSave: SaveQuestionnaire(); break;
        // Inserting at 5 moves the old 5 to 6 and raises references above 5 by one. A NEXT of 5
        // stays, so it now leads to the new question. Deleting at 5 lowers those above 5 again.
        case kCmdInsert: store.InsertQuestion(n); break;
        case kCmdDelete: store.DeleteQuestion(n); break;
        case kCmdTest: RunTestRun(); break;
        case kCmdPrint: RunPrintDialog(); break;
        // Answering No keeps the list open with its changes, whereas ccError below ends it without
        // asking.
        case ccQuit: case ccAbort: case kCmdCancel: open = !DiscardChanges(false); break;
        case ccError: open = false; break;
        default: break;
        }
    }
    list.Done();
    frame.Done();
    FlushInput();
}

}  // namespace tv::survedit
