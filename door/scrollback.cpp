/*
 * Keeps the rows in one zeroed block used as a ring, where next_ is both the slot StoreRow fills
 * and the oldest one, from which FetchRow counts.
 */
#include "door/scrollback.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/memory.h"

namespace tv::door {

std::unique_ptr<TScrollBack> TScrollBack::Create(uint32_t bytes) {
    const uint32_t rows = std::min<uint32_t>(bytes / kScrollRowBytes, 65535);
    if (rows == 0) return nullptr;
    void* block = MemAlloc(size_t(rows) * kScrollRowBytes);
    if (!block) return nullptr;
    std::memset(block, 0, size_t(rows) * kScrollRowBytes);
    auto* sb = new (std::nothrow) TScrollBack(uint16_t(rows), static_cast<Cell*>(block));
    // No object owns the block yet, so it is freed here.
    if (!sb) MemFree(block, size_t(rows) * kScrollRowBytes);
    return std::unique_ptr<TScrollBack>(sb);
}

TScrollBack::~TScrollBack() { MemFree(rows_, size_t(count_) * kScrollRowBytes); }

void TScrollBack::StoreRow(const Cell* row) {
    std::memcpy(rows_ + size_t(next_) * kRowCells, row, kScrollRowBytes);
    next_ = uint16_t((next_ + 1u) % count_);
}

bool TScrollBack::FetchRow(uint32_t i, Cell* row) const {
    if (i >= count_) return false;
    // With 5 rows and next_ at 3, i = 4 gives slot 2, the row stored last.
    std::memcpy(row, rows_ + size_t((next_ + i) % count_) * kRowCells, kScrollRowBytes);
    return true;
}

void TScrollBack::PopRow(Cell* row) {
    // Adding count_ before subtracting keeps slot 0 from wrapping below zero: of 100 rows it steps
    // back to 99.
    next_ = uint16_t((next_ + count_ - 1u) % count_);
    Cell* slot = rows_ + size_t(next_) * kRowCells;
    std::memcpy(row, slot, kScrollRowBytes);
    std::memset(static_cast<void*>(slot), 0, kScrollRowBytes);
}

}  // namespace tv::door
