/*
 * Draws the bottom status line, keeps its clock current while lists wait for input, shows help
 * topics and lets the user pick a conference or language. The pickers store the choice in the
 * shared draw context first and redraw the status line afterwards, since its text comes from that
 * context. The bar at column 11 doubles as a marker: the idle hook reads it back from the screen
 * to learn whether the status line still stands there.
 */
#include "draw/shell.h"

#include <algorithm>

#include "common/config.h"
#include "common/descfiles.h"
#include "draw/context.h"
#include "draw/editor.h"
#include "platform/dosfs.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/dates.h"
#include "platform/kit/fastwrite.h"
#include "platform/kit/helpview.h"
#include "platform/kit/picklist.h"
#include "toolui/drawdialogs.h"
#include "toolui/helpfile.h"

namespace tv::draw {

using namespace tv::kit;

namespace {

// Columns 13 to 80, the part of the 80-column row to the right of the clock and the bar.
constexpr int kStatusWidth = 68, kStatusCol = 13;

std::string RightAligned(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

void DrawClock() {
    const int row = screen().Rows();
    FastWrite(FormatNow("HH:mm:ss"), row, 2, ColorMono(0x1E, 0x70));
}

// Blanks the row first so that a shorter text leaves nothing of a longer one. With "1 -
// Programming" and the default language the text has 48 characters, so it starts at 13 + (68 - 48)
// / 2 = column 23.
void DrawStatusLine() {
    const DrawContext& ctx = drawContext();
    const int row = screen().Rows();
    FastFill(80, ' ', row, 1, ColorMono(0x1F, 0x70));
    DrawClock();
    FastWrite("\xB3", row, 11, ColorMono(0x1A, 0x70));
    std::string text = "Conference: " + ctx.confText + "    Language: " +
                       (ctx.language <= 1 ? std::string("DEFAULT") : ctx.languageName);
    // The cut keeps the centring offset from going negative, which would push the text left
    // towards the clock.
    if (text.size() > size_t(kStatusWidth)) text.resize(size_t(kStatusWidth));
    const int col = kStatusCol + (kStatusWidth - int(text.size())) / 2;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool bracket = text[i] == '[' || text[i] == ']';
        FastWrite(text.substr(i, 1), row, col + int(i), ColorMono(bracket ? 0x1A : 0x1F, 0x70));
    }
}

namespace {

// True while the bottom row shows the status line: a message of the kit's entry screens or a key
// line may stand there for a while, and the clock must not cut into it.
bool StatusLineShown() {
    // Character and colour must both match what DrawStatusLine writes at column 11. Change the bar
    // there and this test has to follow, or the clock stops.
    const Cell& bar = screen().At(screen().Rows(), 11);
    return bar.ch == 0xB3 && bar.attr == ColorMono(0x1A, 0x70);
}

}  // namespace

bool DrawIdle() {
    if (EventWaiting()) return true;
    GiveTimeSlice();
    if (!EditorRunning() && StatusLineShown()) DrawClock();
    // Asked again, since input may have arrived during the time slice.
    return EventWaiting();
}

void ShowHelp(int topic) {
    if (topic == 0) {
        toolui::MessageWait("Sorry, no help available");
        return;
    }
    HelpFile file;
    if (toolui::OpenHelpFile(file, kHelpFileName) != 0) {
        toolui::MessageWait("TVDRAW.HLP file not found");
        return;
    }
    const int rows = screen().Rows();
    HelpWindow w;
    if (w.Init(10, rows / 2 - 7, 70, rows / 2 + 7, toolui::DrawDialogColors()) != kErrNone) return;
    w.SetIndexTitle(" Help Index ");
    w.AddHeader(" \x18\x19 for more ", HeaderEdge::BottomLeft, 2, 0);
    const std::string pages = " PgUp/PgDn ";
    w.AddHeader(pages, HeaderEdge::BottomRight, -int(pages.size()) - 1, 0);
    if (!w.Show(file, topic)) toolui::MessageWait("Sorry, no help available");
    w.Done();
}

void SelectConference(int n) {
    DrawContext& ctx = drawContext();
    ctx.confNumber = n;
    // Cleared before the read, so that without an open file the name is empty and not that of the
    // previous conference.
    ctx.conference = ConfDescRec{};
    if (ctx.confDesc != dos::kNoHandle) ReadConfDescRec(ctx.confDesc, uint32_t(n), ctx.conference);
    ctx.confText = std::to_string(n) + " - " + ctx.conference.Name.str();
    DrawStatusLine();
}

bool PickConference() {
    DrawContext& ctx = drawContext();
    // A board may have more conferences than a pick list holds: the list shows those it can.
    const int count = int(std::min<uint32_t>(board().Config.NumConferences, kMaxPickItems));
    // Also keeps the clamp below valid, whose upper bound count - 1 must not fall under 0.
    if (count <= 0) return false;
    auto text = [&](uint32_t item) {
        ConfDescRec rec{};
        if (ctx.confDesc != dos::kNoHandle) ReadConfDescRec(ctx.confDesc, item - 1, rec);
        return " " + RightAligned(std::to_string(item - 1), 5) + " - " + rec.Name.str();
    };
    PickList list;
    if (list.Init(23, 7, 57, screen().Rows() - 3, toolui::DrawDialogColors(), wStandard | wScrollBar | wHideCursor, 35,
                  uint32_t(count), text) != kErrNone)
        return false;
    list.SetTitle(" Select conference ");
    list.SetHelpTopic(kHelpConference);
    // item n is conference n - 1: the list opens on the current conference
    list.SetChoice(uint32_t(std::clamp(ctx.confNumber, 0, count - 1) + 1));
    const bool chosen = list.Process() == ccSelect;
    const uint32_t item = list.Choice();
    list.Done();
    if (chosen) SelectConference(int(item) - 1);
    return chosen;
}

// The file stays open until the list is gone, because the rows are read through the handle when
// the list asks for them. Once it is open, the paths below all reach the one Close.
bool PickLanguage() {
    DrawContext& ctx = drawContext();
    dos::Handle h;
    if (dos::Open("LANGDESC.DAT", dos::kReadOnly | dos::kDenyNone, h) != dos::kOk) return false;
    const uint32_t count = DescRecordCount(h, sizeof(LangDescRec));
    auto record = [&](uint32_t item) {
        LangDescRec rec{};
        ReadLangDescRec(h, item - 1, rec);
        return rec;
    };
    bool chosen = false;
    // With no records the clamp below would have bounds 1 and 0, which std::clamp does not allow.
    if (count > 0) {
        PickList list;
        auto text = [&](uint32_t item) {
            const LangDescRec rec = record(item);
            return " " + RightAligned(rec.Name.str(), 8) + " - " + rec.Description.str();
        };
        if (list.Init(9, 10, 72, 16, toolui::DrawDialogColors(), wStandard | wScrollBar | wHideCursor, 64, count, text) ==
            kErrNone) {
            list.SetTitle(" Select Language ");
            list.SetHelpTopic(kHelpLanguage);
            list.SetChoice(uint32_t(std::clamp<int>(ctx.language, 1, int(count))));
            chosen = list.Process() == ccSelect;
            const uint32_t item = list.Choice();
            list.Done();
            if (chosen) {
                const LangDescRec rec = record(item);
                ctx.language = int(item);
                ctx.languageName = rec.Name.str();
                // Item 1 is the default language and has no subdirectory; the others use their
                // name as one.
                ctx.languageDir = item == 1 ? std::string() : rec.Name.str();
                DrawStatusLine();
            }
        }
    }
    dos::Close(h);
    return chosen;
}

}  // namespace tv::draw
