// The display-file editor's document: a collection of lines, each a row of up to 255 cells of a
// character and its colour attribute.
//
// A cell is a 16-bit word: the PC text attribute in the high byte (bits 0-2 foreground, 3 bright,
// 4-6 background, 7 blink), the code-page-437 character in the low byte. Positions are 0-based.
//
// A line keeps 10 spare cells beyond its count, so that typing does not reallocate on every key.
// Lines and their cells are taken from the program's memory budget; every growth and every new line
// first tests whether memory is low, and a shortage is shown as "Insufficient memory for this
// operation" (message and wait) and fails that one operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "platform/kit/collection.h"

namespace tv::draw {

using DrawCell = uint16_t;
constexpr DrawCell MakeCell(uint8_t ch, uint8_t attr) { return DrawCell(attr << 8 | ch); }
constexpr uint8_t CellChar(DrawCell c) { return uint8_t(c & 0xFF); }
constexpr uint8_t CellAttr(DrawCell c) { return uint8_t(c >> 8); }
constexpr DrawCell kBlankCell = 0x0720;  // a blank, light grey on black

constexpr int kMaxCells = 255;
constexpr int kSpareCells = 10;
// InsertCell does nothing on a line that holds this many cells.
constexpr int kInsertLimit = 254;

// The message of every memory shortage of the editor.
inline constexpr const char* kNoMemoryText = "Insufficient memory for this operation";
// Shows kNoMemoryText and waits for a key.
void ReportNoMemory();

class TDrawLine {
public:
    // An empty line (capacity 10); nullptr when memory is short.
    static std::unique_ptr<TDrawLine> Make();
    // n cells of `src` from position p (fewer at its end, none from at or past it).
    static std::unique_ptr<TDrawLine> MakeSlice(const TDrawLine& src, int p, int n);
    // A line holding a copy of `count` cells (at most 255).
    static std::unique_ptr<TDrawLine> MakeCells(const DrawCell* cells, int count);
    ~TDrawLine();
    TDrawLine(const TDrawLine&) = delete;
    TDrawLine& operator=(const TDrawLine&) = delete;

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    const DrawCell* Cells() const { return cells_; }
    DrawCell CellAt(int p) const { return p >= 0 && p < count_ ? cells_[p] : kBlankCell; }
    // The character of cell p; 0 past the end.
    uint8_t CharAt(int p) const { return p >= 0 && p < count_ ? CellChar(cells_[p]) : 0; }
    // The attribute of cell p; 7 past the end.
    uint8_t AttrAt(int p) const { return p >= 0 && p < count_ ? CellAttr(cells_[p]) : 7; }

    // Cell p := cell; past the end, blank cells fill the gap first. False when memory is short or
    // p is past the last cell a line can hold.
    bool SetCell(int p, DrawCell cell);
    // Inserts before position p (blanks fill up to p first); on a line of 254 cells or more nothing
    // happens and the call still succeeds.
    bool InsertCell(int p, DrawCell cell);
    // Removes cell p; nothing past the end.
    void DeleteCell(int p);
    // Drops the cells from position n on; nothing when the line is shorter.
    void Truncate(int n) {
        if (n >= 0 && n < count_) count_ = uint8_t(n);
    }
    // Cell p takes attribute a and keeps its character (a blank past the end).
    bool SetAttr(int p, uint8_t attr);
    // Writes src's cells over this line from p on (blanks fill up to p first); the count becomes the
    // larger of the old count and p + src's count, at most 255.
    bool PutCells(const TDrawLine& src, int p);
    // Makes room for cell n (0-based): when n is at or past the capacity, a new array of n + 10 cells
    // takes the used cells.
    bool Grow(int n);

    // Lines live in the memory budget: only the nothrow form of new exists.
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, size_t size) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;

private:
    TDrawLine() = default;
    static std::unique_ptr<TDrawLine> MakeRoom(int capacity);
    bool Allocate(int capacity);
    uint8_t count_ = 0;
    DrawCell* cells_ = nullptr;
    uint16_t capacity_ = 0;
};

// The document: one line per text line, in file order (initial room 20 lines, growing by 20).
using TDrawDocument = kit::Collection<TDrawLine>;

// The last cell of a line that a save writes (trailing blanks on a black background are left
// out); -1 when there is none.
int LastWrittenCell(const TDrawLine& l);

// The attribute of the first cell of the first line after `line` that a save writes anything of;
// 7 when none. A line of blanks on black is written empty and takes no colour.
uint8_t NextLineColor(const TDrawDocument& doc, int line);

// Redraw requests of the editor.
enum : uint8_t { kRedrawStatus = 1, kRedrawLine = 2, kRedrawAll = 4 };

// The editor's document and the part of the editor that reading a file into it changes.
struct EditDocument {
    TDrawDocument lines{20, 20};
    int cursorLine = 0;               // 0-based; Count() is the row after the last line
    bool modified = false;
    TDrawLine* current = nullptr;     // the line at cursorLine, nullptr on the row after the last
    uint8_t redraw = 0;               // kRedraw* bits
};

}  // namespace tv::draw
