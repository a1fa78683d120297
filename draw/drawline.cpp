/*
 * Implements the editor's lines as growable cell arrays, and the colour lookup across lines. The
 * factories all build through one routine that reserves room, and the edits ask for room before
 * they touch a cell. A failed allocation therefore reports the shortage and leaves the line's
 * cells and count as they were. Gaps before a write past the end are filled with blanks, so every
 * cell below the count is set.
 */
#include "draw/drawline.h"

#include <algorithm>
#include <cstring>

#include "platform/memory.h"
#include "toolui/drawdialogs.h"

namespace tv::draw {

void ReportNoMemory() { toolui::MessageWait(kNoMemoryText); }

void* TDrawLine::operator new(size_t size, const std::nothrow_t&) noexcept { return MemAlloc(size); }
void TDrawLine::operator delete(void* p, size_t size) noexcept { MemFree(p, size); }
// Runs only if construction throws after the nothrow new; no size is passed in, so it is taken
// from the type.
void TDrawLine::operator delete(void* p, const std::nothrow_t&) noexcept { MemFree(p, sizeof(TDrawLine)); }

TDrawLine::~TDrawLine() { MemFree(cells_, size_t(capacity_) * sizeof(DrawCell)); }

bool TDrawLine::Allocate(int capacity) {
    DrawCell* p = kit::LowMemory() ? nullptr : static_cast<DrawCell*>(MemAlloc(size_t(capacity) * sizeof(DrawCell)));
    if (!p) {
        ReportNoMemory();
        return false;
    }
    // The used cells are copied before the old array is released, and the release needs the old
    // capacity, so both fields change last.
    if (count_ > 0) std::memcpy(p, cells_, size_t(count_) * sizeof(DrawCell));
    MemFree(cells_, size_t(capacity_) * sizeof(DrawCell));
    cells_ = p;
    capacity_ = uint16_t(capacity);
    return true;
}

std::unique_ptr<TDrawLine> TDrawLine::MakeRoom(int capacity) {
    std::unique_ptr<TDrawLine> line(kit::LowMemory() ? nullptr : new (std::nothrow) TDrawLine);
    if (!line) {
        ReportNoMemory();
        return nullptr;
    }
    if (!line->Allocate(capacity)) return nullptr;
    return line;
}

std::unique_ptr<TDrawLine> TDrawLine::MakeCells(const DrawCell* cells, int count) {
    count = std::clamp(count, 0, kMaxCells);
    std::unique_ptr<TDrawLine> line = MakeRoom(count + kSpareCells);
    if (line && count > 0) {
        std::memcpy(line->cells_, cells, size_t(count) * sizeof(DrawCell));
        line->count_ = uint8_t(count);
    }
    return line;
}

std::unique_ptr<TDrawLine> TDrawLine::Make() { return MakeRoom(kSpareCells); }

std::unique_ptr<TDrawLine> TDrawLine::MakeSlice(const TDrawLine& src, int p, int n) {
    p = std::max(p, 0);
    // With 5 cells, p 3 and n 10, the count is clamped to 2.
    int count = p >= src.count_ ? 0 : std::clamp(n, 0, src.count_ - p);
    return MakeCells(src.cells_ + (count > 0 ? p : 0), count);
}

// Index n needs a capacity above n: with capacity 10, index 9 fits, while index 10 allocates 20
// cells.
bool TDrawLine::Grow(int n) { return n < capacity_ || Allocate(n + kSpareCells); }

bool TDrawLine::SetCell(int p, DrawCell cell) {
    if (p < 0 || p >= kMaxCells) return false;
    if (p >= count_) {
        if (!Grow(p)) return false;
        std::fill(cells_ + count_, cells_ + p, kBlankCell);
        count_ = uint8_t(p + 1);
    }
    cells_[p] = cell;
    return true;
}

bool TDrawLine::InsertCell(int p, DrawCell cell) {
    // Tested before the position, so a full line reports success for any p.
    if (count_ >= kInsertLimit) return true;
    if (p < 0 || p >= kMaxCells) return false;
    // With 3 cells and p 5 the new count is 6, cells 3 and 4 becoming blanks; with 5 cells and p 2
    // it is also 6, and three cells move right.
    const int newCount = std::max<int>(count_, p) + 1;
    if (!Grow(newCount - 1)) return false;
    if (p > count_) {
        std::fill(cells_ + count_, cells_ + p, kBlankCell);
    } else {
        std::memmove(cells_ + p + 1, cells_ + p, size_t(count_ - p) * sizeof(DrawCell));
    }
    cells_[p] = cell;
    count_ = uint8_t(newCount);
    return true;
}

void TDrawLine::DeleteCell(int p) {
    if (p < 0 || p >= count_) return;
    std::memmove(cells_ + p, cells_ + p + 1, size_t(count_ - p - 1) * sizeof(DrawCell));
    --count_;
}

bool TDrawLine::SetAttr(int p, uint8_t attr) {
    // The blank is chosen here because CharAt gives 0 past the end. A negative p is refused by
    // SetCell.
    return SetCell(p, MakeCell(p < count_ ? CharAt(p) : uint8_t(' '), attr));
}

bool TDrawLine::PutCells(const TDrawLine& src, int p) {
    if (p < 0 || p >= kMaxCells) return src.count_ == 0;
    // Cells that would pass the limit are dropped without failing: 10 cells at p 250 write only 5.
    const int n = std::min<int>(src.count_, kMaxCells - p);
    if (n == 0) return true;
    const int newCount = std::max<int>(count_, p + n);
    if (!Grow(newCount - 1)) return false;
    if (p > count_) std::fill(cells_ + count_, cells_ + p, kBlankCell);
    std::memmove(cells_ + p, src.cells_, size_t(n) * sizeof(DrawCell));
    count_ = uint8_t(newCount);
    return true;
}

int LastWrittenCell(const TDrawLine& l) {
    // The mask 0x70 holds the background bits alone, so a blank with attribute 0x07 or 0x87 is
    // skipped and one with 0x17 counts as written.
    int last = l.Count() - 1;
    while (last >= 0 && l.CharAt(last) == ' ' && (l.AttrAt(last) & 0x70) == 0) --last;
    return last;
}

uint8_t NextLineColor(const TDrawDocument& doc, int line) {
    // Starting at line + 1 lets a caller pass -1 to search from the first line. The colour is that
    // of cell 0, even when that cell is a blank.
    for (int i = line + 1; i < doc.Count(); ++i)
        if (const TDrawLine* l = doc.At(i); l && LastWrittenCell(*l) >= 0) return l->AttrAt(0);
    return 7;
}

}  // namespace tv::draw
