// A pick list whose items span several screen rows (a name on the first row, details under it).
//
// The kit's list holds item count x rows per item rows; only the first row of an item can be
// chosen, every row of the highlighted item is drawn in the highlight colour, and a click on any
// row of an item highlights the item. The window's height is made a whole number of items.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/kit/picklist.h"

namespace tv::toolui {

class TMultiRowPickList : public kit::PickList {
public:
    // The text of one row of an item: item from 1, sub-row from 1, whether the item holds the
    // highlight.
    using DrawRowFn = std::function<std::string(uint32_t item, int subRow, bool current)>;

    // The window's interior is x1..x2, y1..y2. A height that is not a multiple of rowsPerItem is
    // raised to the next multiple and then lowered an item at a time while the window (with its
    // frame) would reach below the screen. kErrInit (8100) when it cannot hold one item, or the
    // rows would be more than the kit's 65,530.
    int Init(int x1, int y1, int x2, int y2, const kit::ColorSet& colors, uint16_t options, uint32_t itemCount,
             int rowsPerItem, DrawRowFn drawRow);

    // The item a list row belongs to: (row - 1) div rows per item + 1.
    uint32_t ItemOfRow(uint32_t row) const { return (row - 1) / uint32_t(rowsPerItem_) + 1; }
    uint32_t FirstRowOf(uint32_t item) const { return (item - 1) * uint32_t(rowsPerItem_) + 1; }
    uint32_t CurrentItem() const { return ItemOfRow(Choice()); }
    void SetCurrentItem(uint32_t item) { SetChoice(FirstRowOf(item)); }
    int RowsPerItem() const { return rowsPerItem_; }

    // The text of a list row: the item drawing procedure's.
    std::string DrawRow(uint32_t row);
    std::string ItemString(uint32_t row) override { return DrawRow(row); }
    uint8_t ItemAttr(uint32_t row, bool current) override;
    bool ItemSelectable(uint32_t row) override;
    // After every move: every row of the old and the new item is redrawn, the whole new item
    // scrolled into view, and the scroll bar redrawn.
    void OnMove() override;
    // The kit's loop, with mouse reports on any row of an item taken as on its first row.
    uint16_t Process() override;

private:
    void DrawWholeItem(uint32_t item);
    int rowsPerItem_ = 1;
    DrawRowFn drawRow_;
    uint32_t shownItem_ = 0;  // the item drawn highlighted
};

}  // namespace tv::toolui
