// The scroll-back of the local screen: a ring of the rows that scrolled off the top of the
// caller's screen, 80 cells (160 bytes) each, for the sysop to page back through.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/screen.h"

namespace tv::door {

inline constexpr int kRowCells = 80;
inline constexpr uint32_t kScrollRowBytes = kRowCells * sizeof(Cell);
static_assert(kScrollRowBytes == 160);

class TScrollBack {
public:
    // A ring of `bytes` div 160 rows (at most 65535), all zero. nullptr when that is no row at all
    // (a size of 0 means no scroll-back) or when memory is short.
    static std::unique_ptr<TScrollBack> Create(uint32_t bytes);
    ~TScrollBack();
    TScrollBack(const TScrollBack&) = delete;
    TScrollBack& operator=(const TScrollBack&) = delete;

    uint16_t Rows() const { return count_; }
    // Copies a row of 80 cells into the next slot; the oldest row gives way when the ring is full.
    void StoreRow(const Cell* row);
    // Row i counted from the oldest slot; false when i is not below Rows().
    bool FetchRow(uint32_t i, Cell* row) const;
    // Steps back, copies that row out and zeroes its slot.
    void PopRow(Cell* row);

private:
    TScrollBack(uint16_t count, Cell* rows) : count_(count), rows_(rows) {}
    uint16_t count_;
    Cell* rows_;
    uint16_t next_ = 0;
};

}  // namespace tv::door
