// Small screen services of the sysop tools: a status window with an optional progress bar, the
// progress bar with its percentage and a turning spinner, the bottom key line with its clock, and
// the idle hook that keeps the clock current. All write straight into the screen's cells; every
// colour is a pair of which the display's is used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/kit/window.h"

namespace tv::toolui {

// A character that turns: -, \, |, /, once per Step.
struct TSpinner {
    uint8_t Column = 1, Row = 1, Attr = 0x1F, Phase = 1;
    void Init(int column, int row, uint8_t colour, uint8_t mono);
    void Step();
    void Done();  // a "*" in its place
};

// A bar of Width - 9 cells, its percentage right of it and the spinner at its end. Counts are
// 64-bit, so byte counts beyond 4 GB show true percentages.
struct TProgressBar {
    uint8_t Column = 1, Row = 1, BarWidth = 1;
    TSpinner Spinner;
    void Init(int column, int row, int width);
    void Update(int64_t total, int64_t done);
    void Done();  // 100.0% and the spinner's "*"
};

class TStatusWindow : public kit::Window {
public:
    // The window (interior x1..x2, y1..y2) with the title centred on its top frame, drawn at once;
    // with a bar at (x1 + 2, y2 - 1), x2 - x1 - 4 wide.
    int Init(int x1, int y1, int x2, int y2, const kit::ColorSet& colors, uint16_t options, const std::string& title,
             bool withBar);
    void Update(int64_t total, int64_t done);
    void Done() override;
    TProgressBar* Bar() { return bar_.get(); }

private:
    std::unique_ptr<TProgressBar> bar_;
};

// The questionnaire editor's status box: (10, R/2 - 2) to (70, R/2 + 2), " STATUS ", with a bar.
int ShowStatusBox(TStatusWindow& w, const kit::ColorSet& colors);

// Text straight onto the screen.
void WriteAt(const std::string& text, int row, int column, uint8_t attr);
// The time as "HH:mm:ss" at column 2 of the last row, 1Eh (mono 70h).
void ShowClock();
// The idle hook of the tools' command processors: true at once when input waits; otherwise it
// gives up the time slice, redraws the clock and tells whether input waits now.
bool IdleClock();
// The last row in 1Fh with a bar at column 11 and the text from column 13, its "[" and "]" in
// 1Ah (all 70h on monochrome); then the clock.
void ShowKeyLine(const std::string& text);
// 0..15 for a hexadecimal digit, 0 for anything else.
int HexDigitValue(char ch);
// Drops the mouse reports that wait.
void FlushMouseEvents();

}  // namespace tv::toolui
