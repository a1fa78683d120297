// The text screen: a buffer of cells (a CP437 character and a PC attribute byte), 80 columns by
// 25 rows (43 or 50 on request). Programs draw into it and may read it back; a backend shows it.
// Rows and columns are 1-based, as on the PC. Without a terminal the null backend shows nothing
// and batch programs write their console texts as plain lines (see ConsoleLine).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

// The cursor's look: hidden, the normal underline, or the block of insert mode.
enum class CursorShape : uint8_t { Hidden, Normal, Insert };

// A tone of the PC speaker: the terminal rings its bell, the null backend only records it.
struct Tone {
    int hz = 0;
    int ms = 0;
};

class ScreenBackend {
public:
    virtual ~ScreenBackend() = default;
    virtual void Show(const class Screen& s) = 0;
    virtual void Bell() {}
    // Turns the terminal's mouse reports on or off.
    virtual void MouseTracking(bool /*on*/) {}
};

class Screen {
public:
    Screen();
    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    void SetRows(int rows);  // 25, 43 or 50; clears the screen

    // The rows the display can show: the terminal's height, or 25 without one (tests may set it).
    int DeviceRows() const { return deviceRows_; }
    void SetDeviceRows(int rows) { deviceRows_ = rows; }
    // The EGA/VGA 43/50-line mode: on gives 50 rows when the display has them, else 43, and
    // fails (staying at 25 rows) when it has fewer; off returns to 25. Both clear the screen.
    // True when the mode asked for is now on.
    bool SetTallMode(bool on);
    bool TallMode() const { return rows_ > 25; }

    Cell& At(int row, int col);
    const Cell& At(int row, int col) const;
    // Writes text at row/col with the attribute; text beyond the right edge is cut.
    void PutText(int row, int col, std::string_view text, uint8_t attr);
    // Copies `count` cells into row/col; cells beyond the right edge are cut.
    void PutCells(int row, int col, const Cell* cells, int count);
    // Reads `len` characters at row/col.
    std::string GetText(int row, int col, int len) const;
    std::string GetRow(int row) const { return GetText(row, 1, cols_); }
    void Fill(int row, int col, int rows, int cols, uint8_t ch, uint8_t attr);
    void Clear(uint8_t attr = 0x07) { Fill(1, 1, rows_, cols_, ' ', attr); }

    // Saves and restores a rectangle of cells.
    std::vector<Cell> Save(int row, int col, int rows, int cols) const;
    void Restore(int row, int col, int rows, int cols, const std::vector<Cell>& cells);

    void GotoXY(int col, int row) { curCol_ = col; curRow_ = row; }
    int WhereX() const { return curCol_; }
    int WhereY() const { return curRow_; }
    bool CursorVisible() const { return cursorVisible_ && shape_ != CursorShape::Hidden; }
    void ShowCursor(bool on) { cursorVisible_ = on; }
    CursorShape Shape() const { return cursorVisible_ ? shape_ : CursorShape::Hidden; }
    // Hidden hides the cursor; the other two show it in that shape.
    void SetCursorShape(CursorShape s) {
        shape_ = s == CursorShape::Hidden ? shape_ : s;
        cursorVisible_ = s != CursorShape::Hidden;
    }

    // The speaker: a tone of `hz` for `ms` milliseconds (the program waits that long). On a
    // terminal it rings the bell; every tone is recorded for tests.
    void Sound(int hz, int ms);
    const std::vector<Tone>& Tones() const { return tones_; }
    void ClearTones() { tones_.clear(); }
    void MouseTracking(bool on);

    // Hands the buffer to the backend.
    void Flush();
    void SetBackend(std::unique_ptr<ScreenBackend> b);
    bool HasTerminal() const { return terminal_; }
    void SetHasTerminal(bool on) { terminal_ = on; }

private:
    int rows_ = 25, cols_ = 80;
    int deviceRows_ = 25;
    int curRow_ = 1, curCol_ = 1;
    bool cursorVisible_ = true;
    CursorShape shape_ = CursorShape::Normal;
    std::vector<Tone> tones_;
    bool terminal_ = false;
    std::vector<Cell> cells_;
    std::unique_ptr<ScreenBackend> backend_;
};

// The program's screen.
Screen& screen();

// True when standard output is a terminal.
bool StdoutIsTty();

// True when fd is a terminal that does not make a line feed a new line: one a COM line of this
// program holds in its raw mode ("stdio"). A console line written there ends with a carriage
// return as well, or the next one (the shell's prompt after the program) would start below its end.
bool TerminalWithoutNewLines(int fd);

