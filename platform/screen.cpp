/*
 * Keeps a text screen as a grid of cells and a queue of input events, and writes console lines
 * around them. Drawing calls change only the cell buffer; the display sees them when Flush hands
 * the whole screen to the backend. Input goes from a source through Drain into one queue, and the
 * read and wait calls take it from there. The screen and the keyboard are single shared objects
 * made on first use. Console lines ask the shared screen whether a terminal is showing: if so they
 * are held, and FlushHeldConsoleLines must be called after the terminal is given back.
 */
#include "platform/screen.h"

#include "platform/clock.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace tv {

namespace {

// Unicode code points of the 256 CP437 characters, with the PC's glyphs for 01h-1Fh and 7Fh.
const char16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Encodes one code point in one to three bytes, which is enough because the table's values fit in
// 16 bits. U+00E9 becomes C3 A9 and U+2502 becomes E2 94 82.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

// rows_ and cols_ are declared before cells_, so they hold 25 and 80 when the buffer is sized;
// moving cells_ above them would break this.
Screen::Screen() : cells_(size_t(rows_ * cols_)) {}

// Any count but 43 or 50 becomes 25. The cursor is not moved here; SetTallMode pulls it back
// itself.
void Screen::SetRows(int rows) {
    rows_ = (rows == 43 || rows == 50) ? rows : 25;
    cells_.assign(size_t(rows_ * cols_), Cell{});
}

// Positions outside the screen are clamped, so a write through the result lands on the nearest
// edge cell. The drawing methods below index cells_ themselves because they must cut instead.
Cell& Screen::At(int row, int col) {
    row = std::clamp(row, 1, rows_);
    col = std::clamp(col, 1, cols_);
    return cells_[size_t((row - 1) * cols_ + (col - 1))];
}

const Cell& Screen::At(int row, int col) const { return const_cast<Screen*>(this)->At(row, col); }

void Screen::PutText(int row, int col, std::string_view text, uint8_t attr) {
    if (row < 1 || row > rows_) return;
    for (size_t i = 0; i < text.size(); ++i) {
        int c = col + int(i);
        if (c < 1) continue;
        if (c > cols_) break;
        cells_[size_t((row - 1) * cols_ + (c - 1))] = Cell{uint8_t(text[i]), attr};
    }
}

// Skips the cells left of column 1 before cutting at the right. Four cells at column -1 lose two
// and the last two land in columns 1 and 2; at column 78 the count drops to 80 - 78 + 1 = 3.
void Screen::PutCells(int row, int col, const Cell* cells, int count) {
    if (row < 1 || row > rows_ || col > cols_) return;
    if (col < 1) {
        cells += 1 - col;
        count -= 1 - col;
        col = 1;
    }
    count = std::min(count, cols_ - col + 1);
    // The count is zero or negative when the whole run lies left of the screen.
    if (count > 0) std::copy_n(cells, count, &cells_[size_t((row - 1) * cols_ + (col - 1))]);
}

// Columns off the screen add nothing, so the result can be shorter than len, and a row off the
// screen gives an empty string.
std::string Screen::GetText(int row, int col, int len) const {
    std::string r;
    if (row < 1 || row > rows_) return r;
    for (int c = col; c < col + len && c <= cols_; ++c)
        if (c >= 1) r += char(cells_[size_t((row - 1) * cols_ + (c - 1))].ch);
    return r;
}

void Screen::Fill(int row, int col, int rows, int cols, uint8_t ch, uint8_t attr) {
    for (int r = row; r < row + rows; ++r)
        for (int c = col; c < col + cols; ++c)
            if (r >= 1 && r <= rows_ && c >= 1 && c <= cols_) cells_[size_t((r - 1) * cols_ + (c - 1))] = Cell{ch, attr};
}

// Reads through At, so positions off the screen repeat edge cells and the result keeps its full
// rows * cols shape, row by row, as Restore expects.
std::vector<Cell> Screen::Save(int row, int col, int rows, int cols) const {
    std::vector<Cell> v;
    v.reserve(size_t(std::max(0, rows * cols)));
    for (int r = row; r < row + rows; ++r)
        for (int c = col; c < col + cols; ++c) v.push_back(At(r, c));
    return v;
}

void Screen::Restore(int row, int col, int rows, int cols, const std::vector<Cell>& cells) {
    size_t i = 0;
    for (int r = row; r < row + rows; ++r)
        for (int c = col; c < col + cols; ++c) {
            if (i >= cells.size()) return;
            if (r >= 1 && r <= rows_ && c >= 1 && c <= cols_) cells_[size_t((r - 1) * cols_ + (c - 1))] = cells[i];
            // Counts skipped cells too, or a rectangle partly off the screen would come back
            // shifted.
            ++i;
        }
}

// With 45 device rows, on gives 43; with 30 it stays at 25 and returns false. When the row count
// does not change, SetRows is not called and the cells stay.
bool Screen::SetTallMode(bool on) {
    int want = !on ? 25 : deviceRows_ >= 50 ? 50 : deviceRows_ >= 43 ? 43 : 25;
    if (want != rows_) SetRows(want);
    if (curRow_ > rows_) curRow_ = rows_;
    return TallMode() == on;
}

void Screen::Sound(int hz, int ms) {
    tones_.push_back(Tone{hz, ms});
    if (backend_) backend_->Bell();
    clock().SleepMs(ms);
}

void Screen::MouseTracking(bool on) {
    if (backend_) backend_->MouseTracking(on);
}

void Screen::Flush() {
    if (backend_) backend_->Show(*this);
}

// A null backend also clears the terminal flag, so later console lines are written at once.
void Screen::SetBackend(std::unique_ptr<ScreenBackend> b) {
    backend_ = std::move(b);
    terminal_ = backend_ != nullptr;
}

Screen& screen() {
    static Screen s;
    return s;
}

bool StdoutIsTty() { return isatty(1) == 1; }

// A new line needs both OPOST and ONLCR, so either one missing counts. A descriptor that is no
// terminal, or whose mode cannot be read, gives false.
bool TerminalWithoutNewLines(int fd) {
    termios t{};
    return isatty(fd) == 1 && tcgetattr(fd, &t) == 0 && ((t.c_oflag & OPOST) == 0 || (t.c_oflag & ONLCR) == 0);
}

namespace {
// Where a console line goes and how it is written.
enum class LineKind : uint8_t {
    Text,    // the program's DOS text, on standard error
    System,  // the system's own text, on standard error as it is
    Out,     // the program's line on standard output, as it is
};
// Owns a copy of the text, since the caller's view may end before the line is written. The kind is
// kept because trimming and conversion wait until then.
struct HeldLine {
    std::string text;
    LineKind kind;
};
// One list for all kinds, so held lines for both outputs keep their order.
std::vector<HeldLine> g_heldLines;

// Held while a terminal shows the screen, else written: the system's own text as it is, the
// programs' DOS text without its outer blanks and turned from CP437.
void WriteConsoleLine(std::string_view text, LineKind kind) {
    if (screen().HasTerminal()) {
        g_heldLines.push_back({std::string(text), kind});
        return;
    }
    if (kind == LineKind::Out) {
        std::cout << text << '\n';
        std::cout.flush();
        return;
    }
    std::string out;
    if (kind == LineKind::System) {
        out = text;
    } else {
        // Line ends must go before the conversion, which would turn a line feed into the glyph
        // U+25D9. A text of blanks only still gives an empty line.
        std::string line(text);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n')) line.pop_back();
        size_t start = line.find_first_not_of(' ');
        line = start == std::string::npos ? std::string() : line.substr(start);
        out = Cp437ToUtf8(line);
    }
    out += TerminalWithoutNewLines(fileno(stderr)) ? "\r\n" : "\n";
    // What the program wrote on standard output before goes first, so that a reader of both (a
    // log taking "2>&1") gets the lines in the order they were written.
    std::fflush(stdout);
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}
}  // namespace

// The list is swapped out first because WriteConsoleLine appends to g_heldLines if a terminal
// still shows the screen; looping over that list itself would then be invalid.
void FlushHeldConsoleLines() {
    std::vector<HeldLine> lines;
    lines.swap(g_heldLines);
    for (const HeldLine& l : lines) WriteConsoleLine(l.text, l.kind);
}

void SystemConsoleLine(std::string_view text) { WriteConsoleLine(text, LineKind::System); }

void ConsoleLine(std::string_view text) { WriteConsoleLine(text, LineKind::Text); }

void ConsoleOutLine(std::string_view text) { WriteConsoleLine(text, LineKind::Out); }

// Polling takes the event from the source, so it is pushed to the shared keyboard or it would be
// lost. A wait of 25 ms sleeps 10, 10 and 5.
void Keyboard::Source::Wait(int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
        InputEvent e;
        if (PollEvent(e)) {
            keyboard().PushEvent(e);
            return;
        }
        clock().SleepMs(std::min(10, ms - waited));
    }
}

