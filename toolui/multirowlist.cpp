/*
 * Shows items of several rows on top of a list that knows only single rows. Init multiplies the
 * item count by the rows per item, and from then on Choice() and top_ count rows, with ItemOfRow
 * and FirstRowOf converting between the two. Process draws the list and passes commands to the
 * kit's handling, while OnMove repaints whole items and remembers the highlighted one in
 * shownItem_.
 */
#include "toolui/multirowlist.h"

namespace tv::toolui {

using namespace tv::kit;

int TMultiRowPickList::Init(int x1, int y1, int x2, int y2, const ColorSet& colors, uint16_t options,
                            uint32_t itemCount, int rowsPerItem, DrawRowFn drawRow) {
    // Process refuses to run while this is false, so an Init that fails cannot leave an earlier
    // setup running.
    ready_ = false;
    const int r = rowsPerItem;
    if (r >= 1 && (y2 - y1 + 1) % r != 0) {
        // With 3 rows per item, 14..23 is 10 rows and grows to 12, ending at row 25. A frame would
        // then need row 26 of a 25-row screen, so the loop below takes one item off and 9 rows
        // remain.
        y2 = y1 + ((y2 - y1 + 1) / r + 1) * r - 1;
        const int frame = (options & wFramed) ? 1 : 0;
        while (y2 >= y1 && y2 + frame > screen().Rows()) y2 -= r;
    }
    // The product is taken in 64 bits, as a large item count could wrap in 32 and pass the limit.
    if (r < 1 || y2 - y1 + 1 < r || uint64_t(itemCount) * uint64_t(r) > kMaxPickItems) {
        lastError_ = kErrInit;
        return kErrInit;
    }
    rowsPerItem_ = r;
    drawRow_ = std::move(drawRow);
    shownItem_ = 0;
    return PickList::Init(x1, y1, x2, y2, colors, options, x2 - x1 + 1, itemCount * uint32_t(r));
}

std::string TMultiRowPickList::DrawRow(uint32_t row) {
    if (!drawRow_ || row < 1 || row > ItemCount()) return {};
    uint32_t item = ItemOfRow(row);
    // With 3 rows per item, list row 5 is sub-row 2 of item 2.
    return drawRow_(item, int((row - 1) % uint32_t(rowsPerItem_)) + 1, item == CurrentItem());
}

uint8_t TMultiRowPickList::ItemAttr(uint32_t row, bool /*current*/) {
    bool high = ItemCount() > 0 && ItemOfRow(row) == CurrentItem();
    return Attr(high ? &ColorSet::SelItem : &ColorSet::Item);
}

bool TMultiRowPickList::ItemSelectable(uint32_t row) {
    return row >= 1 && (row - 1) % uint32_t(rowsPerItem_) == 0 && PickList::ItemSelectable(row);
}

void TMultiRowPickList::DrawWholeItem(uint32_t item) {
    for (int i = 0; i < rowsPerItem_; ++i) DrawItem(FirstRowOf(item) + uint32_t(i));
}

void TMultiRowPickList::OnMove() {
    if (ItemCount() > 0) {
        // The first row of an item can be visible while its last is not. With 6 rows shown from
        // row 1 and 3 per item, moving to item 3 gives last = 9, so top_ becomes 4 and the item
        // shows whole.
        const uint32_t item = CurrentItem(), last = FirstRowOf(item) + uint32_t(rowsPerItem_) - 1;
        if (last >= top_ + uint32_t(PageSize())) {
            top_ = last - uint32_t(PageSize()) + 1;
            DrawContents();
        } else {
            // Without scrolling, just the old and the new item change colour; 0 means none has
            // been drawn highlighted yet.
            if (shownItem_ != 0 && shownItem_ != item) DrawWholeItem(shownItem_);
            DrawWholeItem(item);
            DrawScrollBar();
            PlaceCursor();
        }
        shownItem_ = item;
    }
    PickList::OnMove();
}

uint16_t TMultiRowPickList::Process() {
    if (!ready_) return lastCmd_ = ccError;
    shownItem_ = 0;
    if (ItemCount() > 0 && !ItemSelectable(Choice())) SetChoice(Choice());
    ScrollIntoView();
    Draw();
    // Called once before any key, so that the starting item is scrolled in whole and recorded as
    // shown.
    OnMove();
    for (;;) {
        uint16_t cmd = GetCommand();
        bool chosen = false, handled;
        if (cmd == ccMouseSel || cmd == ccMouseHold || cmd == ccMouseRelease) {
            // any row of an item stands for its first row
            search_.clear();
            const MouseEvent& m = cp_.LastMouse();
            int row = m.row;
            // A click on list row 6 with 3 rows per item moves up by 2 to row 4, the first of item
            // 2. Outside the items ItemAt gives 0 and the row stays.
            if (uint32_t listRow = ItemAt(m.col, row)) row -= int((listRow - 1) % uint32_t(rowsPerItem_));
            MouseAt(m.col, row, cmd, chosen);
            handled = true;
        } else {
            handled = HandleCommand(cmd, chosen);
        }
        if (handled) {
            if (chosen) return lastCmd_ = ccSelect;
            continue;
        }
        if (cmd == ccQuit || cmd == ccAbort || cmd == ccDone || cmd == ccError || IsUserCommand(cmd)) return cmd;
    }
}

}  // namespace tv::toolui
