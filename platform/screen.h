// The text screen: a buffer of cells (a CP437 character and a PC attribute byte), 80 columns by
// 25 rows (43 or 50 on request). Programs draw into it and may read it back; a backend shows it.
// Rows and columns are 1-based, as on the PC. Without a terminal the null backend shows nothing
// and batch programs write their console texts as plain lines (see ConsoleLine).
#pragma once

#include <cstdint>
#include <deque>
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

class ScreenBackend {
public:
    virtual ~ScreenBackend() = default;
    virtual void Show(const class Screen& s) = 0;
};

class Screen {
public:
    Screen();
    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    void SetRows(int rows);  // 25, 43 or 50; clears the screen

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
    bool CursorVisible() const { return cursorVisible_; }
    void ShowCursor(bool on) { cursorVisible_ = on; }

    // Hands the buffer to the backend.
    void Flush();
    void SetBackend(std::unique_ptr<ScreenBackend> b);
    bool HasTerminal() const { return terminal_; }
    void SetHasTerminal(bool on) { terminal_ = on; }

private:
    int rows_ = 25, cols_ = 80;
    int curRow_ = 1, curCol_ = 1;
    bool cursorVisible_ = true;
    bool terminal_ = false;
    std::vector<Cell> cells_;
    std::unique_ptr<ScreenBackend> backend_;
};

// The program's screen.
Screen& screen();

// True when standard output is a terminal.
bool StdoutIsTty();

// Writes a console text as a plain line to standard error when there is no terminal, so that a
// batch run shows why it stopped. While a terminal shows the screen the line is held and written
// once the terminal is given back (so a fatal box is still read after the program ends).
void ConsoleLine(std::string_view text);
// Writes the held console lines (the terminal backend calls it when it ends).
void FlushHeldConsoleLines();

// Keyboard: BIOS key words (scan code in the high byte, character in the low byte). Tests push
// keys; a program reads them. Without a terminal and without pushed keys no key is ever pressed.
class Keyboard {
public:
    bool KeyPressed();
    uint16_t ReadKey();  // waits for a key; with nothing that can ever deliver one, returns 0
    void Push(uint16_t key) { queue_.push_back(key); }
    void PushText(std::string_view text);
    void Clear() { queue_.clear(); }
    size_t Pending() const { return queue_.size(); }
    // A source of keys from a terminal, installed by a terminal backend.
    class Source {
    public:
        virtual ~Source() = default;
        virtual bool Poll(uint16_t& key) = 0;
    };
    void SetSource(std::unique_ptr<Source> s) { source_ = std::move(s); }

private:
    std::deque<uint16_t> queue_;
    std::unique_ptr<Source> source_;
};

Keyboard& keyboard();

// CP437 to UTF-8 for the terminal backend and plain-line output.
std::string Cp437ToUtf8(std::string_view text);
// The Unicode code point of a CP437 character (the PC's glyphs for 01h-1Fh and 7Fh).
char32_t Cp437ToUnicode(uint8_t ch);

}  // namespace tv