void Keyboard::Drain() {
    if (!source_) return;
    InputEvent e;
    while (source_->PollEvent(e)) queue_.push_back(e);
    // Asked only after the source is emptied, so its last events stay readable.
    if (source_->Gone()) source_.reset();
}

bool Keyboard::EventPending() {
    if (queue_.empty()) Drain();
    return !queue_.empty();
}

// Mouse reports leave the shift state alone. A key replaces the low four bits, but NumLock changes
// only when the key tells of it: from 20h, a key with left Shift and numLock -1 gives 22h, with
// numLock 0 it gives 02h.
bool Keyboard::ReadEvent(InputEvent& e) {
    if (!EventPending()) return false;
    e = queue_.front();
    queue_.pop_front();
    if (!e.isMouse) {
        shift_ = uint8_t((shift_ & kShiftNumLock) | (e.shift & 0x0F));
        if (e.numLock >= 0) shift_ = uint8_t(e.numLock ? shift_ | kShiftNumLock : shift_ & ~kShiftNumLock);
    }
    return true;
}

bool Keyboard::WaitEvent(int ms) {
    if (EventPending()) return true;
    if (source_) source_->Wait(ms);
    else clock().SleepMs(ms);
    // The source may return early or with nothing, so the queue decides the answer.
    return EventPending();
}

