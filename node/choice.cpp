/*
 * Runs a pick list over a fixed number of names and turns the list's 1-based choice into a 0-based
 * value.
 */
#include "node/choice.h"

#include <algorithm>

#include "node/report.h"
#include "node/shell.h"
#include "platform/kit/picklist.h"

namespace tv::node {

using namespace tv::kit;

bool PickChoice(uint8_t& value, int count, int column, int width, const std::string& title,
                const std::function<std::string(int)>& itemText) {
    const int rows = screen().Rows();
    // On 25 rows, 6 names give a frame from row 9 to 16; 40 names would start at -7 and run past
    // the screen, so both limits apply: 5 to 20.
    int top = std::max((rows - (count + 2)) / 2 + 1, 5);
    int bottom = std::min(top + count + 1, rows - 5);
    PickList list;
    int st = list.Init(column + 1, top + 1, column + width, bottom - 1, NodeColors(), wStandard | wHideCursor, width,
                       uint32_t(std::max(count, 0)), [&](uint32_t item) { return " " + itemText(int(item) - 1); });
    if (st != kErrNone || count <= 0) LogAndStop("Cannot allocate picklist");
    list.SetTitle(title);
    list.SetChoice(value < count ? uint32_t(value) + 1 : 1);
    uint16_t cmd = list.Process();
    bool chosen = cmd == ccSelect;
    if (chosen) value = uint8_t(list.Choice() - 1);
    list.Done();
    return chosen;
}

}  // namespace tv::node