// Writes a console text as a plain line to standard error when there is no terminal, so that a
// batch run shows why it stopped. While a terminal shows the screen the line is held and written
// once the terminal is given back (so a fatal box is still read after the program ends).
void ConsoleLine(std::string_view text);
// The same for a line that holds the system's own text (a Linux path, the system's reason for a
// failure): it is written as it is, its bytes being no DOS characters.
void SystemConsoleLine(std::string_view text);
// A program's line on standard output, written as it is with a line end. While a terminal shows
// the screen it is held as well, in turn with the lines above: written then, it would go over the
// screen and be gone with it when the terminal is given back.
void ConsoleOutLine(std::string_view text);
// Writes the held console lines (the terminal backend calls it when it ends).
void FlushHeldConsoleLines();

// A mouse report: a button pressed or released, or the pointer moved while a button is held.
// Columns and rows are 1-based screen cells; button 0 is the left, 1 the middle, 2 the right.
struct MouseEvent {
    enum Kind : uint8_t { Press, Release, Move };
    Kind kind = Press;
    uint8_t button = 0;
    int col = 1, row = 1;
};

// One input event: a key word or a mouse report.
struct InputEvent {
    bool isMouse = false;
    uint16_t key = 0;
    MouseEvent mouse;
    uint8_t shift = 0;    // Shift, Ctrl and Alt bits (kShift*) held with a key, as far as told
    int8_t numLock = -1;  // what the key tells of NumLock: 1 on, 0 off, -1 nothing
};

// BIOS shift-state bits (as at 0040:0017h) that a terminal can report.
constexpr uint8_t kShiftRight = 0x01, kShiftLeft = 0x02, kShiftCtrl = 0x04, kShiftAlt = 0x08,
                  kShiftNumLock = 0x20;

// Keyboard: BIOS key words (scan code in the high byte, character in the low byte) and mouse
// reports, in the order they came. Tests push keys and mouse events; a program reads them. Without
// a terminal and without pushed events no key is ever pressed.
class Keyboard {
public:
    // True when a key is waiting (mouse reports in front of it are dropped: a program that reads
    // only keys has no mouse).
    bool KeyPressed();
    uint16_t ReadKey();  // waits for a key; with nothing that can ever deliver one, returns 0
    void Push(uint16_t key, uint8_t shift = 0) { queue_.push_back(InputEvent{false, key, {}, shift, -1}); }
    void PushEvent(const InputEvent& e) { queue_.push_back(e); }
    // The waiting keys are handed to `take` in their order until it takes one (true); the keys
    // before it stay waiting, in their order and in front of the rest. True when one was taken.
    bool TakeWaitingKey(const std::function<bool(uint16_t key)>& take);
    void PushText(std::string_view text);
    void PushMouse(MouseEvent::Kind kind, int button, int col, int row);
    void Clear() { queue_.clear(); }
    size_t Pending() const { return queue_.size(); }

    // Events of both kinds, for the windowing kit.
    bool EventPending();
    bool ReadEvent(InputEvent& e);  // false when none is waiting
    // Waits up to `ms` milliseconds for an event (sleeping, never spinning); true when one waits.
    bool WaitEvent(int ms);
    // True when an event can still arrive: one is queued or a terminal delivers them.
    bool CanDeliver() const { return !queue_.empty() || source_ != nullptr; }
    void FlushKeys();
    void FlushMouse();

    // The shift state with the key last read (kShift* bits; NumLock as the terminal last told).
    uint8_t ShiftState() const { return shift_; }
    void SetShiftState(uint8_t s) { shift_ = s; }

    // A source of events from a terminal, installed by a terminal backend.
    class Source {
    public:
        virtual ~Source() = default;
        virtual bool Poll(uint16_t& key) = 0;
        // An event of either kind; the default reads keys only.
        virtual bool PollEvent(InputEvent& e) {
            e = InputEvent{};
            return Poll(e.key);
        }
        // Waits up to `ms` for input without spinning; the default sleeps in short steps.
        virtual void Wait(int ms);
        // True once nothing can come from it any more (its terminal went away); the keyboard then
        // lets it go, and CanDeliver tells so.
        virtual bool Gone() const { return false; }
    };
    void SetSource(std::unique_ptr<Source> s) { source_ = std::move(s); }

private:
    void Drain();
    std::deque<InputEvent> queue_;
    std::unique_ptr<Source> source_;
    uint8_t shift_ = 0;
};

Keyboard& keyboard();

// CP437 to UTF-8 for the terminal backend and plain-line output.
std::string Cp437ToUtf8(std::string_view text);
// The Unicode code point of a CP437 character (the PC's glyphs for 01h-1Fh and 7Fh).
char32_t Cp437ToUnicode(uint8_t ch);

}  // namespace tv
