/*
 * Draws progress and status on the text screen: a bar with percentage and spinner, a window that
 * may hold such a bar, and a bottom row with key hints and a clock. Updates pass from the window
 * to its bar and on to the spinner. Init has to come first, as it sets the positions that later
 * calls draw at.
 */
#include "toolui/status.h"


#include "platform/kit/cmdproc.h"
#include "platform/kit/dates.h"
#include "platform/kit/fastwrite.h"

namespace tv::toolui {

using namespace tv::kit;

void TSpinner::Init(int column, int row, uint8_t colour, uint8_t mono) {
    Column = uint8_t(column);
    Row = uint8_t(row);
    Attr = ColorMono(colour, mono);
    Phase = 1;
}

void TSpinner::Step() {
    static const char kPhases[8] = {'-', '\\', char(0xB3), '/', '-', '\\', char(0xB3), '/'};
    FastWrite(std::string(1, kPhases[(Phase - 1) % 8]), Row, Column, Attr);
    Phase = Phase >= 8 ? 1 : uint8_t(Phase + 1);
}

void TSpinner::Done() { FastWrite("*", Row, Column, Attr); }

void TProgressBar::Init(int column, int row, int width) {
    Column = uint8_t(column);
    Row = uint8_t(row);
    // The 9 columns kept back hold a blank, six characters of percentage, a blank and the spinner.
    // A width of 56 leaves 47 for the bar.
    BarWidth = uint8_t(width > 9 ? width - 9 : 1);
    Spinner.Init(column + width - 1, row, 0x1F, 0x70);
    Update(0, 0);
}

void TProgressBar::Update(int64_t total, int64_t done) {
    std::string text;
    if (total <= 0) {
        FastFill(BarWidth, 0xB2, Row, Column, ColorMono(0x1F, 0x07));
        text = "  0.0%";
    } else if (done > total) {
        FastFill(BarWidth, 0xDB, Row, Column, ColorMono(0x1E, 0x0F));
        text = "100.0%";
    } else {
        if (done < 0) done = 0;
        // With a 47-cell bar, 1 of 3 fills 47 / 3 = 15 cells and gives 333 tenths, padded to "
        // 33.3%". Cells past the filled part keep what was drawn there before.
        int cells = int(done * BarWidth / total);
        FastFill(cells, 0xDB, Row, Column, ColorMono(0x1E, 0x0F));
        int64_t tenths = done * 1000 / total;
        text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
        if (text.size() < 5) text.insert(0, 5 - text.size(), ' ');
        text += '%';
    }
    FastText(text, Row, Column + BarWidth + 1);
    Spinner.Step();
}

void TProgressBar::Done() {
    // Update also steps the spinner, so the star has to be written after it.
    Update(1, 1);
    Spinner.Done();
}

int TStatusWindow::Init(int x1, int y1, int x2, int y2, const ColorSet& colors, uint16_t options, const std::string& title,
                        bool withBar) {
    int st = Window::Init(x1, y1, x2, y2, colors, options);
    if (st != kErrNone) return st;
    SetTitle(title);
    Draw();
    bar_.reset();
    if (withBar) {
        bar_ = std::make_unique<TProgressBar>();
        bar_->Init(x1 + 2, y2 - 1, x2 - x1 - 4);
    }
    return kErrNone;
}

void TStatusWindow::Update(int64_t total, int64_t done) {
    if (bar_) bar_->Update(total, done);
}

void TStatusWindow::Done() {
    // The bar draws its final state before the window is closed.
    if (bar_) bar_->Done();
    bar_.reset();
    Window::Done();
}

int ShowStatusBox(TStatusWindow& w, const ColorSet& colors) {
    int r = screen().Rows();
    return w.Init(10, r / 2 - 2, 70, r / 2 + 2, colors, wStandard, " STATUS ", true);
}

void WriteAt(const std::string& text, int row, int column, uint8_t attr) { FastWrite(text, row, column, attr); }

void ShowClock() { FastWrite(FormatNow("HH:mm:ss"), screen().Rows(), 2, ColorMono(0x1E, 0x70)); }

bool IdleClock() {
    // Checked before the time slice is given up, so an event already waiting is not held back.
    if (EventWaiting()) return true;
    GiveTimeSlice();
    ShowClock();
    return EventWaiting();
}

void ShowKeyLine(const std::string& text) {
    int row = screen().Rows();
    uint8_t plain = ColorMono(0x1F, 0x70), bracket = ColorMono(0x1A, 0x70);
    FastFill(screen().Cols(), ' ', row, 1, plain);
    FastWrite("\xB3", row, 11, bracket);
    int col = 13;
    for (char c : text) FastWrite(std::string(1, c), row, col++, c == '[' || c == ']' ? bracket : plain);
    // The fill above also wiped the clock in columns 2 to 9.
    ShowClock();
}

int HexDigitValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return 0;
}

// Without kit:: the name would find this function itself and recurse without end.
void FlushMouseEvents() { kit::FlushMouseEvents(); }

}  // namespace tv::toolui
