#include "survedit/formparts.h"

#include "platform/kit/commands.h"
#include "survedit/shell.h"

namespace tv::survedit {

using namespace tv::kit;

void FormLights::Show(Lights l) const {
    if (!frame) return;
    auto set = [&](int header, bool on) {
        if (header >= 0) toolui::SetHeaderColor(*frame, header, on ? toolui::HighlightHeader() : toolui::NormalHeader());
    };
    set(pick, l == Lights::Pick);
    set(color, l == Lights::Prompt);
    set(codes, l == Lights::Prompt);
}

void AddEditorHeaders(Window& frame, CommandWindow& target, FormLights& lights, HeaderPlaces at) {
    lights.frame = &frame;
    lights.pick = AddHotSpot(frame, target, HeaderText("F2", "Pick", 1, 9), at.edge, at.pick, kCmdPick,
                             toolui::NormalHeader());
    lights.color = AddHotSpot(frame, target, HeaderText("F5", "Color", 1, 10), at.edge, at.color, kCmdColor,
                              toolui::NormalHeader());
    lights.codes = AddHotSpot(frame, target, HeaderText("F6", "Codes", 1, 10), at.edge, at.codes, kCmdCodes,
                              toolui::NormalHeader());
    AddHotSpot(frame, target, HeaderText("F10", "Save", 1, 10), HeaderEdge::BottomRight, -12, kCmdDone,
               toolui::HighlightHeader());
}

NameField::NameField(std::string label, int row, int labelCol, int col, int width, std::function<std::string()> show,
                     std::function<void(int)> step)
    : EntryField(std::move(label), row, labelCol, row, col, width, std::string(size_t(width), 'X')),
      show_(std::move(show)), step_(std::move(step)) {}

uint16_t NameField::Edit(EntryScreen& s, bool) {
    const std::string before = Display();
    for (;;) {
        uint16_t c = CommandInPlace(s);
        const char ch = c == ccChar ? char(s.Processor().LastChar()) : 0;
        int dir = 0;
        if (c == ccIncChoice || c == ccRight || ch == ' ' || ch == '+') dir = 1;
        else if (c == ccDecChoice || c == ccLeft || ch == '-') dir = -1;
        if (dir != 0 && step_) {
            // A stepped value can change which fields apply and what they show.
            step_(dir);
            if (s.rules) s.rules(s);
            s.DrawContents();
        }
        if (dir != 0) continue;
        if (c == ccNextField || c == ccPrevField || c == ccUp || c == ccDown || c == ccSelect || c == ccTab ||
            c == ccBackTab || c == ccDone || c == ccFirstRec || c == ccLastRec || c == ccPageUp || c == ccPageDn ||
            c == ccMouseSel || c == ccQuit || c == ccAbort || c == ccError || IsUserCommand(c)) {
            changed = Display() != before;
            return c;
        }
    }
}

}  // namespace tv::survedit