bool Keyboard::KeyPressed() {
    for (;;) {
        if (!EventPending()) return false;
        if (!queue_.front().isMouse) return true;
        queue_.pop_front();
    }
}

// Mouse reports met on the way are dropped by KeyPressed, and each key tried updates the shift
// state, even one put back.
bool Keyboard::TakeWaitingKey(const std::function<bool(uint16_t key)>& take) {
    std::vector<InputEvent> passed;
    bool taken = false;
    while (!taken && KeyPressed()) {
        InputEvent e;
        ReadEvent(e);
        if (take(e.key)) taken = true;
        else passed.push_back(e);
    }
    // Pushed back in reverse: with A and B refused, B goes in front first and then A, so A is read
    // first again.
    for (auto it = passed.rbegin(); it != passed.rend(); ++it) queue_.push_front(*it);
    return taken;
}

uint16_t Keyboard::ReadKey() {
    // With a terminal behind it, wait for the key; with nothing that can deliver one, answer 0.
    while (!KeyPressed()) {
        // Tested on every round, because KeyPressed can release a source that has gone.
        if (!source_) return 0;
        source_->Wait(100);
    }
    InputEvent e;
    ReadEvent(e);
    return e.key;
}

void Keyboard::PushText(std::string_view text) {
    // The cast keeps the high byte zero; a signed char E9h would otherwise become the key word
    // FFE9h.
    for (char c : text) Push(uint8_t(c));
}

void Keyboard::PushMouse(MouseEvent::Kind kind, int button, int col, int row) {
    InputEvent e;
    e.isMouse = true;
    e.mouse = MouseEvent{kind, uint8_t(button), col, row};
    queue_.push_back(e);
}

// Drains first, so that keys the source already has ready are discarded too and do not turn up at
// the next read. Mouse reports stay in order.
void Keyboard::FlushKeys() {
    Drain();
    std::erase_if(queue_, [](const InputEvent& e) { return !e.isMouse; });
}

void Keyboard::FlushMouse() {
    Drain();
    std::erase_if(queue_, [](const InputEvent& e) { return e.isMouse; });
}

Keyboard& keyboard() {
    static Keyboard k;
    return k;
}

char32_t Cp437ToUnicode(uint8_t ch) { return ch == 0 ? U' ' : char32_t(kCp437[ch]); }

std::string Cp437ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // A signed char above 7Fh would be a negative index into the table.
        uint8_t b = uint8_t(ch);
        if (b >= 0x20 && b < 0x7F) out += ch;
        else AppendUtf8(out, b == 0 ? U' ' : char32_t(kCp437[b]));
    }
    return out;
}

}  // namespace tv
