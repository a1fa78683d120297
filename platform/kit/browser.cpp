/*
 * Holds a text as lines in memory and paints the part that falls inside the window. Open and
 * SetLines fill the text, and every scrolling command ends in ScrollTo, which clamps the position
 * and repaints once the window is drawn. Process feeds each command to HandleCommand first and
 * returns one it did not take if it is on the list of ending commands. Rulers scroll with the text
 * because both are placed relative to column_.
 */
#include "platform/kit/browser.h"

#include <algorithm>
#include <cstdio>

#include "platform/dosfs.h"

namespace tv::kit {

int Browser::Init(int x1, int y1, int x2, int y2, const ColorSet& colors, uint16_t options) {
    lines_.clear();
    top_ = 1;
    column_ = 0;
    return Window::Init(x1, y1, x2, y2, colors, options);
}

uint16_t Browser::Open(std::string_view path) {
    lines_.clear();
    top_ = 1;
    column_ = 0;
    dos::TextReader r;
    if (uint16_t e = r.Open(path)) return e;
    std::string line;
    while (r.ReadLine(line)) lines_.push_back(line);
    // A read that fails halfway drops the lines already read, so the caller is never left with
    // part of a file.
    if (r.Failed()) {
        lines_.clear();
        return dos::kReadFault;
    }
    if (Drawn()) DrawContents();
    return dos::kOk;
}

void Browser::SetLines(std::vector<std::string> lines) {
    lines_ = std::move(lines);
    // Unlike Open, this keeps the sideways position, cut to the limit.
    ScrollTo(1, column_);
}

int Browser::TextRows() const { return std::max(0, Height() - RulerRows()); }

void Browser::ScrollTo(int topLine, int column) {
    int maxTop = std::max(1, LineCount() - TextRows() + 1);
    top_ = std::clamp(topLine, 1, maxTop);
    column_ = std::clamp(column, 0, maxColumn_);
    if (Drawn()) DrawContents();
}

void Browser::ShowColumn(int col, int at) { ScrollTo(top_, col - at); }

// Rulers are only appended, so the index stays good, but a reference from Ruler() may dangle after
// another AddRuler. Nothing is repainted here.
int Browser::AddRuler(BrowserRuler r) {
    rulers_.push_back(std::move(r));
    return int(rulers_.size()) - 1;
}

void Browser::DrawRulers() {
    if (rulers_.empty()) return;
    uint8_t normal = Attr(&ColorSet::Frame), lit = Attr(&ColorSet::Highlight);
    FillAt(1, 1, Width(), ' ', Attr(&ColorSet::Text));
    FillAt(2, 1, Width(), ' ', Attr(&ColorSet::Text));
    for (const BrowserRuler& r : rulers_) {
        if (!r.shown || r.end < r.start) continue;
        uint8_t a = r.active ? lit : normal;
        int span = r.end - r.start + 1;
        std::string bar(size_t(span), '\xCD');
        // The title needs room between the arrow heads: six characters in a span of 12 start at
        // offset 3.
        if (int(r.title.size()) <= span - 2)
            bar.replace(size_t((span - int(r.title.size())) / 2), r.title.size(), r.title);
        bar.front() = '\x11';
        bar.back() = '\x10';
        int at = r.start - column_;  // the interior column of the ruler's start
        WriteAt(1, at, bar, a);
        char num[8];
        std::snprintf(num, sizeof num, "%-3d", r.start);
        WriteAt(2, at, num, a);
        std::snprintf(num, sizeof num, "%3d", r.end);
        // Below a span of 6 the two three-character numbers would overlap, so the start stands
        // alone.
        if (span >= 6) WriteAt(2, at + span - 3, num, a);
    }
}

void Browser::DrawContents() {
    if (!Drawn()) return;
    DrawRulers();
    uint8_t a = Attr(&ColorSet::Text);
    int first = RulerRows() + 1;
    for (int row = 0; row < TextRows(); ++row) {
        int n = top_ + row;
        std::string text;
        // The size test keeps substr from throwing when the view is scrolled past the end of a
        // shorter line.
        if (n <= LineCount() && size_t(column_) < Line(n).size()) text = Line(n).substr(size_t(column_), size_t(Width()));
        text.resize(size_t(Width()), ' ');
        WriteAt(first + row, 1, text, a);
    }
}

bool Browser::HandleCommand(uint16_t cmd) {
    int page = std::max(1, TextRows());
    switch (cmd) {
    case ccUp: ScrollTo(top_ - 1, column_); return true;
    case ccDown: ScrollTo(top_ + 1, column_); return true;
    case ccPageUp: ScrollTo(top_ - page, column_); return true;
    case ccPageDn: ScrollTo(top_ + page, column_); return true;
    case ccFirstRec: ScrollTo(1, column_); return true;
    case ccLastRec: ScrollTo(LineCount(), column_); return true;
    case ccLeft: ScrollTo(top_, column_ - 1); return true;
    case ccRight: ScrollTo(top_, column_ + 1); return true;
    case ccWordLeft: ScrollTo(top_, column_ - 8); return true;
    case ccWordRight: ScrollTo(top_, column_ + 8); return true;
    case ccHome: ScrollTo(top_, 0); return true;
    case ccEnd: {
        // the end of the longest line in view
        size_t longest = 0;
        for (const std::string& l : lines_) longest = std::max(longest, l.size());
        // A text narrower than the window makes this negative, and ScrollTo raises it to 0.
        ScrollTo(top_, int(longest) - Width());
        return true;
    }
    }
    return false;
}

uint16_t Browser::Process() {
    if (!ready_) return lastCmd_ = ccError;
    if (!Drawn()) Draw();
    else DrawContents();
    HiddenCursor();
    for (;;) {
        uint16_t cmd = GetCommand();
        if (HandleCommand(cmd)) continue;
        // Other commands are dropped and the loop waits on.
        if (cmd == ccQuit || cmd == ccAbort || cmd == ccSelect || cmd == ccDone || cmd == ccError || IsUserCommand(cmd))
            return cmd;
    }
}

}  // namespace tv::kit
