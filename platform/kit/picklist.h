// Pick lists: a framed, titled window of items, one of which is highlighted.
//
// The program gives the item count (up to 65,530), the item width and an item-text callback, which
// is asked afresh every time an item is drawn; items are numbered from 1. The list runs as a modal
// loop (Process): the moves change the highlight, Enter chooses the highlighted item (ccSelect),
// Esc and the right button leave (ccQuit), and every program command (200 and up) ends the list
// too, so that the program acts on it and may run the list again. Typing searches: the typed
// characters form a prefix that the items' search texts are matched against, case-insensitively;
// any other command starts the search afresh.
//
// Rows can be made unchoosable (headings, separators, the later rows of a multi-row item): the
// highlight skips them. With two columns the items fill the first column downwards, then the
// second. A scroll bar on the right frame edge shows where the highlight is and takes clicks.
// A click on an item highlights it; a second click on the highlighted item chooses it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/kit/window.h"

namespace tv::kit {

constexpr uint32_t kMaxPickItems = 65530;

class PickList : public CommandWindow {
public:
    using ItemTextFn = std::function<std::string(uint32_t item)>;

    explicit PickList(const KeyTable& set = PickCommands(), const KeyTable* own = nullptr) : CommandWindow(set, own) {}

    // kErrInit (8100) when the window does not fit, cannot hold one item, or the count is over
    // 65,530.
    int Init(int x1, int y1, int x2, int y2, const ColorSet& colors, uint16_t options, int itemWidth,
             uint32_t itemCount, ItemTextFn itemText = {}, int columns = 1);

    // The item's text; the default asks the callback.
    virtual std::string ItemString(uint32_t item);
    // The text that typing searches; the default is the item's text without leading blanks.
    virtual std::string SearchText(uint32_t item);
    virtual bool ItemSelectable(uint32_t item);
    // The attribute an item is drawn in.
    virtual uint8_t ItemAttr(uint32_t item, bool current);
    // Called whenever the highlight has moved (and once when the list is first drawn).
    virtual void OnMove() {
        if (onMove) onMove(*this);
    }
    std::function<void(PickList&)> onMove;

    void SetSelectable(uint32_t item, bool on);
    uint32_t Choice() const { return choice_; }
    // Moves the highlight (to the nearest choosable item) and scrolls it into view.
    void SetChoice(uint32_t item);
    uint32_t ItemCount() const { return count_; }
    // Changes the number of items (the highlight stays within them).
    void SetItemCount(uint32_t count);
    uint32_t TopItem() const { return top_; }
    int ItemWidth() const { return itemWidth_; }
    int Columns() const { return columns_; }
    int PageSize() const { return Height() * columns_; }
    // The item drawn at a screen position, 0 for none.
    uint32_t ItemAt(int col, int row) const;
    const std::string& SearchPrefix() const { return search_; }

    void DrawContents() override;
    void DrawItem(uint32_t item);
    void DrawScrollBar();

    uint16_t Process() override;
    // One command of the loop: true when the list handled it (a move, a search, the mouse);
    // `chosen` is set when it chose the highlighted item.
    bool HandleCommand(uint16_t cmd, bool& chosen);
    // The same for a command that another window's processor read (a dialog that holds the
    // list): its typed character and mouse place are taken from `from`.
    bool HandleCommand(uint16_t cmd, bool& chosen, const CommandProcessor& from);

protected:
    void Move(int64_t delta);
    void Page(bool down);
    uint32_t Nearest(int64_t from, int dir);
    void ScrollIntoView();
    void PlaceCursor();
    bool Search(uint8_t ch);
    void MouseAt(int col, int row, uint16_t cmd, bool& chosen);

    uint32_t count_ = 0, choice_ = 1, top_ = 1;
    int itemWidth_ = 1, columns_ = 1;
    ItemTextFn itemText_;
    std::vector<uint32_t> unselectable_;  // sorted
    std::string search_;
    uint32_t pressedOn_ = 0;
    bool pressWasCurrent_ = false;
};

}  // namespace tv::kit
