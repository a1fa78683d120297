/*
 * Shows a numbered list in a window, in one or more columns, and lets keys, typed prefixes and the
 * mouse move a highlight through it. Items count from 1; choice_ is the highlighted one and top_
 * the first in view. Process reads commands and HandleCommand turns them into Move, Page, Search
 * or MouseAt. Moves look for a selectable item with Nearest, bring it into view with
 * ScrollIntoView, redraw what changed and then call OnMove.
 */
#include "platform/kit/picklist.h"

#include <algorithm>

#include "platform/country.h"

namespace tv::kit {

int PickList::Init(int x1, int y1, int x2, int y2, const ColorSet& colors, uint16_t options, int itemWidth,
                   uint32_t itemCount, ItemTextFn itemText, int columns) {
    int st = Window::Init(x1, y1, x2, y2, colors, options);
    if (st != kErrNone) return st;
    columns_ = std::max(1, columns);
    // Fewer screen columns than list columns would make the column width 0, by which ItemAt
    // divides.
    if (itemCount > kMaxPickItems || Width() < columns_) {
        ready_ = false;
        lastError_ = kErrInit;
        return kErrInit;
    }
    itemWidth_ = std::max(1, itemWidth);
    count_ = itemCount;
    itemText_ = std::move(itemText);
    choice_ = top_ = 1;
    // Marks set before Init are lost, so SetSelectable has to come after it.
    unselectable_.clear();
    search_.clear();
    return kErrNone;
}

std::string PickList::ItemString(uint32_t item) { return itemText_ ? itemText_(item) : std::string(); }

std::string PickList::SearchText(uint32_t item) {
    std::string s = ItemString(item);
    size_t p = s.find_first_not_of(' ');
    return p == std::string::npos ? std::string() : s.substr(p);
}

bool PickList::ItemSelectable(uint32_t item) {
    return item >= 1 && item <= count_ && !std::binary_search(unselectable_.begin(), unselectable_.end(), item);
}

// The list stays sorted and without duplicates, which the binary search in ItemSelectable needs.
void PickList::SetSelectable(uint32_t item, bool on) {
    auto it = std::lower_bound(unselectable_.begin(), unselectable_.end(), item);
    bool there = it != unselectable_.end() && *it == item;
    if (on && there) unselectable_.erase(it);
    if (!on && !there) unselectable_.insert(it, item);
}

uint8_t PickList::ItemAttr(uint32_t /*item*/, bool current) { return Attr(current ? &ColorSet::SelItem : &ColorSet::Item); }

// Searches from the clamped place in direction dir, then the other way, and gives 0 when nothing
// can be chosen. With item 1 a heading, going up to 1 lands on 2. The signed 64-bit index can step
// below 1 without wrapping.
uint32_t PickList::Nearest(int64_t from, int dir) {
    if (count_ == 0) return 0;
    from = std::clamp<int64_t>(from, 1, count_);
    for (int64_t i = from; i >= 1 && i <= int64_t(count_); i += dir)
        if (ItemSelectable(uint32_t(i))) return uint32_t(i);
    for (int64_t i = from; i >= 1 && i <= int64_t(count_); i -= dir)
        if (ItemSelectable(uint32_t(i))) return uint32_t(i);
    return 0;
}

void PickList::ScrollIntoView() {
    uint32_t page = uint32_t(PageSize());
    // The last top that still fills the page: 30 items on a page of 10 give 21.
    uint32_t maxTop = count_ > page ? count_ - page + 1 : 1;
    if (choice_ < top_) {
        top_ = choice_;
        // headings above the first choosable item stay in view
        uint32_t i = choice_;
        while (i > 1 && choice_ - i < page && !ItemSelectable(i - 1)) --i;
        // Only when everything above the choice, up to item 1, is unselectable does the view go
        // back to the start; otherwise the choice becomes the top line.
        if (i == 1 && choice_ < page) top_ = 1;
    }
    if (choice_ >= top_ + page) top_ = choice_ - page + 1;
    top_ = std::clamp<uint32_t>(top_, 1, maxTop);
}

// Changes the choice and the scroll position but draws nothing. With nothing selectable choice_
// becomes 1, so it is never 0.
void PickList::SetChoice(uint32_t item) {
    uint32_t n = Nearest(item, 1);
    choice_ = n ? n : 1;
    ScrollIntoView();
}

void PickList::SetItemCount(uint32_t count) {
    count_ = std::min(count, kMaxPickItems);
    std::erase_if(unselectable_, [&](uint32_t i) { return i > count_; });
    SetChoice(std::min(choice_, std::max<uint32_t>(count_, 1)));
}

// Items run down each column first. With columns 10 wide, 5 rows and top_ 1, a point 12 columns
// and 2 rows in is item 1 + 5 + 2 = 8. Screen columns left over by the division belong to no item.
uint32_t PickList::ItemAt(int col, int row) const {
    if (!InInterior(col, row)) return 0;
    int colWidth = Width() / columns_;
    int c = (col - x1_) / colWidth;
    if (c >= columns_) return 0;
    uint32_t item = top_ + uint32_t(c * Height() + (row - y1_));
    return item <= count_ ? item : 0;
}

void PickList::DrawItem(uint32_t item) {
    if (item < top_ || item >= top_ + uint32_t(PageSize()) || !Drawn()) return;
    int idx = int(item - top_), colWidth = Width() / columns_;
    int row = idx % Height() + 1, col = idx / Height() * colWidth + 1;
    std::string text = item <= count_ ? ItemString(item) : std::string();
    // The first resize cuts the text to the item width, the second fills the column with blanks so
    // that nothing drawn there earlier remains.
    text.resize(size_t(std::min(itemWidth_, colWidth)), ' ');
    text.resize(size_t(colWidth), ' ');
    uint8_t a = item <= count_ ? ItemAttr(item, item == choice_) : Attr(&ColorSet::Item);
    WriteAt(row, col, text, a);
}

void PickList::DrawScrollBar() {
    if (!(options_ & wScrollBar) || !Framed() || Height() < 3 || !Drawn()) return;
    uint8_t a = Attr(&ColorSet::ScrollBar), sa = Attr(&ColorSet::Slider);
    int col = OuterX2();
    Screen& s = screen();
    s.At(y1_, col) = Cell{0x1E, a};
    s.At(y2_, col) = Cell{0x1F, a};
    for (int r = y1_ + 1; r < y2_; ++r) s.At(r, col) = Cell{0xB0, a};
    int track = Height() - 2;
    // Scales the choice so that the first item gives 0 and the last track - 1: item 50 of 100 on a
    // track of 10 gives 49 * 9 / 99 = 4.
    int pos = count_ <= 1 ? 0 : int(int64_t(choice_ - 1) * (track - 1) / int64_t(count_ - 1));
    s.At(y1_ + 1 + pos, col) = Cell{0xB2, sa};
}

void PickList::DrawContents() {
    uint32_t page = uint32_t(PageSize());
    for (uint32_t i = 0; i < page; ++i) DrawItem(top_ + i);
    DrawScrollBar();
    PlaceCursor();
}

void PickList::PlaceCursor() {
    if (count_ == 0 || choice_ < top_) return;
    int idx = int(choice_ - top_), colWidth = Width() / columns_;
    GotoInterior(idx % Height() + 1, idx / Height() * colWidth + 1);
}

// A delta past either end is clamped, which is how Home and End work by passing the whole count. A
// scroll redraws the page, otherwise just the old and new items are drawn.
void PickList::Move(int64_t delta) {
    if (count_ == 0) return;
    uint32_t old = choice_, oldTop = top_;
    int64_t target = std::clamp<int64_t>(int64_t(choice_) + delta, 1, count_);
    uint32_t n = Nearest(target, delta >= 0 ? 1 : -1);
    if (n) choice_ = n;
    ScrollIntoView();
    if (top_ != oldTop) {
        DrawContents();
    } else if (choice_ != old) {
        DrawItem(old);
        DrawItem(choice_);
        DrawScrollBar();
        PlaceCursor();
    }
    if (choice_ != old) OnMove();
}

bool PickList::Search(uint8_t ch) {
    if (count_ == 0) return false;
    std::string prefix = search_ + char(ch);
    auto matches = [&](uint32_t item) {
        if (!ItemSelectable(item)) return false;
        std::string t = SearchText(item);
        if (t.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (tv::dos::AsciiUpper(uint8_t(t[i])) != tv::dos::AsciiUpper(uint8_t(prefix[i]))) return false;
        return true;
    };
    for (uint32_t k = 0; k < count_; ++k) {
        // Starts at the current item, so a longer prefix stays on it while it still matches, and
        // wraps round: from 3 of 5 the order is 3, 4, 5, 1, 2.
        uint32_t item = (choice_ - 1 + k) % count_ + 1;
        if (matches(item)) {
            search_ = prefix;
            Move(int64_t(item) - int64_t(choice_));
            return true;
        }
    }
    return false;
}

void PickList::MouseAt(int col, int row, uint16_t cmd, bool& chosen) {
    if ((options_ & wScrollBar) && Framed() && col == OuterX2() && row >= y1_ && row <= y2_) {
        if (cmd != ccMouseSel) return;
        if (row == y1_) Move(-1);
        else if (row == y2_) Move(1);
        else {
            int track = Height() - 2;
            int pos = count_ <= 1 ? 0 : int(int64_t(choice_ - 1) * (track - 1) / int64_t(count_ - 1));
            Page(row - y1_ - 1 > pos);
        }
        return;
    }
    if (cmd == ccMouseHold && (row < y1_ || row > y2_)) {
        Move(row < y1_ ? -1 : 1);  // dragging beyond the list scrolls it
        return;
    }
    uint32_t item = ItemAt(col, row);
    if (cmd == ccMouseSel) {
        pressedOn_ = item;
        // Noted before the Move below changes the choice. A first click therefore only highlights
        // an item, and a second click on it chooses it.
        pressWasCurrent_ = item != 0 && item == choice_;
    }
    if (item == 0) return;
    if (cmd == ccMouseRelease) {
        if (item == pressedOn_ && pressWasCurrent_ && ItemSelectable(item)) chosen = true;
        pressedOn_ = 0;
        return;
    }
    if (ItemSelectable(item)) Move(int64_t(item) - int64_t(choice_));
}

// The choice moves as far as the view, keeping its line. With 25 items, a page of 10 and choice 4,
// paging down gives top 11 and choice 14, then top 16 and choice 19; with the view at its end the
// next one goes to item 25.
void PickList::Page(bool down) {
    if (count_ == 0) return;
    int64_t page = PageSize();
    uint32_t maxTop = count_ > uint32_t(page) ? count_ - uint32_t(page) + 1 : 1;
    int64_t newTop = std::clamp<int64_t>(int64_t(top_) + (down ? page : -page), 1, maxTop);
    int64_t delta = newTop - int64_t(top_);
    if (delta == 0) delta = down ? int64_t(count_) : -int64_t(count_);  // the view is at its end
    uint32_t oldTop = top_, old = choice_;
    top_ = uint32_t(newTop);
    uint32_t n = Nearest(std::clamp<int64_t>(int64_t(choice_) + delta, 1, count_), down ? 1 : -1);
    if (n) choice_ = n;
    ScrollIntoView();
    if (top_ != oldTop || choice_ != old) DrawContents();
    if (choice_ != old) OnMove();
}

bool PickList::HandleCommand(uint16_t cmd, bool& chosen) { return HandleCommand(cmd, chosen, cp_); }

// Returns true when the command was used up, even if nothing moved; chosen is set only when an
// item was picked. Commands other than a character end the typed prefix.
bool PickList::HandleCommand(uint16_t cmd, bool& chosen, const CommandProcessor& p) {
    chosen = false;
    if (cmd != ccChar) search_.clear();
    switch (cmd) {
    case ccUp: Move(-1); return true;
    case ccDown: Move(1); return true;
    case ccLeft: if (columns_ > 1) Move(-Height()); return true;
    case ccRight: if (columns_ > 1) Move(Height()); return true;
    case ccPageUp: Page(false); return true;
    case ccPageDn: Page(true); return true;
    case ccHome: case ccFirstRec: Move(-int64_t(count_)); return true;
    case ccEnd: case ccLastRec: Move(int64_t(count_)); return true;
    case ccChar: {
        uint8_t ch = p.LastChar();
        // A blank cannot start a search but can continue one. A character that matches nothing
        // clears the prefix and is itself dropped.
        if (ch > ' ' || !search_.empty()) {
            if (!Search(ch)) search_.clear();
        }
        return true;
    }
    case ccMouseSel: case ccMouseHold: case ccMouseRelease:
        MouseAt(p.LastMouse().col, p.LastMouse().row, cmd, chosen);
        return true;
    case ccSelect:
        chosen = count_ > 0 && ItemSelectable(choice_);
        return true;
    }
    return false;
}

uint16_t PickList::Process() {
    if (!ready_) return lastCmd_ = ccError;
    if (count_ > 0 && !ItemSelectable(choice_)) SetChoice(choice_);
    ScrollIntoView();
    Draw();
    // Called once before the first command, so an override also learns of the starting item.
    OnMove();
    for (;;) {
        uint16_t cmd = GetCommand();
        bool chosen = false;
        if (HandleCommand(cmd, chosen)) {
            if (chosen) return lastCmd_ = ccSelect;
            continue;
        }
        if (cmd == ccQuit || cmd == ccAbort || cmd == ccDone || cmd == ccError || IsUserCommand(cmd)) return cmd;
    }
}

}  // namespace tv::kit
