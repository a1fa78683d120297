// The text browser: a window over a text file, scrolled by lines and sideways by columns.
//
// The file is read whole through the DOS layer's text reader (CR LF or LF line ends, ^Z ends the
// file, lines cut at 255 characters). Up and Down scroll a line, PgUp and PgDn a page, Ctrl+PgUp
// and Ctrl+PgDn go to the start and the end, Left and Right scroll a column sideways, Ctrl+Left
// and Ctrl+Right eight, Home to the first column and End to the end of the longest line; sideways the view goes
// from column 0 to 175 unless the program sets another limit. Esc (and the right button), Enter,
// F10's ccDone and every program command (200 and up) end Process, so that the program acts on
// its own keys (its key table is consulted first) and runs the browser again.
//
// Rulers: bars above the text that mark a span of text columns ("the file name lies in columns 1
// to 12"). A ruler takes two rows: a bar of double lines as wide as its span, with its title
// centred in it and arrow heads at its ends, and under it the start column at the left end and
// the end column right-aligned at the right end; they scroll sideways with the text, and the
// active one is highlighted. Several rulers share the two rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/window.h"

namespace tv::kit {

struct BrowserRuler {
    std::string title;      // " File "
    int start = 1, end = 1; // text columns, from 1
    bool shown = true;
    bool active = false;
};

class Browser : public CommandWindow {
public:
    explicit Browser(const KeyTable* own = nullptr) : CommandWindow(BrowserCommands(), own) {}

    int Init(int x1, int y1, int x2, int y2, const ColorSet& colors, uint16_t options = wStandard);
    // Reads the file; a DOS error (2 when it is missing) leaves the browser empty.
    uint16_t Open(std::string_view path);
    void SetLines(std::vector<std::string> lines);
    int LineCount() const { return int(lines_.size()); }
    const std::string& Line(int n) const { return lines_[size_t(n - 1)]; }  // from 1

    // The view: the first line shown (from 1) and the sideways position (columns scrolled off to
    // the left, from 0).
    int TopLine() const { return top_; }
    int Column() const { return column_; }
    void ScrollTo(int topLine, int column);
    int MaxColumn() const { return maxColumn_; }
    void SetMaxColumn(int c) { maxColumn_ = c < 0 ? 0 : c; }
    // Scrolls sideways so that text column `col` (from 1) lies at interior column `at`.
    void ShowColumn(int col, int at);
    // The rows of text (the interior less the ruler rows).
    int TextRows() const;

    int AddRuler(BrowserRuler r);
    BrowserRuler& Ruler(int n) { return rulers_[size_t(n)]; }
    int RulerCount() const { return int(rulers_.size()); }
    int RulerRows() const { return rulers_.empty() ? 0 : 2; }

    // One command of the loop: true when the browser handled it (a move).
    virtual bool HandleCommand(uint16_t cmd);
    uint16_t Process() override;
    void DrawContents() override;
    virtual void DrawRulers();

private:
    std::vector<std::string> lines_;
    std::vector<BrowserRuler> rulers_;
    int top_ = 1, column_ = 0, maxColumn_ = 175;
};

}  // namespace tv::kit
