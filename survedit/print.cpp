/*
 * Writes the questionnaire's listing to a printer or a file and runs the dialog that asks which.
 * The dialog keeps the target in a string that its field edits in place, passes it to
 * PrintQuestionnaire and shows the message that comes back. Both outputs use the same store, names
 * and progress bar.
 */
#include "survedit/print.h"

#include <memory>

#include "platform/kit/entry.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "survedit/help.h"
#include "survedit/listing.h"
#include "survedit/pickers.h"
#include "survedit/qlist.h"
#include "survedit/script.h"
#include "survedit/session.h"
#include "survedit/shell.h"
#include "toolui/boxes.h"
#include "toolui/status.h"

namespace tv::survedit {

using namespace tv::kit;

namespace {
constexpr int kPrintTargetMax = 67;  // the characters of a device or file name the dialog holds
}  // namespace

std::string PrintQuestionnaire(const std::string& target) {
    const std::string name = TrimScript(target);
    // A target of blanks ends here, before a window, job or file is opened.
    if (name.empty()) return kPrintNoTarget;
    ShownNames shown;
    const QuestionStore& store = session().Store();
    toolui::TStatusWindow w;
    // Printing goes on without the window if it cannot be opened; the flag then keeps Update and
    // Done away from it.
    const bool window = toolui::ShowStatusBox(w, SurvColors()) == kErrNone;
    auto progress = [&](int i, int n) {
        if (window) w.Update(n, i);
    };
    bool ok;
    if (printer::IsPrinterDevice(name)) {
        printer::PrintJob job;
        ok = job.Open() &&
             WriteListingLines(
                 store, shown.names, [&](std::string_view line) { return job.Write(std::string(line) + "\r\n"); },
                 progress);
        // Close stands first so that it runs even after a failed write; with ok in front, && would
        // skip it. A failure in closing also makes the whole print fail.
        ok = job.Close() && ok;
    } else {
        ok = WriteListingFile(name, store, shown.names, progress);
    }
    if (window) w.Done();
    return ok ? kPrintDone : kPrintFailed;
}

void RunPrintDialog() {
    std::string target = "PRN";
    // The box is three rows high about the middle: 11 to 13 on 25 lines.
    const int top = screen().Rows() / 2 - 1;
    EntryScreen form(&EditorKeys());
    if (form.Init(15, top, 65, top + 2, SurvColors(), wStandard | wDoubleFrame) != kErrNone) {
        ShowStatus(kNoMemory);
        return;
    }
    form.SetTitle(" Print Questionnaire ");
    form.SetHelpTopic(kHelpPrint);
    AddHotSpot(form, form, HeaderText("F2", "Pick", 1, 9), HeaderEdge::TopLeft, 2, kCmdPick, toolui::HighlightHeader());
    AddHotSpot(form, form, HeaderText("F10", "Print", 1, 11), HeaderEdge::BottomRight, -13, kCmdDone,
               toolui::HighlightHeader());
    // The field holds a pointer to target, so target is declared before the form and outlives it.
    auto field = std::make_unique<StringField>("Print to : ", 2, 2, 2, 13, 37, &target, "", kPrintTargetMax);
    field->clearOnType = true;  // a name typed at once is the target, not a prefix of "PRN"
    form.AddField(std::move(field));
    form.errorProc = [](const std::string& m) { ShowStatus(m); };
    form.cancelCommand = kCmdCancel;
    const int rows = screen().Rows();
    SavedScreen keyRow = SaveScreen(1, rows, screen().Cols(), rows);
    ShowKeys("[F1] Help [ESC] Exit");
    FlushInput();
    for (bool open = true; open;) {
        switch (form.Process()) {
        case kCmdPick: {
            // The picker works on a copy, so a pick that is left or refused keeps the target
            // typed.
            std::string name = target;
            if (ChooseFile(" PRINT TO ", name, "*.*", kHelpPrint, kPrintTargetMax)) target = name;
            // Shows the new target, which was changed without going through the field.
            form.DrawContents();
            break;
        }
        case kCmdDone: case ccDone: {
            // The form leaves the screen before the status windows appear. The dialog then closes
            // whether or not the print succeeded.
            form.Erase();
            ShowStatus(PrintQuestionnaire(target));
            open = false;
            break;
        }
        case kCmdCancel: case ccQuit: case ccAbort: case ccError: open = false; break;
        default: break;
        }
    }
    form.Done();
    RestoreScreen(keyRow);
    FlushInput();
}

}  // namespace tv::survedit
