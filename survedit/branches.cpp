/*
 * Runs the form that edits the branch texts and goto numbers of a question, for both the choice
 * list and the Yes/No pair. The branches are copied into a working set that the fields edit in
 * place, and the question changes only when the done command copies them back. Two windows are
 * stacked: a fixed frame with the heading, and in it the form with the rows. The preview row and
 * the key row lie outside both, so they are saved first and restored at the end.
 */
#include "survedit/branches.h"

#include <array>
#include <memory>
#include <string>

#include "platform/kit/entry.h"
#include "platform/screen.h"
#include "survedit/fields.h"
#include "survedit/formparts.h"
#include "survedit/help.h"
#include "survedit/pickers.h"
#include "survedit/qlist.h"
#include "survedit/shell.h"
#include "survedit/text.h"
#include "toolui/boxes.h"
#include "toolui/promptfield.h"
#include "toolui/promptpreview.h"

namespace tv::survedit {

using namespace tv::kit;

namespace {

// The frame around the rows: the heading and its line stay while the rows scroll.
class BranchFrame : public Window {
public:
    std::string heading;
    void DrawContents() override {
        WriteAt(1, 1, Fit(heading, size_t(Width())), Attr(&ColorSet::Title));
        FillAt(2, 1, Width(), 0xC4, Attr(&ColorSet::Frame));
    }
};

// Working copy of the branches. The fields hold pointers into it, so it has to outlive the form
// and stay in place while the form runs.
struct BranchRows {
    std::array<std::string, kBranches> text;
    std::array<uint16_t, kBranches> target{};
};

// Runs the form over `rows` branches: F10 takes them into `q` (true). With `askOnEsc`, Esc asks
// before changes are dropped.
bool RunBranchForm(QuestionRec& q, int n, int rows, const char* title, const char* heading, bool yesNo) {
    BranchRows b;
    for (int i = 0; i < rows; ++i) {
        b.text[size_t(i)] = q.Branch[i].Text.str();
        b.target[size_t(i)] = q.Branch[i].Goto;
    }
    const BranchRows start = b;

    Screen& scr = screen();
    const int screenRows = scr.Rows();
    const int shown = yesNo ? 2 : 10;
    // These coordinates leave out the frame itself. On a 25-row screen ten shown rows give y1 = 12
    // - 6 = 6 and y2 = 17: heading on 6, its line on 7, the form's ten rows on 8 to 17 and the
    // preview on 4.
    const int y1 = screenRows / 2 - (shown + 2) / 2, y2 = y1 + shown + 1;
    BranchFrame frame;
    EntryScreen form(&EditorKeys());
    frame.heading = heading;
    if (frame.Init(6, y1, 74, y2, SurvColors(), wStandard | wDoubleFrame) != kErrNone ||
        form.Init(6, y1 + 2, 74, y2, SurvColors(), wClear) != kErrNone) {
        ShowStatus(kNoMemory);
        return false;
    }
    frame.SetTitle(title);
    form.SetHelpTopic(yesNo ? kHelpYesNoBranch : kHelpBranches);
    FormLights lights;
    AddEditorHeaders(frame, form, lights, {HeaderEdge::BottomLeft, 2, 13, 25});
    // The branch texts' live preview on the row over the window's frame (the frame itself is
    // kept out of it); the yes/no form shows the question's prompt there instead.
    const toolui::PromptPreviewArea preview{6, y1 - 2, 75, y1 - 2};

    for (int i = 0; i < rows; ++i) {
        const int r = i + 1;
        const std::string label = yesNo ? (i == 0 ? "Yes" : "No") : RightAligned(r, 2);
        // Each row adds its text field first and its goto field second; the pick command relies on
        // that pairing to find the row.
        uint16_t* target = &b.target[size_t(i)];
        form.AddField(std::make_unique<Lit<toolui::TPromptField>>(&lights, Lights::Prompt, label, r, 1, r, 5, 60,
                                                                  &b.text[size_t(i)], "", 60, 0,
                                                                  yesNo ? nullptr : &preview));
        form.AddField(std::make_unique<Lit<NumberField>>(
            &lights, Lights::Pick, "", r, 66, r, 66, 4, [target] { return int64_t(*target); },
            [target](int64_t x) { *target = uint16_t(x); }, 0, kMaxGoto, "9999"));
    }
    form.errorProc = [](const std::string& m) { ShowStatus(m); };
    form.cancelCommand = kCmdCancel;

    SavedScreen previewRow = SaveScreen(1, preview.top, scr.Cols(), preview.top);
    toolui::ForgetPromptPreview();
    if (yesNo) toolui::RenderPromptPreview(preview.left, preview.top, preview.right, preview.bottom, q.Prompt.view());
    SavedScreen keyRow = SaveScreen(1, screenRows, scr.Cols(), screenRows);
    ShowKeys("[F1] Help [ESC] Exit");
    frame.Draw();
    FlushInput();
    bool taken = false;
    auto differs = [&] { return b.text != start.text || b.target != start.target; };
    for (bool open = true; open;) {
        const uint16_t cmd = form.Process();
        switch (cmd) {
        case kCmdPick: {
            // Two fields per row: field 5 is the goto of row index 2, the third branch.
            const int row = form.Current() / 2;
            // PickQuestion works on a copy, so a pick that is not taken leaves the row's goto as
            // it was.
            uint16_t target = b.target[size_t(row)];
            if (PickQuestion(n, target)) b.target[size_t(row)] = target;
            form.DrawContents();
            break;
        }
        case kCmdDone: case ccDone:
            // Copies back `rows` branches only, so after the Yes/No form branches 3 and up keep
            // what they had.
            for (int i = 0; i < rows; ++i) {
                q.Branch[i].Text = b.text[size_t(i)];
                q.Branch[i].Goto = b.target[size_t(i)];
            }
            taken = true;
            open = false;
            break;
        case kCmdCancel: case ccQuit: case ccAbort:
            // Tested left to right: the Yes/No form and an unchanged list close at once. A changed
            // list brings up the question, and an answer other than 1 returns to the form.
            if (yesNo || !differs() || toolui::AskYesNo(" Warning ", kDiscardQuestion, SurvColors(), false) == 1)
                open = false;
            break;
        case ccError: ShowStatus(kNoMemory); open = false; break;
        default: break;
        }
    }
    // Taken down in reverse: the inner form, then its frame, and after both the saved rows.
    form.Done();
    frame.Done();
    RestoreScreen(previewRow);
    toolui::ForgetPromptPreview();
    RestoreScreen(keyRow);
    FlushInput();
    return taken;
}

}  // namespace

bool EditBranches(QuestionRec& q, int n) {
    return RunBranchForm(q, n, kBranches, " Edit Branches ",
                         " #                         Branch Text                          Goto", false);
}

bool EditYesNoBranches(QuestionRec& q, int n) {
    return RunBranchForm(q, n, 2, " Edit Yes/No Branch ",
                         "#                          Branch Text                         Goto", true);
}

}  // namespace tv::survedit
