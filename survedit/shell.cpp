/*
 * Gives the editor's screens their shared state and their common ways of showing messages, help
 * and headers. The session and the key tables are built at first use and live until the program
 * ends. Message boxes and help drop waiting input before they open and after they close, so keys
 * typed ahead neither answer them nor reach the screen behind.
 */
#include "survedit/shell.h"

#include <algorithm>

#include "common/errorlog.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/helpview.h"
#include "platform/screen.h"
#include "survedit/script.h"
#include "survedit/session.h"
#include "toolui/desktop.h"
#include "toolui/helpfile.h"
#include "toolui/status.h"

namespace tv::survedit {

using namespace tv::kit;

// The session starts with a null store, so one has to be put in before Store() is called.
Session& session() {
    static Session s;
    return s;
}

std::string Session::QuestionnaireDirectory() const {
    return QuestionnaireDir(files.conferences.Conf().QuesPath.str(), language);
}

const KeyTable& ListKeys() {
    static const KeyTable keys = [] {
        KeyTable k;
        k.Bind({KeyF(4)}, kCmdNew);
        k.Bind({KeyAlt('K')}, kCmdNew);
        k.Bind({KeyF(3)}, kCmdLoad);
        k.Bind({KeyF(2)}, kCmdSave);
        k.Bind({kKeyIns}, kCmdInsert);
        k.Bind({kKeyDel}, kCmdDelete);
        k.Bind({KeyF(5)}, kCmdTest);
        k.Bind({KeyF(9)}, kCmdPrint);
        return k;
    }();
    return keys;
}

// F2 gives 202 here just as in the list, so the running screen must read the number by its own
// meaning: Pick, not Save.
const KeyTable& EditorKeys() {
    static const KeyTable keys = [] {
        KeyTable k;
        k.Bind({KeyF(10)}, kCmdDone);
        k.Bind({KeyF(2)}, kCmdSave);
        k.Bind({KeyF(3)}, kCmdLoad);
        k.Bind({KeyF(5)}, kCmdTest);
        k.Bind({KeyF(6)}, kCmdCodes);
        k.Bind({kKeyEsc}, kCmdCancel);
        k.Bind({kKeyMouseRight}, kCmdCancel);
        k.Bind({KeyAlt('K')}, kCmdNew);
        return k;
    }();
    return keys;
}

void InstallShellHooks() {
    DialogCommands().Bind({KeyAlt('K')}, kCmdNew);
    DefaultHooks().idle = toolui::IdleClock;
    DefaultHooks().help = SurvHelp;
}

const ColorSet& SurvColors() { return DefaultColors(); }

void ShowStatus(std::string_view text) {
    FlushInput();
    toolui::ShowOkBox(" Status ", std::string(text), SurvColors());
    FlushInput();
}

void ShowKeys(std::string_view text) { toolui::ShowKeyLine(std::string(text)); }

void FlushInput() {
    FlushKeys();
    kit::FlushMouseEvents();
}

void SurvHelp(int topic) {
    if (topic == 0) {
        ShowStatus("Sorry, no help available.");
        topic = kHelpIndex;
    }
    HelpFile file;
    if (toolui::OpenHelpFile(file, kHelpFileName) != 0) {
        ShowStatus("No Help file found!");
        return;
    }
    HelpWindow w;
    if (w.Init(10, 4, 70, screen().Rows() - 4, SurvColors()) != kErrNone) {
        ShowStatus(kNoMemory);
        return;
    }
    w.SetIndexTitle(" Help Index ");
    w.AddHeader(" || for more ", HeaderEdge::BottomLeft, 2);
    w.AddHeader(" PgUp/PgDn ", HeaderEdge::BottomRight, -13);
    FlushInput();
    // A false result leads to a second try with the index, so a topic that can't be shown still
    // gives help.
    if (!w.Show(file, topic)) w.Show(file, kHelpIndex);
    w.Done();
    FlushInput();
}

std::string HeaderText(std::string_view key, std::string_view word, int lead, int width) {
    std::string visible = std::string(size_t(lead), ' ') + std::string(key);
    std::string rest = " " + std::string(word);
    const int shown = int(visible.size() + rest.size());
    // F2 and Save with the defaults make 5 + 5 visible characters, so three blanks bring them to
    // 13. A longer text is kept whole.
    if (shown < width) rest.append(size_t(width - shown), ' ');
    return "\x01" + visible + "\x01" + rest;
}

int AddHotSpot(Window& frame, CommandWindow& target, const std::string& text, HeaderEdge edge, int dx, uint8_t cmd,
               toolui::HeaderColors colors) {
    int n = toolui::AddColorHeader(frame, text, edge, dx, 0, colors);
    int col = 0, row = 0;
    frame.Header(n)->Position(frame, col, row);
    // The marks don't count as columns: 13 visible characters starting at column 20 take clicks
    // from 20 to 32.
    const int len = int(std::count_if(text.begin(), text.end(), [](char c) { return c != 1; }));
    target.Processor().AddClickZone(col, row, col + len - 1, row, cmd);
    return n;
}

void PlaceRows(int count, int top, int bottom, int& y1, int& y2) {
    if (count <= bottom - top + 1) {
        y1 = (screen().Rows() - count) / 2 + 1;
        // On 25 rows with a span of 4 to 20, 17 rows would start at 5 and are pulled back to 4.
        // The size test above keeps clamp's lower bound from passing its upper one.
        y1 = std::clamp(y1, top, bottom - count + 1);
        y2 = y1 + count - 1;
    } else {
        y1 = top;
        y2 = bottom;
    }
}

void DrawDesktop() { toolui::DrawDesktop(kTitle, 0x07, ColorMono(0x31, 0x07), toolui::DesktopFrame::Single); }

}  // namespace tv::survedit
